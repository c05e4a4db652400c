/*
 * Checks that RecentFiles::add records a played file in the shared recent-files bookmark list at
 * RecentFiles::path() without disturbing entries from other applications. GLib's GBookmarkFile
 * both seeds the list and reads it back, so the assertions check the file as other GLib programs
 * see it, not as RecentFiles reads it. Each test removes and recreates the list first, so neither
 * depends on what ran before.
 */
#include "media/player/files/RecentFiles.h"

#include "common/MediaApp.h"

#include "support/TestSupport.h"

#include <glib.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

TEST(RecentFilesTest, AddsOursAndKeepsTheOthers) {
    const QString list = RecentFiles::path();
    // Another application's entry, written by GLib as file choosers do.
    GBookmarkFile* theirs = g_bookmark_file_new();
    g_bookmark_file_set_mime_type(theirs, "file:///home/someone/report.odt",
                                  "application/vnd.oasis.opendocument.text");
    g_bookmark_file_add_application(theirs, "file:///home/someone/report.odt", "Writer", "'writer %u'");
    QFile::remove(list);
    TestSupport::writeFile(list, "");
    ASSERT_TRUE(g_bookmark_file_to_file(theirs, QFile::encodeName(list).constData(), nullptr));
    g_bookmark_file_free(theirs);

    QTemporaryDir dir;
    const QString mine = TestSupport::writeFile(dir.path() + "/film 1.mp4", "x");
    ASSERT_TRUE(RecentFiles::add(mine, QStringLiteral("video/mp4")));
    ASSERT_TRUE(RecentFiles::add(mine, QStringLiteral("video/mp4"))); // once, refreshed

    GBookmarkFile* read = g_bookmark_file_new();
    ASSERT_TRUE(g_bookmark_file_load_from_file(read, QFile::encodeName(list).constData(), nullptr));
    // Two items means the other program's entry survived, and the repeated add of the same path
    // updated its entry instead of adding a second one.
    EXPECT_EQ(g_bookmark_file_get_size(read), 2);
    EXPECT_TRUE(g_bookmark_file_has_item(read, "file:///home/someone/report.odt"));
    // The URI is fully encoded, so the space in "film 1.mp4" appears as %20; has_item matches only
    // if RecentFiles builds the URI the same way.
    const QByteArray uri = QUrl::fromLocalFile(mine).toString(QUrl::FullyEncoded).toUtf8();
    ASSERT_TRUE(g_bookmark_file_has_item(read, uri.constData()));
    gchar* type = g_bookmark_file_get_mime_type(read, uri.constData(), nullptr);
    EXPECT_STREQ(type, "video/mp4");
    g_free(type);
    // The command a file manager runs for "Open With" is this program with the file's address.
    gchar* exec = nullptr;
    ASSERT_TRUE(g_bookmark_file_get_application_info(
        read, uri.constData(), MediaApp::name().toUtf8().constData(), &exec, nullptr, nullptr, nullptr));
    gchar** argv = nullptr;
    gint argc = 0;
    // Shell-style parsing undoes any quoting, so exactly two words means the stored command is the
    // executable followed by the file's URI and nothing else.
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
    ASSERT_EQ(argc, 2) << exec;
    EXPECT_EQ(QString::fromLocal8Bit(argv[0]), QCoreApplication::applicationFilePath());
    EXPECT_EQ(QByteArray(argv[1]), uri);
    g_strfreev(argv);
    g_free(exec);
    g_bookmark_file_free(read);

    // A list that is not a list is left alone rather than replaced.
    TestSupport::writeFile(list, "<xbel><broken");
    // add reports failure, and the byte comparison below shows it wrote nothing over the
    // unparsable file.
    EXPECT_FALSE(RecentFiles::add(mine, QStringLiteral("video/mp4")));
    EXPECT_EQ(TestSupport::readFile(list), QByteArray("<xbel><broken"));
}

TEST(RecentFilesTest, AnEmptyListFileIsAnEmptyList) {
    const QString list = RecentFiles::path();
    QFile::remove(list);
    TestSupport::writeFile(list, "");
    ASSERT_TRUE(QFile::exists(list));
    QTemporaryDir dir;
    const QString mine = TestSupport::writeFile(dir.path() + "/song.mp3", "x");
    ASSERT_TRUE(RecentFiles::add(mine, QStringLiteral("audio/mpeg")));

    GBookmarkFile* read = g_bookmark_file_new();
    ASSERT_TRUE(g_bookmark_file_load_from_file(read, QFile::encodeName(list).constData(), nullptr));
    // Exactly one item: the zero-byte file was read as a list with no entries, not rejected like
    // the broken list in the first test.
    EXPECT_EQ(g_bookmark_file_get_size(read), 1);
    const QByteArray uri = QUrl::fromLocalFile(mine).toString(QUrl::FullyEncoded).toUtf8();
    EXPECT_TRUE(g_bookmark_file_has_item(read, uri.constData()));
    g_bookmark_file_free(read);
    // Removing the list leaves no entry from this test behind for later runs.
    QFile::remove(list);
}
