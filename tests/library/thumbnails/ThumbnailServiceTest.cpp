/*
 * Tests ThumbnailService from the outside, through requests whose answers arrive later on the
 * calling thread. The helpers build inputs: entries written as other desktops would, songs with
 * embedded covers, and PNGs whose headers lie about their size. The tests then check the answer's
 * outcome, size and colour, the service's render count, and the files left in the Freedesktop
 * shared cache. Most requests go through ask(), which waits for the answer and then for the cache
 * writes, so each check after it sees settled files.
 */
#include "library/thumbnails/ThumbnailService.h"

#include "library/thumbnails/FreedesktopThumbnails.h"
#include "library/thumbnails/ThumbnailCache.h"
#include "support/MediaFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gio/gio.h>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using FreedesktopThumbnails::Bucket;
using Outcome = ThumbnailService::Outcome;
using Answer = ThumbnailService::Answer;

namespace {

// The group and other permission bits; a cache file or folder passes a privacy check when ANDing
// its permissions with this leaves nothing.
const QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                   QFile::WriteOther | QFile::ExeOther;

// Generous: the first song read starts GStreamer, which builds its plugin registry under ASan.
constexpr int kWaitMs = 120000;

// Sends one request and spins the event loop until its callback fires. If the wait times out, it
// returns a default Answer so the test's own outcome checks fail instead of crashing.
Answer ask(ThumbnailService& service, const QString& path, QSize box, bool writeShared = true) {
    // Receiver for the callback; the service drops answers whose context is gone, so it must
    // outlive the wait.
    QObject context;
    std::optional<Answer> answer;
    service.request(path, box, writeShared, &context, [&answer](Answer a) { answer = std::move(a); });
    // The callback must be queued, never called from inside request(); the test fails otherwise.
    EXPECT_FALSE(answer.has_value()) << "answered before request() returned";
    EXPECT_TRUE(TestSupport::waitFor([&] { return answer.has_value(); }, kWaitMs));
    // The shared cache is written after the answer; the tests look at it next.
    service.waitForWrites();
    return answer.value_or(Answer{});
}

// Compares colours one channel at a time and ignores alpha. The default tolerance of 48 absorbs
// JPEG and scaling loss; lossless sources pass a tighter one.
bool near(QColor a, QColor b, int tolerance = 48) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Reads the file's URI and modification time as the cache sees them. If the file cannot be read,
// it records a test failure and returns a default state.
ThumbnailCache::FileState stateOf(const QString& path) {
    const std::optional<ThumbnailCache::FileState> state = ThumbnailCache::stat(path);
    EXPECT_TRUE(state.has_value()) << path.toStdString();
    return state.value_or(ThumbnailCache::FileState{});
}

// Every file under the shared cache, to show a request added none.
QSet<QString> cacheFiles() {
    QSet<QString> files;
    // Hidden is included so dot-files count too, and Subdirectories walks every bucket and the
    // fail folders.
    QDirIterator it(FreedesktopThumbnails::root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(it.next());
    return files;
}

// How another program writes an entry: Qt's writer (text compressed when long, as KDE's is) or
// uncompressed tEXt chunks (as GNOME's is).
enum class Writer { qt, plainText };

// Writes a solid-colour PNG at the entry path carrying the URI and modification time that decide
// the entry's validity. Passing another mtime makes the entry stale.
void writeForeignEntry(const QString& entry, QSize size, QColor colour, const QString& uri, qint64 mtime,
                       Writer writer) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString folder = QFileInfo(entry).absolutePath();
    // A missing bucket folder is created owner-only, so the entry sits in a folder as private as
    // the service's own.
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (writer == Writer::qt) {
        // Qt stores these strings as PNG text chunks when it saves, compressing long ones.
        image.setText(QStringLiteral("Thumb::URI"), uri);
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        ASSERT_TRUE(image.save(entry, "png"));
        return;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "png"));
    // The GNOME-style path re-encodes the PNG with uncompressed tEXt chunks; the URI goes as
    // Latin-1, which holds for the percent-encoded URIs used here.
    const QByteArray png = FreedesktopThumbnails::withTextChunks(
        buffer.data(), {{"Thumb::URI", uri.toLatin1()}, {"Thumb::MTime", QByteArray::number(mtime)}});
    TestSupport::writeFile(entry, png);
}

