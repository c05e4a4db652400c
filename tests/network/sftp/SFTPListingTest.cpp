/*
 * Tests SFTPListing::parse, which turns the text printed by sftp's "ls -la" into SFTPEntry values
 * for the folder that was listed. A line is kept only if it has enough fields and a file, folder
 * or link type letter. Hidden and dot entries, the prompt, the total line, devices and error lines
 * are all dropped. Each name is turned into a path under the listed folder, and any name that
 * would leave that folder is refused. The result comes back with folders first, each group in
 * natural order that ignores case.
 */
#include "network/sftp/SFTPListing.h"

#include <gtest/gtest.h>

namespace {

// Reduces the entries to their names, so order tests can compare one plain list.
QStringList names(const QList<SFTPEntry>& entries) {
    QStringList result;
    for (const SFTPEntry& entry : entries)
        result << entry.name;
    return result;
}

// Of the eleven lines only three survive. The dropped ones are the prompt, the total, "." and
// "..", the hidden .ssh and .profile, the character device, the error line and the blank line. A
// year in place of a time still parses, double spaces inside a name are kept, and 5000000000 fits
// in size even though it is larger than 32 bits.
TEST(SFTPListingTest, SkipsHiddenItemsAndNoiseAndKeepsSpaces) {
    const QString output =
        QStringLiteral("sftp> ls -la \".\"\n"
                       "total 24\n"
                       "drwxr-xr-x    5 alice    alice        4096 Jan  1 12:00 ./.\n"
                       "drwxr-xr-x    3 root     root         4096 Jan  1 12:00 ./..\n"
                       "drwx------    2 alice    alice        4096 Jan  1 12:00 ./.ssh\n"
                       "-rw-r--r--    1 alice    alice         220 Jan  1 12:00 ./.profile\n"
                       "drwxr-xr-x    2 alice    alice        4096 Jan  1  2023 ./My Movies\n"
                       "-rw-r--r--    1 alice    alice  5000000000 Jan  1 12:00 ./big  file.mkv\n"
                       "lrwxrwxrwx    1 alice    alice          11 Jan  1 12:00 ./link -> target\n"
                       "crw-rw-rw-    1 root     root         1, 3 Jan  1 12:00 ./null\n"
                       "Couldn't stat remote file: No such file or directory\n"
                       "\n");
    const QList<SFTPEntry> entries = SFTPListing::parse(output, QStringLiteral("."));
    ASSERT_EQ(entries.size(), 3);
    // With "." as the listed folder the entry's path is the bare name, the same as its name.
    EXPECT_EQ(entries[0], (SFTPEntry{QStringLiteral("My Movies"), QStringLiteral("My Movies"), true, 4096}));
    EXPECT_EQ(entries[1], (SFTPEntry{QStringLiteral("big  file.mkv"), QStringLiteral("big  file.mkv"), false,
                                     5000000000}));
    // A link counts as a file and keeps the arrow text of the listing.
    EXPECT_EQ(entries[2].name, QStringLiteral("link -> target"));
    EXPECT_FALSE(entries[2].isFolder);
}

// The listed folder's prefix is stripped from the field, and a trailing slash on the folder still
// matches. A bare field is joined onto the folder. A field under some other folder keeps only its
// last part and is placed under the listed folder, and an empty folder leaves the name as its own
// path.
TEST(SFTPListingTest, StripsTheListedFolderOrTakesTheLastComponent) {
    const struct {
        const char* path;
        const char* field;
        const char* name;
        const char* entryPath;
    } cases[] = {
        {".", "./Movies", "Movies", "Movies"},
        {"/srv/media", "/srv/media/Film 1.mkv", "Film 1.mkv", "/srv/media/Film 1.mkv"},
        {"/srv/media/", "/srv/media/a", "a", "/srv/media/a"},
        {"/srv/media", "Film.mkv", "Film.mkv", "/srv/media/Film.mkv"},
        {"/srv/media", "/other/place/x.mkv", "x.mkv", "/srv/media/x.mkv"},
        {"", "plain", "plain", "plain"},
    };
    for (const auto& c : cases) {
        const QString line =
            QStringLiteral("-rw-r--r--    1 u g 10 Jan  1 12:00 ") + QString::fromUtf8(c.field);
        const QList<SFTPEntry> entries = SFTPListing::parse(line, QString::fromUtf8(c.path));
        ASSERT_EQ(entries.size(), 1) << c.field;
        EXPECT_EQ(entries[0].name, QString::fromUtf8(c.name));
        EXPECT_EQ(entries[0].path, QString::fromUtf8(c.entryPath));
    }
}

// After stripping, any name that still holds a slash, is "." or "..", or ends up empty gives no
// entry. This holds even when the "/../" parts would lead back out of the folder.
TEST(SFTPListingTest, NamesThatWouldLeaveTheFolderGiveNoEntry) {
    const struct {
        const char* path;
        const char* field;
    } cases[] = {
        {".", "./a/b"},
        {".", "./sub/../../outside"},
        {".", "./.."},
        {".", "."},
        {"/srv/media", "/srv/media/a/b"},
        {"/srv/media", "/srv/media/x/../../../etc/passwd"},
        {"/srv/media", "/srv/media/.."},
        {"/srv/media", "/srv/media/"},
        {"/srv/media", "/srv/media//"},
        {"/srv/media", "../"},
        {"", "/"},
    };
    for (const auto& c : cases) {
        // Each name is tried as both a file and a folder, so refusing it can't depend on the type
        // letter.
        for (const char* type : {"-rw-r--r--", "drwxr-xr-x"}) {
            const QString line = QString::fromUtf8(type) + QStringLiteral(" 1 u g 10 Jan  1 12:00 ") +
                                 QString::fromUtf8(c.field);
            EXPECT_TRUE(SFTPListing::parse(line, QString::fromUtf8(c.path)).isEmpty())
                << c.path << " " << c.field;
        }
    }
}

// "12x" doesn't read as a number and the 20-digit value overflows, so both become 0. A leading
// minus still reads, so "-3" stays -3.
TEST(SFTPListingTest, SizesThatDoNotReadAreZero) {
    const QList<SFTPEntry> entries = SFTPListing::parse(
        QStringLiteral("-rw-r--r-- 1 u g 12x Jan 1 12:00 a\n-rw-r--r-- 1 u g -3 Jan 1 12:00 b\n"
                       "-rw-r--r-- 1 u g 99999999999999999999 Jan 1 12:00 c\n"),
        QStringLiteral("."));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].size, 0);
    EXPECT_EQ(entries[1].size, -3);
    EXPECT_EQ(entries[2].size, 0);
}

