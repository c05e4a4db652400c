/*
 * Checks how MediaFile sorts paths into player kinds and builds folder playlists. kindByExtension
 * answers from the name's suffix alone. kind uses that answer when there is one, and reads the
 * file's content only when the suffix is not on its lists. siblings lists the playable regular
 * files beside a given file, ordered by namesInOrder. It falls back to the given file alone when
 * nothing can be listed. Names whose bytes do not decode go through LocalPath, so that their URLs
 * keep the exact bytes on disk.
 */
#include "media/entries/MediaFile.h"
#include "media/entries/LocalPath.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Encodes a small solid picture as PNG in memory, so tests get real picture bytes to write under
// any name they like.
QByteArray pngBytes() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Reduces a playlist to bare file names, so it can be compared with a plain list in the expected
// order.
QStringList names(const QList<QUrl>& urls) {
    QStringList result;
    for (const QUrl& url : urls)
        result.append(url.fileName());
    return result;
}

} // namespace

// Each row pairs a path with the kind its suffix alone gives. Matching ignores case ("MKV",
// "Opus"). A name that is only a dot suffix (".mkv") counts as having no extension, and only the
// last suffix counts ("a.mkv.txt"). Picture suffixes get no answer here, which leaves them to the
// content check.
TEST(MediaFileTest, kindByExtensionAlone) {
    const struct {
        const char* path;
        std::optional<PlayerMediaKind> kind;
    } rows[] = {
        {"/x/Clip.MKV", PlayerMediaKind::video},
        {"/x/a.ts", PlayerMediaKind::video},
        {"/x/a.mpg", PlayerMediaKind::video},
        {"/x/a.ogg", PlayerMediaKind::audio},
        {"/x/a.mka", PlayerMediaKind::audio},
        {"/x/a.Opus", PlayerMediaKind::audio},
        {"/x/a.heic", std::nullopt},
        {"/x/a.jpg", std::nullopt},
        {"/x/noext", std::nullopt},
        {"/x/.mkv", std::nullopt},
        {"/x/a.mkv.txt", std::nullopt},
    };
    // Streaming the path names the failing row; EXPECT_EQ alone would only print the two kinds.
    for (const auto& row : rows)
        EXPECT_EQ(MediaFile::kindByExtension(QUrl::fromLocalFile(QString::fromUtf8(row.path))), row.kind)
            << row.path;
}

TEST(MediaFileTest, extensionListsWinWithoutTouchingTheDisk) {
    // None of these files exists: the answer comes from the name.
    EXPECT_EQ(MediaFile::kind(QUrl::fromLocalFile(QStringLiteral("/nowhere/Clip.MKV"))),
              PlayerMediaKind::video);
    EXPECT_EQ(MediaFile::kind(QUrl::fromLocalFile(QStringLiteral("/nowhere/a.ogg"))), PlayerMediaKind::audio);
    // Files whose content says otherwise: the name still decides, so the content was never read.
    QTemporaryDir folder;
    // A PNG saved under a video name. If kind had read the content it would answer image, so an
    // answer of video shows the name decided.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString video = folder.path() + QStringLiteral("/Clip.MKV");
    ASSERT_TRUE(image.save(video, "PNG"));
    // writeFile returns the path it wrote; PDF text under an audio suffix must still come back as
    // audio.
    const QString sound = TestSupport::writeFile(folder.path() + QStringLiteral("/a.ogg"), "%PDF-1.4\n");
    EXPECT_EQ(MediaFile::kind(QUrl::fromLocalFile(video)), PlayerMediaKind::video);
    EXPECT_EQ(MediaFile::kind(QUrl::fromLocalFile(sound)), PlayerMediaKind::audio);
    // The same content under a name without a known extension is read for its type.
    const QString unnamed = folder.path() + QStringLiteral("/picture");
    // The same PNG bytes copied to a name with no extension force the content check, which answers
    // image.
    ASSERT_TRUE(QFile::copy(video, unnamed));
    EXPECT_EQ(MediaFile::kind(QUrl::fromLocalFile(unnamed)), PlayerMediaKind::image);
}