// A FLAC picture block (front cover, PNG) as Ogg files carry it, base64 in a Vorbis comment:
// ffmpeg writes no Ogg cover of its own.
QByteArray pictureBlock(const QByteArray& png, QSize size) {
    // Fields follow the FLAC picture block layout: each length or number is a 32-bit big-endian
    // word, and the MIME string and the image bytes follow their lengths.
    QByteArray block;
    const auto word = [&block](quint32 value) {
        char bytes[4];
        qToBigEndian(value, bytes);
        block.append(bytes, 4);
    };
    const QByteArray mime = "image/png";
    word(3); // front cover
    word(quint32(mime.size()));
    block.append(mime);
    word(0); // no description
    word(quint32(size.width()));
    word(quint32(size.height()));
    // Depth and colour count describe the cover and are not checked against the image.
    word(24); // colour depth
    word(0);  // not indexed
    word(quint32(png.size()));
    block.append(png);
    // Vorbis comments carry the block as base64 text.
    return block.toBase64();
}

// A one-second song whose tags hold a 48 × 48 cover picture of one colour; the container follows
// the name: mp3 (ID3 APIC), flac (PICTURE), m4a (covr) or ogg (METADATA_BLOCK_PICTURE).
QString songWithCover(const QString& folder, const QString& name, QColor colour) {
    // The cover is saved beside the song: ogg reads its bytes back to embed them, and the other
    // formats pass it to ffmpeg as a second input.
    QImage cover(48, 48, QImage::Format_RGB32);
    cover.fill(colour);
    const QString coverPath = folder + QStringLiteral("/cover-") + name + QStringLiteral(".png");
    // An empty path tells the caller that building the song failed.
    if (!cover.save(coverPath, "png"))
        return {};
    const QString path = folder + QLatin1Char('/') + name;
    // A generated one-second sine tone is the audio input.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=d=1")};
    const QString ext = QFileInfo(name).suffix();
    if (ext == QLatin1String("ogg")) {
        // Ogg takes the cover only as the base64 comment, so no video stream is mapped.
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis") << QStringLiteral("-metadata")
             << QStringLiteral("METADATA_BLOCK_PICTURE=") +
                    QString::fromLatin1(pictureBlock(TestSupport::readFile(coverPath), cover.size()));
    } else {
        // The PNG input is mapped as a second stream and marked as an attached picture, which each
        // muxer stores in its own cover tag.
        args << QStringLiteral("-i") << coverPath << QStringLiteral("-map") << QStringLiteral("0")
             << QStringLiteral("-map") << QStringLiteral("1") << QStringLiteral("-c:v")
             << QStringLiteral("png") << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic");
        if (ext == QLatin1String("mp3"))
            args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-id3v2_version")
                 << QStringLiteral("3");
        else if (ext == QLatin1String("m4a"))
            args << QStringLiteral("-c:a") << QStringLiteral("aac");
        else if (ext == QLatin1String("flac"))
            args << QStringLiteral("-c:a") << QStringLiteral("flac");
    }
    args << path;
    return MediaFixtures::run(args) ? path : QString();
}

// A valid PNG of one pixel whose header declares `width` × `height`: a few bytes that would make a
// careless decoder allocate and decode gigabytes.
QByteArray pngDeclaring(quint32 width, quint32 height) {
    // One real pixel is encoded first, so every chunk but the header stays valid after the patch.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::black);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    pixel.save(&buffer, "png");
    QByteArray png = buffer.data();
    // In a PNG the 8-byte signature, then the header chunk's length and type, put width at offset
    // 16 and height at 20.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The header chunk's CRC-32 covers its type and data (bytes 12 to 28).
    quint32 crc = 0xFFFFFFFFu;
    // The standard reflected CRC-32 over 17 bytes: the 4-byte chunk type and 13 bytes of header
    // data.
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    // The CRC sits right after the header data; without the patch a decoder would reject the file
    // before reading its size.
    qToBigEndian(crc ^ 0xFFFFFFFFu, png.data() + 29);
    return png;
}

