/*
 * Checks SFTPBrowserText's pure formatting functions: sizes in decimal units, the download and
 * upload status lines, the progress line, folder and window titles, the hint, and the sentences
 * asking before files are replaced. The locale is fixed to US English first, because the numbers
 * are formatted through the default QLocale and other locales could use a different decimal
 * separator.
 */
#include "network/ui/sftp/SFTPBrowserText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// 1,200,000 bytes shows as "1.2 MB" and 340 as "340 bytes"; an upload of 1 of 1 drops the count; a
// zero total leaves only the byte count; "." is titled "Home folder", any other path is shown as
// is.
TEST(SFTPBrowserTextTest, SizesAndTransferLines) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SFTPBrowserText::size(1'200'000), QStringLiteral("1.2 MB"));
    EXPECT_EQ(SFTPBrowserText::size(340), QStringLiteral("340 bytes"));
    EXPECT_EQ(SFTPBrowserText::downloading(QStringLiteral("a.mkv"), 52'400'000),
              QStringLiteral("Downloading a.mkv (52.4 MB)…"));
    EXPECT_EQ(SFTPBrowserText::uploading(QStringLiteral("a.mkv"), 1, 1), QStringLiteral("Uploading a.mkv…"));
    EXPECT_EQ(SFTPBrowserText::uploading(QStringLiteral("b.mkv"), 2, 3),
              QStringLiteral("Uploading b.mkv (2 of 3)…"));
    EXPECT_EQ(SFTPBrowserText::progress(12'000'000, 50'000'000, 4'100'000),
              QStringLiteral("12.0 MB of 50.0 MB · 4.1 MB/s"));
    EXPECT_EQ(SFTPBrowserText::progress(12'000'000, 0, 0), QStringLiteral("12.0 MB"));
    EXPECT_EQ(SFTPBrowserText::title(QStringLiteral(".")), QStringLiteral("Home folder"));
    EXPECT_EQ(SFTPBrowserText::title(QStringLiteral("/srv")), QStringLiteral("/srv"));
    EXPECT_EQ(SFTPBrowserText::windowTitle(QStringLiteral("Living Room PC")),
              QStringLiteral("Living Room PC – SFTP"));
    EXPECT_EQ(SFTPBrowserText::hint(),
              QStringLiteral("Double-click to open · Drop files here to upload them to this folder"));
}

// One name gets its own sentence in quotes; two to five names are all listed, joined by commas and
// "and"; beyond five, the first five are named and the rest counted, so eight names end in "and 3
// more".
TEST(SFTPBrowserTextTest, TheQuestionBeforeReplacingNamesTheFiles) {
    // The question and detail are UTF-8 literals because they contain curly quotes.
    const struct {
        QStringList names;
        const char* question;
        const char* detail;
    } cases[] = {
        {{"a.mkv"},
         "“a.mkv” is already in this folder. Replace it?",
         "The file on the server will be overwritten by the one you dropped."},
        {{"a.mkv", "b.mkv"},
         "2 files are already in this folder. Replace them?",
         "a.mkv and b.mkv on the server will be overwritten by the files you dropped."},
        {{"a", "b", "c"},
         "3 files are already in this folder. Replace them?",
         "a, b and c on the server will be overwritten by the files you dropped."},
        {{"a", "b", "c", "d", "e"},
         "5 files are already in this folder. Replace them?",
         "a, b, c, d and e on the server will be overwritten by the files you dropped."},
        {{"a", "b", "c", "d", "e", "f", "g", "h"},
         "8 files are already in this folder. Replace them?",
         "a, b, c, d, e and 3 more on the server will be overwritten by the files you dropped."},
    };
    // Both the question and the detail are checked for every case.
    for (const auto& c : cases) {
        EXPECT_EQ(SFTPBrowserText::replaceQuestion(c.names), QString::fromUtf8(c.question));
        EXPECT_EQ(SFTPBrowserText::replaceDetail(c.names), QString::fromUtf8(c.detail));
    }
}

} // namespace