// The first line has only eight fields and the second has an empty ninth, so both are dropped. The
// type letter "x" is unknown, so that line goes too.
TEST(SFTPListingTest, LinesWithoutNineFieldsOrATypeAreSkipped) {
    const QString output = QStringLiteral("-rw-r--r-- 1 u g 10 Jan 1 12:00\n"
                                          "-rw-r--r-- 1 u g 10 Jan 1 12:00 \n"
                                          "xrw-r--r-- 1 u g 10 Jan 1 12:00 x\n"
                                          "   \n"
                                          "-rw-r--r-- 1 u g 10 Jan 1 12:00  spaced\n");
    // The name begins after one separator, so a name's own leading space survives.
    EXPECT_EQ(names(SFTPListing::parse(output, QStringLiteral("."))), QStringList{QStringLiteral(" spaced")});
}

// Alpha and zeta come first because they are folders. The files follow with digits compared as
// numbers, so file10 comes after File2, and case is ignored, so File2 sits between file1 and
// file10.
TEST(SFTPListingTest, FoldersFirstThenNaturalCaseInsensitiveOrder) {
    QString output;
    for (const char* line : {"-rw-r--r-- 1 u g 1 Jan 1 12:00 file10", "-rw-r--r-- 1 u g 1 Jan 1 12:00 File2",
                             "drwxr-xr-x 1 u g 1 Jan 1 12:00 zeta", "-rw-r--r-- 1 u g 1 Jan 1 12:00 apple",
                             "drwxr-xr-x 1 u g 1 Jan 1 12:00 Alpha", "-rw-r--r-- 1 u g 1 Jan 1 12:00 file1"})
        output += QString::fromUtf8(line) + QLatin1Char('\n');
    EXPECT_EQ(names(SFTPListing::parse(output, QStringLiteral("."))),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("zeta"), QStringLiteral("apple"),
                           QStringLiteral("file1"), QStringLiteral("File2"), QStringLiteral("file10")}));
}

} // namespace