// Each test gets a fresh temporary folder and a fresh service, but shares the user's thumbnail
// cache.
class ThumbnailServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    // Full path of `name` inside the test's temporary folder.
    QString file(const QString& name) const { return m_folder.filePath(name); }
    // A JPEG of `size`, blue with a red top-left corner.
    QString jpeg(const QString& name, QSize size = {320, 200}, int orientation = 1) const {
        // The fixture draws the picture and applies the EXIF orientation tag; an empty path fails
        // the test.
        PictureFixtures::PictureOptions options;
        options.orientation = orientation;
        const QString path = PictureFixtures::picture(file(name), size.width(), size.height(), options);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }

    // The space in the folder name makes every path and URI carry a character that must be
    // escaped. Declared before m_service, the folder is destroyed after it, so no job still
    // running can outlive its files.
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/thumb service XXXXXX")};
    ThumbnailService m_service;
};

} // namespace

// A valid entry from another program answers the request without a render. This holds for both
// text-chunk styles, and for an entry from a larger bucket scaled down to a smaller box.
TEST_F(ThumbnailServiceTest, ValidForeignEntryIsUsedWithoutRendering) {
    struct Case {
        const char* name;
        Bucket bucket;
        QSize box;
        Writer writer;
    };
    const Case cases[] = {
        {"gnome.jpg", Bucket::large, {200, 200}, Writer::plainText},
        {"kde.jpg", Bucket::large, {256, 160}, Writer::qt},
        {"larger-entry.jpg", Bucket::xxLarge, {100, 100}, Writer::plainText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = jpeg(QString::fromLatin1(c.name));
        const ThumbnailCache::FileState state = stateOf(path);
        // The entry is `side` wide and 5/8 as tall, so a large entry of 256 is 256 × 160, the
        // aspect of the 320 × 200 source.
        const int side = FreedesktopThumbnails::side(c.bucket);
        writeForeignEntry(FreedesktopThumbnails::entryPath(c.bucket, state.uri), QSize(side, side * 5 / 8),
                          Qt::magenta, state.uri, state.mtime, c.writer);

        const int renders = m_service.renderCount();
        const Answer answer = ask(m_service, path, c.box);
        ASSERT_EQ(answer.outcome, Outcome::picture);
        EXPECT_EQ(m_service.renderCount(), renders);
        EXPECT_LE(answer.image.width(), c.box.width());
        EXPECT_LE(answer.image.height(), c.box.height());
        // Magenta at the centre shows the answer came from the entry; a render would show the
        // JPEG's blue.
        EXPECT_TRUE(
            near(answer.image.pixelColor(answer.image.width() / 2, answer.image.height() / 2), Qt::magenta));
        // Both formats are opaque-friendly 32-bit forms the caller can draw directly.
        EXPECT_TRUE(answer.image.format() == QImage::Format_RGB32 ||
                    answer.image.format() == QImage::Format_ARGB32_Premultiplied);
    }
}

// An entry whose recorded mtime is 100 seconds off no longer describes the file, so exactly one
// render happens.
TEST_F(ThumbnailServiceTest, StaleEntryIsIgnoredAndReplaced) {
    const QString path = jpeg(QStringLiteral("stale.jpg"));
    const ThumbnailCache::FileState state = stateOf(path);
    const QString entry = FreedesktopThumbnails::entryPath(Bucket::large, state.uri);
    writeForeignEntry(entry, {256, 160}, Qt::magenta, state.uri, state.mtime - 100, Writer::plainText);

    const int renders = m_service.renderCount();
    const Answer answer = ask(m_service, path, {256, 256});
    ASSERT_EQ(answer.outcome, Outcome::picture);
    EXPECT_EQ(m_service.renderCount(), renders + 1);
    // A 320 × 200 picture in a 256 box scales by 0.8 to 256 × 160.
    EXPECT_EQ(answer.image.size(), QSize(256, 160));
    // Blue near the bottom right is the JPEG's own body, not the entry's magenta.
    EXPECT_TRUE(near(answer.image.pixelColor(200, 120), QColor(0, 0, 255)));
    // The render replaced the stale entry.
    EXPECT_TRUE(ThumbnailCache::hasValid(state, Bucket::large));
}

// Three checks: EXIF orientation is honoured, small pictures are never enlarged, and large
// pictures are scaled to fit the box.
TEST_F(ThumbnailServiceTest, PictureIsUprightAndNeverLargerThanTheBox) {
    // Stored 200 × 320 and turned by its EXIF tag: it shows 320 wide, red corner top left.
    const QString turned = jpeg(QStringLiteral("turned.jpg"), {320, 200}, 6);
    const Answer upright = ask(m_service, turned, {256, 256});
    ASSERT_EQ(upright.outcome, Outcome::picture);
    EXPECT_EQ(upright.image.size(), QSize(256, 160));
    // The red corner must land top left after the turn, and the blue body bottom right.
    EXPECT_TRUE(near(upright.image.pixelColor(10, 10), QColor(255, 0, 0)));
    EXPECT_TRUE(near(upright.image.pixelColor(240, 150), QColor(0, 0, 255)));

    // A small picture is not enlarged.
    const Answer small = ask(m_service, jpeg(QStringLiteral("small.jpg"), {60, 40}), {256, 256});
    ASSERT_EQ(small.outcome, Outcome::picture);
    EXPECT_EQ(small.image.size(), QSize(60, 40));

    // A 12-megapixel camera picture answers at the box's size.
    const QString camera = jpeg(QStringLiteral("camera.jpg"), {4000, 3000});
    QElapsedTimer timer;
    timer.start();
    const Answer big = ask(m_service, camera, {640, 400});
    // Timing is printed for reading only and is not asserted.
    std::cout << "[ timing   ] 12 MP JPEG at 640x400: " << timer.elapsed() << " ms (ASan build)\n";
    ASSERT_EQ(big.outcome, Outcome::picture);
    // 4000 × 3000 into 640 × 400 takes the smaller ratio, 400/3000, giving 533.3 × 400, kept as
    // 533.
    EXPECT_EQ(big.image.size(), QSize(533, 400));
}

TEST_F(ThumbnailServiceTest, PictureDeclaringTooManyPixelsIsRefused) {
    // Both files hold one pixel of data: a reasonable size shows (the rest filled in, as for a
    // truncated download); a size beyond the decoding limit is refused without being decoded.
    const QString modest = TestSupport::writeFile(file(QStringLiteral("modest.png")), pngDeclaring(300, 300));
    EXPECT_EQ(ask(m_service, modest, {256, 256}).outcome, Outcome::picture);

    const QString bomb = TestSupport::writeFile(file(QStringLiteral("bomb.png")), pngDeclaring(30000, 30000));
    // The fixture reads the patched header, proving the file declares 30000 × 30000, 900 million
    // pixels, before the service sees it.
    const std::optional<PictureFixtures::PictureInfo> header = PictureFixtures::info(bomb);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->width, 30000);
    EXPECT_EQ(ask(m_service, bomb, {256, 256}).outcome, Outcome::unavailable);
    // The refusal is recorded as a failure, so it is not retried.
    EXPECT_TRUE(ThumbnailCache::failed(stateOf(bomb)));
}