// Files whose suffix is on neither the video nor the audio list: kind reads their content, answers
// image for pictures, and gives no kind for text, raw bytes or PDF.
TEST(MediaFileTest, contentTypeDecidesTheRest) {
    QTemporaryDir folder;
    const QString dir = folder.path();
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<PlayerMediaKind> kind;
    } rows[] = {
        {"photo.heic",
         QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0mif1heic",
                    24),
         PlayerMediaKind::image},
        {"photo.png", pngBytes(), PlayerMediaKind::image},
        // A picture without an extension is found by its content.
        {"picture", pngBytes(), PlayerMediaKind::image},
        {"notes.txt", "hello", std::nullopt},
        {"data.bin", QByteArray("\x01\x02\x03\x04", 4), std::nullopt},
        {"sheet.pdf", "%PDF-1.4\n", std::nullopt},
    };
    // Each row's bytes are written under its name, and the row's name is streamed so a failure
    // says which file it was.
    for (const auto& row : rows) {
        const QString path =
            TestSupport::writeFile(dir + QLatin1Char('/') + QString::fromUtf8(row.name), row.bytes);
        EXPECT_EQ(MediaFile::kind(QUrl::fromLocalFile(path)), row.kind) << row.name;
    }
    // A directory that exists still gives no kind.
    QDir(dir).mkdir(QStringLiteral("folder"));
    EXPECT_FALSE(MediaFile::kind(QUrl::fromLocalFile(dir + QStringLiteral("/folder"))));
}

// The hidden ".x.mp4", the text file and the "Extras" folder are left out. Numbers compare by
// value, so "Episode 2" comes before "Episode 10", and "cover.jpg" comes first because c sorts
// before E.
TEST(MediaFileTest, folderPlaylistInFileManagerOrder) {
    QTemporaryDir folder;
    const QString dir = folder.path();
    for (const char* name : {"Episode 10.mp4", "Episode 2.mp4", "notes.txt", ".x.mp4"})
        TestSupport::writeFile(dir + QLatin1Char('/') + QString::fromUtf8(name), "x");
    TestSupport::writeFile(dir + QStringLiteral("/cover.jpg"), pngBytes());
    QDir(dir).mkdir(QStringLiteral("Extras"));
    const QStringList expected{QStringLiteral("cover.jpg"), QStringLiteral("Episode 2.mp4"),
                               QStringLiteral("Episode 10.mp4")};
    // Opening from any file in the folder gives the same list, even from notes.txt or the hidden
    // file, which are not in it.
    for (const char* name : {"Episode 10.mp4", "cover.jpg", "notes.txt", ".x.mp4"}) {
        const QList<QUrl> list =
            MediaFile::siblings(QUrl::fromLocalFile(dir + QLatin1Char('/') + QString::fromUtf8(name)));
        EXPECT_EQ(names(list), expected) << name;
        // The entries stay local-file URLs, so the player can open them as paths.
        EXPECT_TRUE(list.first().isLocalFile());
    }
}

TEST(MediaFileTest, onlyFilesAreListedWhateverTheirNames) {
    // A folder named like a video would only fail in the player; a FIFO would block it.
    QTemporaryDir folder;
    TestSupport::writeFile(folder.path() + QStringLiteral("/a.mp4"), "x");
    QDir(folder.path()).mkdir(QStringLiteral("b.mkv"));
    // mkfifo makes a named pipe called c.mp4. Together with the folder b.mkv, it must be skipped
    // despite its video suffix, leaving only a.mp4.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.path() + QStringLiteral("/c.mp4")).constData(), 0600), 0);
    EXPECT_EQ(names(MediaFile::siblings(QUrl::fromLocalFile(folder.path() + QStringLiteral("/a.mp4")))),
              (QStringList{QStringLiteral("a.mp4")}));
}

// When the folder cannot be read, or holds nothing playable, siblings returns a one-entry list of
// the very URL it was given, even for a text file that would never be listed.
TEST(MediaFileTest, unreadableOrEmptyFolderGivesTheFileAlone) {
    const QUrl missing = QUrl::fromLocalFile(QStringLiteral("/nowhere/at/all/film.mkv"));
    EXPECT_EQ(MediaFile::siblings(missing), QList<QUrl>{missing});
    QTemporaryDir folder;
    const QUrl text =
        QUrl::fromLocalFile(TestSupport::writeFile(folder.path() + QStringLiteral("/a.txt"), "x"));
    EXPECT_EQ(MediaFile::siblings(text), QList<QUrl>{text});
}

