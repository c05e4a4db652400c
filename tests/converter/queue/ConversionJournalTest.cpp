/*
 * Tests ConversionJournal, which records a process's temporary outputs in its own *.journal file
 * in a cache folder. Each journal line is a compact JSON array of an action letter, a path, and
 * the device and inode of the file at that path. created() records a file that exists. creating()
 * records an intent before the file is made. finished() drops an entry, and the journal file goes
 * once nothing is unfinished. recover() takes over journals whose writer no longer holds their
 * lock. It removes each recorded path that still has the recorded identity, then deletes the
 * journal. It also clears ended workers' office profiles. discardUnfinished() and the destructor
 * remove a living process's own unfinished outputs.
 */
#include "converter/queue/ConversionJournal.h"

#include "common/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lists the journal files in the folder, one per process that has something unfinished.
QStringList journals(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files);
}

// A journal line as a crashed writer left it: action, path, device and inode of what is there now.
QByteArray line(const char* action, const QString& path) {
    // If the path does not exist, lstat fails and the zeroed struct records device 0 and inode 0.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return QJsonDocument(QJsonArray{QString::fromLatin1(action), path, QString::number(info.st_dev),
                                    QString::number(info.st_ino)})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

TEST(ConversionJournalTest, FinishedWorkLeavesNoJournal) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache"));
    ConversionJournal journal(folder);
    const QString output = TestSupport::writeFile(dir.filePath(QStringLiteral(".a.mp4.part-1")), "");
    // Recording the first file makes the journal file appear.
    journal.created(output);
    EXPECT_EQ(journals(folder).size(), 1);
    EXPECT_EQ(journal.unfinished(), QSet<QString>{output});
    // Finishing the only entry deletes the journal file as well.
    journal.finished(output);
    EXPECT_TRUE(journal.unfinished().isEmpty());
    EXPECT_TRUE(journals(folder).isEmpty());
}

TEST(ConversionJournalTest, ALivingProcessesJournalIsLeftAlone) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache"));
    ConversionJournal journal(folder);
    const QString output = TestSupport::writeFile(dir.filePath(QStringLiteral(".a.mp4.part-1")), "half");
    journal.created(output);
    // This process still holds its own journal's lock, so recover() treats the writer as alive and
    // removes nothing.
    EXPECT_TRUE(ConversionJournal::recover(folder).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(output));
    EXPECT_EQ(journals(folder).size(), 1);
}

TEST(ConversionJournalTest, QuittingRemovesWhatIsStillBeingWritten) {
    // Quitting while a picture is being written: the process ends cleanly, so nothing would be
    // left for a later start to find; the unfinished outputs go as the journal goes.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache"));
    const QString half = TestSupport::writeFile(dir.filePath(QStringLiteral(".half.tiff.part-1")), "half");
    const QString intent = dir.filePath(QStringLiteral(".next.tiff.part-2"));
    const QString done = TestSupport::writeFile(dir.filePath(QStringLiteral(".done.tiff.part-3")), "all");
    const QString replaced = TestSupport::writeFile(dir.filePath(QStringLiteral(".other.tiff.part-4")), "x");
    {
        ConversionJournal journal(folder);
        journal.created(half);
        journal.creating(intent);
        // The intent is recorded before the file exists; the file is then made empty, as a run
        // killed at this point would leave it.
        TestSupport::writeFile(intent, "");
        journal.created(done);
        // The done file is finished, so it is never removed from here on.
        journal.finished(done);
        journal.created(replaced);
        // Someone else's file now stands where ours was (made while ours still existed, so it is
        // surely another inode).
        const QString theirs = TestSupport::writeFile(dir.filePath(QStringLiteral("theirs")), "theirs");
        ASSERT_EQ(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(replaced).constData()),
                  0);
        // Only half and intent go. The done file was finished, and the file now at the replaced
        // path has a different inode from the one recorded.
        const QStringList removed = journal.discardUnfinished();
        EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), (QSet<QString>{half, intent}));
        EXPECT_TRUE(journal.unfinished().isEmpty());
        EXPECT_TRUE(journals(folder).isEmpty());

        // Recording after a discard starts a new journal, so the destructor has something to clean
        // up when the scope ends.
        journal.created(TestSupport::writeFile(half, "again"));
    }
    // Destroying the journal (the end of the process) does the same.
    EXPECT_FALSE(QFileInfo::exists(half));
    EXPECT_FALSE(QFileInfo::exists(intent));
    EXPECT_TRUE(QFileInfo::exists(done));
    EXPECT_TRUE(QFileInfo::exists(replaced));
    EXPECT_TRUE(journals(folder).isEmpty());
}