// For a box wider than any bucket the service renders at the box's own size and still stores
// bucket-sized copies.
TEST_F(ThumbnailServiceTest, BoxBeyondTheLargestBucketRendersAtItsSizeAndKeepsACopy) {
    const QString path = jpeg(QStringLiteral("wide.jpg"), {2400, 1600});
    const Answer answer = ask(m_service, path, {1600, 1600});
    ASSERT_EQ(answer.outcome, Outcome::picture);
    EXPECT_EQ(answer.image.width(), 1600);
    // 2400 × 1600 scaled to 1600 wide is 1066.7 tall, so either rounding is accepted.
    EXPECT_NEAR(answer.image.height(), 1067, 1);

    const ThumbnailCache::FileState state = stateOf(path);
    for (const Bucket bucket : {Bucket::xxLarge, Bucket::large}) {
        SCOPED_TRACE(FreedesktopThumbnails::folderName(bucket).toStdString());
        EXPECT_TRUE(ThumbnailCache::hasValid(state, bucket));
        const QImage entry(FreedesktopThumbnails::entryPath(bucket, state.uri));
        // Each stored copy is exactly its bucket's side wide, here the landscape's long edge.
        EXPECT_EQ(entry.width(), FreedesktopThumbnails::side(bucket));
    }
    // The copy answers a later, smaller request without a render.
    const int renders = m_service.renderCount();
    // 800 × 600 fits inside the xx-large copy, so no decode of the source is needed.
    EXPECT_EQ(ask(m_service, path, {800, 600}).outcome, Outcome::picture);
    EXPECT_EQ(m_service.renderCount(), renders);
}