// Each pair must be in order one way and not the other, so the ordering is strict. The rows cover
// runs of digits compared by value ("2" before "10", "007" before "8"), case ignored before it
// decides ("a" before "B"), a shorter prefix first ("clip" before "clip 1"), "A" before "a" when
// only case differs, and accented letters not pushed after every plain one ("Éclair" before
// "Zebra").
TEST(MediaFileTest, namesInOrder) {
    const struct {
        const char* a;
        const char* b;
    } ordered[] = {
        {"Episode 2.mp4", "Episode 10.mp4"},
        {"a.mp4", "B.mp4"},
        {"b.mp4", "C.mp4"},
        {"track 9", "Track 10"},
        {"x1y2", "x1y10"},
        {"clip", "clip 1"},
        {"A.mp4", "a.mp4"},
        {"2", "10"},
        {"cover.jpg", "Episode 2.mp4"},
        {"Éclair", "Zebra"},
        {"file 007", "file 8"},
        {"b", "é"},
    };
    for (const auto& row : ordered) {
        const QString a = QString::fromUtf8(row.a), b = QString::fromUtf8(row.b);
        EXPECT_TRUE(MediaFile::namesInOrder(a, b)) << row.a << " < " << row.b;
        EXPECT_FALSE(MediaFile::namesInOrder(b, a)) << row.b << " !< " << row.a;
    }
    // Equal names are in order in neither direction, as a strict ordering used for sorting
    // requires.
    EXPECT_FALSE(MediaFile::namesInOrder(QStringLiteral("same"), QStringLiteral("same")));
}

TEST(MediaFileTest, namesThatDoNotDecodeAreListedByTheirBytes) {
    // Latin-1 names from an old disk: Qt's listing leaves them out and its text misnames them.
    QTemporaryDir folder;
    const QByteArray dir = QFile::encodeName(folder.path());
    // Creates files through a raw descriptor from ::open on the byte path, since these names
    // cannot be passed as text. AutoCloseHandle makes the QFile close the descriptor when it goes
    // out of scope.
    const auto write = [&dir](const QByteArray& name, const QByteArray& bytes) {
        QFile file;
        const int descriptor = ::open((dir + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(descriptor, 0) << name.toStdString();
        EXPECT_TRUE(file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        file.write(bytes);
    };
    write("a.png", pngBytes());
    write("caf\xe9.png", pngBytes());
    write("clip\xe9.mp4", "x");
    // Found by its content, read through the bytes of its name.
    write("pict\xe9", pngBytes());
    write("notes\xe9.txt", "hello");
    write(".hidden\xe9.mp4", "x");
    ASSERT_EQ(mkfifo((dir + "/pipe\xe9.mp4").constData(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "/folder\xe9.mkv").constData(), 0700), 0);

    // The expected listing keeps the raw name bytes, in name order. It leaves out the .txt file,
    // the hidden file, the pipe and the folder, just as for names that decode.
    const QList<QByteArray> expected{dir + "/a.png", dir + "/caf\xe9.png", dir + "/clip\xe9.mp4",
                                     dir + "/pict\xe9"};
    // The listing must come out the same whether it is opened from a name that decodes or from one
    // that does not.
    for (const QByteArray& opened : {dir + "/a.png", dir + "/clip\xe9.mp4"}) {
        QList<QByteArray> listed;
        // Turning each URL back into bytes must give the original path, so the URL carries the
        // name's bytes and not a re-encoding of its text.
        for (const QUrl& url : MediaFile::siblings(LocalPath::fromBytes(opened).url()))
            listed.append(LocalPath::fromUrl(url).bytes());
        EXPECT_EQ(listed, expected) << opened.toStdString();
    }
    const QUrl picture = LocalPath::fromBytes(dir + "/pict\xe9").url();
    EXPECT_EQ(MediaFile::kind(picture), PlayerMediaKind::image);
    // The URL's text shows a replacement character, while kind above still read the file through
    // its true bytes.
    EXPECT_EQ(picture.fileName(), QStringLiteral("pict\uFFFD"));
    // A text file with a non-decoding name gets no kind, the same as one with a plain name.
    EXPECT_FALSE(MediaFile::kind(LocalPath::fromBytes(dir + "/notes\xe9.txt").url()));
}
