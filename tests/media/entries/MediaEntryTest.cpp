/*
 * Checks how `MediaEntry` values are built and compared. `file()` turns a local URL into an entry
 * whose name is the last path segment, whose kind follows the extension whatever its case, whose
 * key is the path exactly as given, and whose origin is a file origin. It returns no entry for
 * notes.txt. Equality takes in every field, origin included. `serverKey` joins server, library and
 * path with colons, keeping the path's own colons.
 */
#include "media/entries/MediaEntry.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MediaEntryTest, fileEntryOfAPlayableFile) {
    QTemporaryDir folder;
    // The file holds only "x", so the video kind can only come from the ".MKV" extension.
    const QString path = TestSupport::writeFile(folder.path() + QStringLiteral("/Sub Dir/Clip.MKV"), "x");
    const QUrl url = QUrl::fromLocalFile(path);
    const std::optional<MediaEntry> entry = MediaEntry::file(url);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->url, url);
    EXPECT_EQ(entry->name, QStringLiteral("Clip.MKV"));
    EXPECT_EQ(entry->kind, PlayerMediaKind::video);
    EXPECT_TRUE(entry->local);
    EXPECT_EQ(entry->key, path);
    EXPECT_EQ(entry->origin, MediaOrigin::file(path));
}

TEST(MediaEntryTest, keyIsThePathAsGivenNotStandardized) {
    // The file does not exist; the entry is still made, with ".." kept in the key and the audio
    // kind taken from ".MP3".
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a/../B/Song.MP3"));
    const auto entry = MediaEntry::file(url);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->key, QStringLiteral("/tmp/a/../B/Song.MP3"));
    EXPECT_EQ(entry->kind, PlayerMediaKind::audio);
}

TEST(MediaEntryTest, noEntryForAFileThatIsNotPlayable) {
    QTemporaryDir folder;
    const QString path = TestSupport::writeFile(folder.path() + QStringLiteral("/notes.txt"), "hello\n");
    EXPECT_FALSE(MediaEntry::file(QUrl::fromLocalFile(path)));
}

TEST(MediaEntryTest, equalityCoversEveryFieldAndTheOrigin) {
    // Both entries come from the same missing path, so they must compare equal field by field.
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/videos/a.mp4"));
    const auto first = MediaEntry::file(url);
    const auto second = MediaEntry::file(url);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    MediaEntry changed = *second;
    changed.origin = MediaOrigin::none();
    EXPECT_NE(*first, changed);
    MediaEntry other = *first;
    other.local = false;
    EXPECT_NE(*first, other);
}

TEST(MediaEntryTest, serverEntryShapeAndKey) {
    const QString key =
        MediaEntry::serverKey(QStringLiteral("S1"), QStringLiteral("movies"), QStringLiteral("Films/a.mkv"));
    EXPECT_EQ(key, QStringLiteral("S1:movies:Films/a.mkv"));
    const MediaEntry entry{QUrl(QStringLiteral("http://10.0.0.2:8080/stream/1")),
                           QStringLiteral("a.mkv"),
                           PlayerMediaKind::video,
                           false,
                           key,
                           MediaOrigin::server(QStringLiteral("S1"), QStringLiteral("movies"),
                                               QStringLiteral("Films/a.mkv"), true)};
    EXPECT_FALSE(entry.local);
    // A default-built entry has no origin.
    EXPECT_EQ(MediaEntry{}.origin, MediaOrigin::none());
    // The same path in two servers' libraries, or two libraries of one server, are two items.
    EXPECT_NE(
        MediaEntry::serverKey(QStringLiteral("S2"), QStringLiteral("movies"), QStringLiteral("Films/a.mkv")),
        key);
    // Same server and same path but a different library must still give a different key.
    EXPECT_NE(
        MediaEntry::serverKey(QStringLiteral("S1"), QStringLiteral("shows"), QStringLiteral("Films/a.mkv")),
        key);
    // A path keeps its own colons and slashes.
    EXPECT_EQ(
        MediaEntry::serverKey(QStringLiteral("S1"), QStringLiteral("movies"), QStringLiteral("a:b/c.mkv")),
        QStringLiteral("S1:movies:a:b/c.mkv"));
    // Entries differ by their origin too, so the history tells a server's copy from a local one.
    MediaEntry elsewhere = entry;
    // Only the origin differs here, yet the entries must compare unequal.
    elsewhere.origin = MediaOrigin::none();
    EXPECT_NE(entry, elsewhere);
}