// The second page is tall and narrow, so the answer's landscape shape proves only the first page
// was drawn.
TEST_F(ThumbnailServiceTest, PdfFirstPageIsRendered) {
    PictureFixtures::PdfPage first;
    first.size = QSizeF(400, 200);
    first.lines = {{QStringLiteral("Quorvane")}};
    PictureFixtures::PdfPage second;
    second.size = QSizeF(100, 400);
    const QString path = PictureFixtures::pdf(file(QStringLiteral("paper.pdf")), {first, second});
    ASSERT_FALSE(path.isEmpty());

    const Answer answer = ask(m_service, path, {256, 256});
    ASSERT_EQ(answer.outcome, Outcome::picture);
    // The first page's shape, drawn to fit the box, white paper with dark text on it.
    EXPECT_EQ(answer.image.size(), QSize(256, 128));
    // A corner far from the text must be near-white paper, within a tolerance of 8.
    EXPECT_TRUE(near(answer.image.pixelColor(250, 120), Qt::white, 8));
    int dark = 0;
    for (int y = 0; y < answer.image.height(); ++y)
        for (int x = 0; x < answer.image.width(); ++x)
            dark += answer.image.pixelColor(x, y).value() < 100 ? 1 : 0;
    EXPECT_GT(dark, 0);
}