TEST(ConversionJournalTest, AnEndedProcessesUnfinishedTemporaryFilesAreRemoved) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache"));
    const QString half = TestSupport::writeFile(dir.filePath(QStringLiteral(".half.mp4.part-1")), "half");
    const QString complete =
        TestSupport::writeFile(dir.filePath(QStringLiteral(".complete.mp4.part-2")), "all");
    // This output is a folder, which recovery removes along with the page inside it.
    const QString pages = dir.filePath(QStringLiteral(".report pages.part-3"));
    TestSupport::writeFile(pages + QStringLiteral("/Page 1.png"), "p");
    const QString bystander = TestSupport::writeFile(dir.filePath(QStringLiteral("mine.txt")), "keep");

    // A journal whose writer died (nobody holds its lock), its last line cut short; an older
    // journal's line without an identity is never acted on.
    const QByteArray old =
        QJsonDocument(QJsonArray{QStringLiteral("R"), bystander}).toJson(QJsonDocument::Compact);
    // complete has a C line followed by an F line, so it counts as finished. The old two-element
    // line and the cut-off last line name the bystander, which must survive.
    TestSupport::writeFile(folder + QStringLiteral("/conversions-1-x.journal"),
                           line("C", half) + line("C", complete) + line("F", complete) + line("C", pages) +
                               old + "\n[\"C\",\"" + bystander.toUtf8().left(5));

    const QStringList removed = ConversionJournal::recover(folder);
    // Removed paths are reported in the order their lines appear in the journal.
    EXPECT_EQ(removed, (QStringList{half, pages}));
    EXPECT_FALSE(QFileInfo::exists(half));
    EXPECT_FALSE(QFileInfo::exists(pages));
    EXPECT_TRUE(QFileInfo::exists(complete));
    EXPECT_TRUE(QFileInfo::exists(bystander));
    EXPECT_TRUE(journals(folder).isEmpty());
}

TEST(ConversionJournalTest, APathThatNowHoldsAnotherFileIsLeftAlone) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache"));
    const QString path = TestSupport::writeFile(dir.filePath(QStringLiteral(".clip.mp4.part-1")), "ours");
    // Keep the recorded inode alive elsewhere, so the new file cannot reuse its number.
    const QString kept = dir.filePath(QStringLiteral("kept"));
    // The hard link keeps the recorded inode in use, so the file written later under the same name
    // is sure to get a different inode.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()), 0);
    // No lock is held on this journal, so recover() treats its writer as ended.
    TestSupport::writeFile(folder + QStringLiteral("/conversions-1-y.journal"), line("C", path));
    // Since then our file went away and someone else's took the name.
    QFile::remove(path);
    TestSupport::writeFile(path, "theirs");

    // The inode at the path no longer matches the journal line, so nothing is removed, yet the
    // spent journal is still deleted.
    EXPECT_TRUE(ConversionJournal::recover(folder).isEmpty());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("theirs"));
    EXPECT_TRUE(journals(folder).isEmpty());
}

TEST(ConversionJournalTest, AnIntentWithoutIdentityRemovesOnlyAnEmptyFile) {
    // A run killed between making its temporary file and recording it: only an empty file can be
    // there, and only that is removed.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache"));
    const QString empty = TestSupport::writeFile(dir.filePath(QStringLiteral(".a.png.part-1")), "");
    const QString full = TestSupport::writeFile(dir.filePath(QStringLiteral(".b.png.part-2")), "someone's");
    const auto intent = [](const QString& path) {
        // An intent line uses action P and carries device 0 and inode 0 in place of an identity.
        return QJsonDocument(QJsonArray{QStringLiteral("P"), path, QStringLiteral("0"), QStringLiteral("0")})
                   .toJson(QJsonDocument::Compact) +
               '\n';
    };
    TestSupport::writeFile(folder + QStringLiteral("/conversions-1-z.journal"), intent(empty) + intent(full));
    // Both intents lack an identity, so only emptiness decides: the empty file goes and the file
    // with content stays.
    EXPECT_EQ(ConversionJournal::recover(folder), QStringList{empty});
    EXPECT_FALSE(QFileInfo::exists(empty));
    EXPECT_EQ(TestSupport::readFile(full), QByteArray("someone's"));
}

TEST(ConversionJournalTest, AMissingFileIsNotRecorded) {
    QTemporaryDir dir;
    ConversionJournal journal(dir.filePath(QStringLiteral("cache")));
    // Nothing exists at this path, so nothing is recorded and no journal file is made.
    journal.created(dir.filePath(QStringLiteral("never-made")));
    EXPECT_TRUE(journal.unfinished().isEmpty());
    EXPECT_TRUE(journals(dir.filePath(QStringLiteral("cache"))).isEmpty());
}

TEST(ConversionJournalTest, TheProcessJournalLivesInTheApplicationCache) {
    QTemporaryDir dir;
    const QString path = TestSupport::writeFile(dir.filePath(QStringLiteral(".a.mp4.part-1")), "");
    // shared() is the one journal for the whole process, kept in Paths::applicationCache().
    ConversionJournal::shared().created(path);
    EXPECT_EQ(journals(Paths::applicationCache()).size(), 1);
    ConversionJournal::shared().finished(path);
    EXPECT_TRUE(journals(Paths::applicationCache()).isEmpty());
}

TEST(ConversionJournalTest, AnEndedWorkersPrivateOfficeProfileIsRemoved) {
    const QString profiles = Paths::applicationCache() + QStringLiteral("/office");
    const QString ended = profiles + QStringLiteral("/temp-ended");
    const QString living = profiles + QStringLiteral("/temp-living");
    TestSupport::writeFile(ended + QStringLiteral("/lock"), "");
    // The ended profile holds more than its lock file, and the whole folder must go.
    TestSupport::writeFile(ended + QStringLiteral("/user/registrymodifications.xcu"), "x");
    TestSupport::writeFile(living + QStringLiteral("/lock"), "");
    const int held = ::open(QFile::encodeName(living + QStringLiteral("/lock")).constData(), O_RDONLY);
    // A non-blocking exclusive flock on the living profile's lock file is what marks that worker
    // as still running.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // Without a folder argument, recover() works on the application cache, including its office
    // profiles.
    const QStringList removed = ConversionJournal::recover();
    ::close(held);
    EXPECT_TRUE(removed.contains(ended));
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(living));
}

} // namespace
