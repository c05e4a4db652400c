/*
 * Lists real temporary folders and checks the contents, order and errors of a listing, and the
 * search for the newest videos. list returns folders first, then files of the kinds the player
 * handles, in natural case-insensitive order. It leaves out hidden entries, other files and named
 * pipes, and it lists symbolic links to videos. Items carry paths relative to the library root
 * that is passed in. newestVideos looks only in the folder and one level below it, and stops after
 * a fixed number of entries.
 */
#include "library/model/LibraryListing.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestSupport::touch;

QStringList names(const QList<LibraryItem>& items) {
    QStringList result;
    for (const LibraryItem& item : items)
        result.append(item.name);
    return result;
}

} // namespace

// photo.jpg stays because images are a listed kind. notes.txt, the hidden entries and the pipe are
// left out. "Season 2" sorts before "season 10" and "Episode 2" before "Episode 10".
TEST(LibraryListingTest, FoldersComeFirstThenPlayableFilesInTheFileManagersOrder) {
    QTemporaryDir dir;
    for (const char* name : {"Episode 10.mkv", "Episode 2.mkv", "episode 1.MP4", "song.flac", "photo.jpg",
                             "notes.txt", ".hidden.mkv", "b.mp3"})
        touch(dir.filePath(name));
    QDir(dir.path()).mkpath("Season 2");
    QDir(dir.path()).mkpath("season 10");
    QDir(dir.path()).mkpath(".secret");
    // A named pipe with a video extension must not be listed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.mp4")).constData(), 0600), 0);
    // A symbolic link to a video is listed under its own name.
    ASSERT_EQ(::symlink("Episode 2.mkv", QFile::encodeName(dir.filePath("link.mkv")).constData()), 0);

    const LibraryListing::Result top = LibraryListing::list(dir.path(), QString());
    ASSERT_FALSE(top.error);
    EXPECT_EQ(names(top.items),
              QStringList({"Season 2", "season 10", "b.mp3", "episode 1.MP4", "Episode 2.mkv",
                           "Episode 10.mkv", "link.mkv", "photo.jpg", "song.flac"}));
    // A folder has no kind and size 0. Its path is relative to the listed root, while its url is
    // absolute.
    const LibraryItem& folder = top.items[0];
    EXPECT_TRUE(folder.isFolder);
    EXPECT_FALSE(folder.kind);
    EXPECT_EQ(folder.size, 0);
    EXPECT_EQ(folder.path, "Season 2");
    EXPECT_EQ(folder.url, QUrl::fromLocalFile(dir.filePath("Season 2")));
    const LibraryItem& song = top.items.last();
    EXPECT_EQ(song.kind, PlayerMediaKind::audio);
    // touch leaves one-byte files, as this size check shows.
    EXPECT_EQ(song.size, 1);
    // Index 7 is photo.jpg in the order above.
    EXPECT_EQ(top.items[7].kind, PlayerMediaKind::image);

    touch(dir.filePath("Season 2/Part 1/a.webm"));
    // The second argument is the listed folder's path within the root, and it becomes the prefix
    // of each item's path.
    const LibraryListing::Result below =
        LibraryListing::list(dir.filePath("Season 2/Part 1"), "Season 2/Part 1");
    ASSERT_EQ(below.items.size(), 1);
    EXPECT_EQ(below.items[0].path, "Season 2/Part 1/a.webm");
}

TEST(LibraryListingTest, AFolderThatCannotBeReadSaysWhy) {
    QTemporaryDir dir;
    const LibraryListing::Result missing = LibraryListing::list(dir.filePath("gone"), QString());
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.error->startsWith("This folder couldn't be opened. It doesn't exist any more"));
    EXPECT_TRUE(missing.items.isEmpty());

    touch(dir.filePath("file.mkv"));
    const LibraryListing::Result notFolder = LibraryListing::list(dir.filePath("file.mkv"), QString());
    ASSERT_TRUE(notFolder.error);
    EXPECT_EQ(*notFolder.error, "This folder couldn't be opened. It isn't a folder.");

    // Root ignores permission bits, so the locked case runs only for other users.
    if (::geteuid() != 0) {
        QDir(dir.path()).mkpath("locked");
        ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0);
        const LibraryListing::Result locked = LibraryListing::list(dir.filePath("locked"), QString());
        ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0700);
        ASSERT_TRUE(locked.error);
        EXPECT_EQ(*locked.error,
                  "This folder couldn't be opened. You don't have permission to see its contents.");
    }
}

// The second argument of touch sets each file's time. Only videos in the folder and one level
// below count; the audio, image and hidden files do not. The result comes newest first.
TEST(LibraryListingTest, NewestVideosLookTwoLevelsDownAndStopAfterTheLimit) {
    QTemporaryDir dir;
    touch(dir.filePath("top.mkv"), 1000);
    touch(dir.filePath("one/below.mp4"), 3000);
    touch(dir.filePath("one/two/deep.mp4"), 9000); // three levels down: never seen
    touch(dir.filePath("one/song.mp3"), 8000);
    touch(dir.filePath(".hidden/h.mp4"), 8000);
    touch(dir.filePath("one/.h.mp4"), 8000);
    touch(dir.filePath("photo.jpg"), 8000);
    const QList<LibraryListing::Video> found = LibraryListing::newestVideos(dir.path());
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].path, dir.filePath("one/below.mp4"));
    EXPECT_EQ(found[0].modified, QDateTime::fromSecsSinceEpoch(3000));
    EXPECT_EQ(found[1].path, dir.filePath("top.mkv"));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(LibraryListing::newestVideos(dir.filePath("missing")).isEmpty());
}

// The walk stops after 3000 entries in directory order and keeps the 30 newest of those. The test
// rebuilds the same first 3000 from QDir's unsorted order to know which they are.
TEST(LibraryListingTest, AFolderOfFiveThousandVideosYieldsTheNewestThirtyOfTheFirstThreeThousand) {
    QTemporaryDir dir;
    for (int i = 0; i < 5000; ++i)
        touch(dir.filePath(QStringLiteral("v%1.mp4").arg(i)), 1000000 + i);
    // The walk visits entries in the order the directory gives them.
    QStringList order = QDir(dir.path()).entryList(QDir::Files, QDir::Unsorted);
    order = order.mid(0, 3000);
    QList<qint64> seen;
    for (const QString& name : order)
        seen.append(1000000 + name.mid(1).section('.', 0, 0).toLongLong());
    std::sort(seen.begin(), seen.end(), std::greater<>());

    const QList<LibraryListing::Video> found = LibraryListing::newestVideos(dir.path());
    ASSERT_EQ(found.size(), 30);
    // found is newest first, matching the descending sort of seen.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(found[i].modified.toSecsSinceEpoch(), seen[i]) << i;
}
