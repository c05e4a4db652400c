/*
 * Tests DownloadsFolder, which stages a download in a hidden private folder inside the downloads
 * folder and then moves it in under a name that no existing entry holds. The expected order of
 * calls is makeScratch, then writing into it, then publish, then removeScratch. makeScratch also
 * records the scratch folder in the shared ConversionJournal, so discardUnfinished can remove it
 * and what it holds after a quit or crash.
 */
#include "network/ui/sftp/DownloadsFolder.h"

#include "converter/queue/ConversionJournal.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Hidden and system entries are included so that a leftover ".download-" folder would show up as
// something left behind.
QStringList everythingIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The number is put before the extension ("a 2.mkv"), or added at the end when there is no
// extension ("notes 2"). It counts up past every name already taken.
TEST(DownloadsFolderTest, AFinishedFileTakesTheFirstFreeNameAndReplacesNothing) {
    const struct {
        const char* wanted;
        QStringList taken; // files already there, each holding its own name
        const char* saved;
    } cases[] = {
        {"a.mkv", {}, "a.mkv"},
        {"a.mkv", {"a.mkv"}, "a 2.mkv"},
        {"a.mkv", {"a.mkv", "a 2.mkv"}, "a 3.mkv"},
        {"notes", {"notes"}, "notes 2"},
        // A folder, or a link to nothing, holds the name as much as a file does.
        {"b.mkv", {"b.mkv/"}, "b 2.mkv"},
        {"c.mkv", {"c.mkv@"}, "c 2.mkv"},
    };
    for (const auto& c : cases) {
        QTemporaryDir downloads;
        for (const QString& name : c.taken) {
            // A name ending in "/" becomes a folder, and one ending in "@" becomes a link to a
            // "gone" file that never exists.
            if (name.endsWith(QLatin1Char('/')))
                QDir(downloads.path()).mkdir(name.chopped(1));
            else if (name.endsWith(QLatin1Char('@')))
                QFile::link(downloads.filePath(QStringLiteral("gone")), downloads.filePath(name.chopped(1)));
            else
                TestSupport::writeFile(downloads.filePath(name), name.toUtf8());
        }
        const std::optional<QString> scratch = DownloadsFolder::makeScratch(downloads.path());
        ASSERT_TRUE(scratch) << c.wanted;
        const QString file = TestSupport::writeFile(*scratch + QStringLiteral("/part"), "download");

        const std::optional<QString> saved =
            DownloadsFolder::publish(file, downloads.filePath(QString::fromUtf8(c.wanted)));
        ASSERT_TRUE(saved) << c.wanted;
        EXPECT_EQ(*saved, downloads.filePath(QString::fromUtf8(c.saved))) << c.wanted;
        EXPECT_EQ(TestSupport::readFile(*saved), QByteArray("download")) << c.wanted;
        // Only the regular files are read back, to prove publish left their contents as they were;
        // folders and broken links have none.
        for (const QString& name : c.taken) {
            if (!name.endsWith(QLatin1Char('/')) && !name.endsWith(QLatin1Char('@')))
                EXPECT_EQ(TestSupport::readFile(downloads.filePath(name)), name.toUtf8()) << c.wanted;
        }
        DownloadsFolder::removeScratch(*scratch);
        EXPECT_FALSE(QFileInfo::exists(*scratch)) << c.wanted;
    }
}

// The scratch folder is a direct child of downloads with a ".download-" prefix. It must have no
// read or write bits for group or others.
TEST(DownloadsFolderTest, TheHiddenFolderIsPrivateAndGoesWhenTheToolQuits) {
    QTemporaryDir downloads;
    const std::optional<QString> scratch = DownloadsFolder::makeScratch(downloads.path());
    ASSERT_TRUE(scratch);
    const QFileInfo info(*scratch);
    EXPECT_EQ(info.absolutePath(), QFileInfo(downloads.path()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith(QLatin1String(".download-"))) << info.fileName().toStdString();
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // Quitting mid-download (or the next start after a crash) removes it with what it holds.
    TestSupport::writeFile(*scratch + QStringLiteral("/half.mkv"), "half");
    EXPECT_TRUE(ConversionJournal::shared().unfinished().contains(*scratch));
    ConversionJournal::shared().discardUnfinished();
    EXPECT_TRUE(everythingIn(downloads.path()).isEmpty())
        << everythingIn(downloads.path()).join(',').toStdString();

    // A folder that cannot be written in gives none.
    EXPECT_FALSE(DownloadsFolder::makeScratch(downloads.filePath(QStringLiteral("missing"))));
}

} // namespace