// Each container stores its cover in its own tag; each must yield the cover, not a frame of audio.
TEST_F(ThumbnailServiceTest, SongAnswersWithItsCover) {
    const struct {
        const char* name;
        QColor colour;
    } cases[] = {{"song.mp3", QColor(0, 200, 0)},
                 {"song.flac", QColor(200, 0, 200)},
                 {"song.m4a", QColor(0, 0, 200)},
                 {"song.ogg", QColor(220, 120, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = songWithCover(m_folder.path(), QString::fromLatin1(c.name), c.colour);
        ASSERT_FALSE(path.isEmpty());
        const Answer answer = ask(m_service, path, {128, 128});
        ASSERT_EQ(answer.outcome, Outcome::picture);
        // Never enlarged beyond the cover's own 48 pixels.
        EXPECT_EQ(answer.image.size(), QSize(48, 48));
        // The cover was stored losslessly, so a tight tolerance of 8 holds.
        EXPECT_TRUE(near(answer.image.pixelColor(24, 24), c.colour, 8));
    }
}

// Three ways to fail: a song without a cover, data that only starts like a JPEG, and plain text.
// Each leaves a private fail entry that later services honour.
TEST_F(ThumbnailServiceTest, UnrenderableFilesAreRememberedInTheFailFolder) {
    const QString noCover = MediaFixtures::sound(m_folder.path(), QStringLiteral("plain.mp3"));
    ASSERT_FALSE(noCover.isEmpty());
    const QString corrupt = TestSupport::writeFile(
        file(QStringLiteral("corrupt.jpg")), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(5000, '\x5A'));
    const QString text = TestSupport::writeFile(file(QStringLiteral("notes.txt")), "just some words\n");

    for (const QString& path : {noCover, corrupt, text}) {
        SCOPED_TRACE(path.toStdString());
        const ThumbnailCache::FileState state = stateOf(path);
        EXPECT_EQ(ask(m_service, path, {256, 256}).outcome, Outcome::unavailable);
        const QString failEntry = FreedesktopThumbnails::failPath(state.uri);
        EXPECT_TRUE(QFileInfo::exists(failEntry));
        // Only we write under fail/halcyrin/: the folder is as private as we made it.
        EXPECT_EQ(QFileInfo(QFileInfo(failEntry).absolutePath()).permissions() & kOthers,
                  QFile::Permissions());
        // The fail entry itself, like its folder, is closed to group and others.
        EXPECT_EQ(QFileInfo(failEntry).permissions() & kOthers, QFile::Permissions());
        EXPECT_TRUE(ThumbnailCache::failed(state));

        // A service that never saw the file learns it from the fail entry, without a render.
        ThumbnailService fresh;
        // A new service has no memory of the failure, so this proves the fail entry alone stops
        // the render.
        EXPECT_EQ(ask(fresh, path, {256, 256}).outcome, Outcome::unavailable);
        EXPECT_EQ(fresh.renderCount(), 0);
    }

    // Once the file changes, the fail entry no longer speaks for it.
    const QString fixed = file(QStringLiteral("corrupt.jpg"));
    ASSERT_TRUE(QFile::remove(fixed));
    // The same path becomes a valid 64 × 48 JPEG.
    ASSERT_FALSE(PictureFixtures::picture(fixed, 64, 48).isEmpty());
    QFile touched(fixed);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Moving the mtime a minute ahead ensures it differs from the failed state even if the rewrite
    // fell in the same second.
    ASSERT_TRUE(
        touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    ThumbnailService fresh;
    EXPECT_EQ(ask(fresh, fixed, {256, 256}).outcome, Outcome::picture);
    // One render shows the stale fail entry was ignored and the picture decoded.
    EXPECT_EQ(fresh.renderCount(), 1);
}

// GIO, reading the same cache independently, must find and accept the entries the service wrote.
// The space and '#' in the name must be percent-encoded for the URI whose hash names the entry.
TEST_F(ThumbnailServiceTest, GioFindsWhatWasWritten) {
    const QString path = jpeg(QStringLiteral("for gio #1.jpg"), {900, 600});
    // A 640 × 400 box falls between buckets, so both xx-large and large copies are kept.
    ASSERT_EQ(ask(m_service, path, {640, 400}).outcome, Outcome::picture);
    const ThumbnailCache::FileState state = stateOf(path);
    EXPECT_TRUE(ThumbnailCache::hasValid(state, Bucket::xxLarge));
    EXPECT_TRUE(ThumbnailCache::hasValid(state, Bucket::large));
    // Nobody else may read what a user looks at.
    for (const Bucket bucket : {Bucket::large, Bucket::xxLarge})
        EXPECT_EQ(QFileInfo(FreedesktopThumbnails::entryPath(bucket, state.uri)).permissions() & kOthers,
                  QFile::Permissions());

    // The path goes through Qt's file-name encoding so GIO sees the same bytes on disk.
    GFile* gfile = g_file_new_for_path(QFile::encodeName(path).constData());
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(gfile, "thumbnail::path,thumbnail::is-valid", G_FILE_QUERY_INFO_NONE,
                                        nullptr, &error);
    ASSERT_NE(info, nullptr) << (error ? error->message : "");
    const char* thumbnail = g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_THUMBNAIL_PATH);
    ASSERT_NE(thumbnail, nullptr);
    // GLib releases differ in the folders they look in (2.74 from Debian: large and normal only,
    // later ones the larger sizes first); each finds one of ours.
    QStringList ours;
    for (const Bucket bucket : FreedesktopThumbnails::kBuckets)
        ours << FreedesktopThumbnails::entryPath(bucket, state.uri);
    EXPECT_TRUE(ours.contains(QFile::decodeName(thumbnail))) << thumbnail;
    // GIO read our text chunks and found them to describe the file.
    EXPECT_TRUE(g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID));
    // Both GIO objects are owned references from the calls above and are released here.
    g_object_unref(info);
    g_object_unref(gfile);
}

// Video is never rendered here: the caller gets noAnswer and no fail entry. An existing valid
// entry is still used.
TEST_F(ThumbnailServiceTest, VideoIsLeftToTheCallerUnlessCached) {
    const QString path = MediaFixtures::video(m_folder.path(), QStringLiteral("clip.mp4"));
    ASSERT_FALSE(path.isEmpty());
    const Answer none = ask(m_service, path, {256, 256});
    EXPECT_EQ(none.outcome, Outcome::noAnswer);
    EXPECT_EQ(m_service.renderCount(), 0);
    // No fail entry, since the file was handed back rather than failed.
    EXPECT_FALSE(QFileInfo::exists(FreedesktopThumbnails::failPath(stateOf(path).uri)));

    const ThumbnailCache::FileState state = stateOf(path);
    writeForeignEntry(FreedesktopThumbnails::entryPath(Bucket::normal, state.uri), {128, 72}, Qt::cyan,
                      state.uri, state.mtime, Writer::plainText);
    const Answer cached = ask(m_service, path, {100, 100});
    ASSERT_EQ(cached.outcome, Outcome::picture);
    // A 128 × 72 entry into 100 × 100 scales to 100 × 56.25, kept as 56.
    EXPECT_EQ(cached.image.size(), QSize(100, 56));
    EXPECT_TRUE(near(cached.image.pixelColor(50, 28), Qt::cyan));
    EXPECT_EQ(m_service.renderCount(), 0);
}

// With writeShared false, neither a picture nor a failure adds any file to the shared cache.
TEST_F(ThumbnailServiceTest, PrivateFilesLeaveNothingInTheSharedCache) {
    const QString picture = jpeg(QStringLiteral("private.jpg"));
    const QString corrupt =
        TestSupport::writeFile(file(QStringLiteral("private-broken.jpg")), QByteArray("\xFF\xD8\xFF", 3));
    const QSet<QString> before = cacheFiles();

    EXPECT_EQ(ask(m_service, picture, {640, 400}, false).outcome, Outcome::picture);
    EXPECT_EQ(ask(m_service, corrupt, {256, 256}, false).outcome, Outcome::unavailable);
    EXPECT_EQ(cacheFiles(), before);
    // The failure is still remembered here, so the file is not tried again while unchanged.
    const int renders = m_service.renderCount();
    EXPECT_EQ(ask(m_service, corrupt, {256, 256}, false).outcome, Outcome::unavailable);
    // The in-memory record of the failure stops a second render.
    EXPECT_EQ(m_service.renderCount(), renders);
}

// Thirty-two requests, two for each of 16 files, all arrive before any answer.
TEST_F(ThumbnailServiceTest, ManyRequestsStayWithinThePoolAndAllAnswer) {
    constexpr int kFiles = 16;
    QStringList paths;
    for (int i = 0; i < kFiles; ++i)
        paths << jpeg(QStringLiteral("many-%1.jpg").arg(i), {200 + i, 150});

    QObject context;
    int answers = 0;
    int pictures = 0;
    for (const QString& path : paths)
        for (int twice = 0; twice < 2; ++twice)
            m_service.request(path, {128, 128}, true, &context, [&](Answer a) {
                ++answers;
                pictures += a.outcome == Outcome::picture ? 1 : 0;
            });
    // The callbacks run on this thread, so the plain counters need no lock.
    ASSERT_TRUE(TestSupport::waitFor([&] { return answers == 2 * kFiles; }, kWaitMs));
    EXPECT_EQ(pictures, 2 * kFiles);
    // Identical requests shared their job.
    EXPECT_EQ(m_service.renderCount(), kFiles);
    EXPECT_GE(m_service.peakConcurrency(), 1);
    // Jobs run on a pool no larger than the machine's ideal thread count.
    EXPECT_LE(m_service.peakConcurrency(), QThread::idealThreadCount());
}

// Two identical requests share one job; the one whose context dies before the answer never hears
// back.
TEST_F(ThumbnailServiceTest, AnswerForADestroyedContextIsDropped) {
    const QString path = jpeg(QStringLiteral("gone.jpg"));
    auto gone = std::make_unique<QObject>();
    bool goneAnswered = false;
    m_service.request(path, {256, 256}, true, gone.get(), [&goneAnswered](Answer) { goneAnswered = true; });
    // The same request, from a context that stays, shares the job: its answer marks the job's end.
    QObject stays;
    bool staysAnswered = false;
    m_service.request(path, {256, 256}, true, &stays, [&staysAnswered](Answer) { staysAnswered = true; });
    // The context is destroyed before the event loop runs, so its answer cannot have been
    // delivered.
    gone.reset();
    ASSERT_TRUE(TestSupport::waitFor([&] { return staysAnswered; }, kWaitMs));
    EXPECT_FALSE(goneAnswered);
}

// Six large renders keep work in flight when the service goes out of scope at the block's end.
TEST_F(ThumbnailServiceTest, DestroyingTheServiceDropsItsWork) {
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths << jpeg(QStringLiteral("dropped-%1.jpg").arg(i), {1200, 900});
    QObject context;
    int answers = 0;
    {
        ThumbnailService service;
        for (const QString& path : paths)
            service.request(path, {512, 512}, false, &context, [&answers](Answer) { ++answers; });
    }
    // Whatever was posted died with the service.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(answers, 0);
}

// With one worker, queued requests start newest first, so the latest request runs before older
// ones.
TEST_F(ThumbnailServiceTest, WaitingRequestsRunMostRecentFirst) {
    const QStringList paths{jpeg(QStringLiteral("held.jpg")), jpeg(QStringLiteral("first.jpg")),
                            jpeg(QStringLiteral("second.jpg")), jpeg(QStringLiteral("third.jpg"))};
    QMutex lock;
    QStringList started;
    QSemaphore holding;
    QSemaphore release;
    // One thread makes the start order a pure queue order.
    m_service.setMaxThreadsForTesting(1);
    // The hook runs on the worker thread, so the list is guarded by the mutex.
    m_service.setJobStartHookForTesting([&](const QString& path) {
        {
            QMutexLocker locker(&lock);
            started << QFileInfo(path).fileName();
        }
        // The first job holds the only thread until every other request waits.
        if (path == paths.first()) {
            // Tells the test thread the held job is running, so the next three requests queue
            // behind it.
            holding.release();
            // Bounded wait, so a failed test cannot hang the worker forever.
            release.tryAcquire(1, kWaitMs);
        }
    });

    QObject context;
    int answers = 0;
    m_service.request(paths[0], {128, 128}, false, &context, [&answers](Answer) { ++answers; });
    // Queuing the rest before the held job starts could let one of them run first.
    ASSERT_TRUE(holding.tryAcquire(1, kWaitMs));
    for (int i = 1; i < paths.size(); ++i)
        m_service.request(paths[i], {128, 128}, false, &context, [&answers](Answer) { ++answers; });
    release.release();
    ASSERT_TRUE(TestSupport::waitFor([&] { return answers == int(paths.size()); }, kWaitMs));
    QMutexLocker locker(&lock);
    // After the held job, the three waiting requests ran in reverse order of arrival.
    EXPECT_EQ(started, QStringList({QStringLiteral("held.jpg"), QStringLiteral("third.jpg"),
                                    QStringLiteral("second.jpg"), QStringLiteral("first.jpg")}));
}

// shared() returns the same instance each time, parented to the application object, which controls
// its lifetime.
TEST(ThumbnailServiceSharedTest, OneServiceOwnedByTheApplication) {
    ThumbnailService& service = ThumbnailService::shared();
    EXPECT_EQ(&service, &ThumbnailService::shared());
    EXPECT_EQ(service.parent(), QCoreApplication::instance());
}
