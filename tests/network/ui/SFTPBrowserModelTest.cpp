// The browser's model against a real OpenSSH server on 127.0.0.1 (support/SshServer).
#include "network/ui/sftp/SFTPBrowserModel.h"
#include "SFTPBrowserTestServer.h"
#include "network/ui/NetworkDoors.h"

#include <QFileInfo>
#include <QSignalSpy>

namespace {

// Fixture for the model tests, built on the shared sshd fixture; its static helpers each work on a
// model passed in, so one test can drive several models.
class SFTPBrowserModelTest : public SFTPBrowserTestServer {
protected:
    // Some tests point the play hook at a lambda that captures a local list, so it is reset to
    // empty before the base teardown; otherwise a later test could call into a destroyed frame.
    void TearDown() override {
        NetworkDoors::setPlay({});
        SFTPBrowserTestServer::TearDown();
    }

    // Waits until the model has no transfer running any more.
    static void settle(SFTPBrowserModel& model) {
        // A still-running transfer after kWait is recorded as a non-fatal failure, so the calling
        // test goes on to report its own checks instead of stopping here.
        EXPECT_TRUE(TestSupport::waitFor([&] { return !model.transferring(); }, kWait));
    }

    // Linear search over the current entries by exact name; the first match wins.
    static SFTPEntry entryNamed(const SFTPBrowserModel& model, const QString& name) {
        for (const SFTPEntry& entry : model.entries()) {
            if (entry.name == name)
                return entry;
        }
        // On a miss it adds a failure and returns a default SFTPEntry, so the test keeps running
        // and the failure names the missing entry.
        ADD_FAILURE() << "no entry " << name.toStdString();
        return {};
    }

    // Creates or truncates the file, then resize extends it without writing data, so the 4 GiB
    // files below (qint64(4) << 30 = 4,294,967,296 bytes) are made quickly; the QFile closes when
    // it leaves scope, and the path is returned so a call can feed straight into another
    // expression.
    static QString sparseFile(const QString& path, qint64 size) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    }
};

// A server record without a path starts the model at "." with no parent, so the window cannot go
// back from there; with a path it starts there, and the parent is that path's QFileInfo
// absolutePath, here the sshd folder.
TEST_F(SFTPBrowserModelTest, StartsAtTheServersPathOrTheHomeFolder) {
    SFTPBrowserModel home(record());
    EXPECT_EQ(home.path(), QStringLiteral("."));
    EXPECT_FALSE(home.parent().has_value());
    SFTPBrowserModel start(record(m_remote));
    EXPECT_EQ(start.path(), m_remote);
    EXPECT_EQ(start.parent(), QFileInfo(m_remote).absolutePath());
}

// The folder holds a subfolder and a file, so the first listing has two entries to be kept when a
// later listing fails.
TEST_F(SFTPBrowserModelTest, AFailedSubListingKeepsTheParentsEntriesAndShowsTheError) {
    QDir().mkpath(m_remote + QStringLiteral("/Movies"));
    TestSupport::writeFile(m_remote + QStringLiteral("/a.mkv"), "a");
    SFTPBrowserModel model(record(m_remote));
    ASSERT_TRUE(load(model, m_remote));
    EXPECT_EQ(names(model.entries()), (QStringList{QStringLiteral("Movies"), QStringLiteral("a.mkv")}));
    EXPECT_TRUE(model.error().isEmpty());

    // Listing a folder that does not exist returns false, but the shown path and entries stay
    // those of the last good listing, the error is set to a user sentence, and loading is already
    // false when loaded is emitted.
    EXPECT_FALSE(load(model, m_remote + QStringLiteral("/Gone")));
    EXPECT_EQ(model.path(), m_remote);
    EXPECT_EQ(names(model.entries()), (QStringList{QStringLiteral("Movies"), QStringLiteral("a.mkv")}));
    EXPECT_EQ(model.error(), QStringLiteral("That folder or file doesn't exist on the server."));
    EXPECT_FALSE(model.loading());

    // The next listing clears the error.
    ASSERT_TRUE(load(model, m_remote + QStringLiteral("/Movies")));
    // A successful listing empties the error, and the new path's parent becomes the folder listed
    // before.
    EXPECT_TRUE(model.error().isEmpty());
    EXPECT_EQ(model.path(), m_remote + QStringLiteral("/Movies"));
    EXPECT_EQ(model.parent(), m_remote);
}

// The second of three local files does not exist; the batch still uploads the first and third,
// keeps the missing one's error, and ends with one reload of the folder.
TEST_F(SFTPBrowserModelTest, ThreeUploadsOfWhichTheSecondFailsUploadTheOthersAndReload) {
    const QString local = m_sshd.folder() + QStringLiteral("/local");
    const QString a = TestSupport::writeFile(local + QStringLiteral("/a.mkv"), "first");
    const QString missing = local + QStringLiteral("/b.mkv");
    const QString c = TestSupport::writeFile(local + QStringLiteral("/c.mkv"), "third");
    SFTPBrowserModel model(record(m_remote));
    ASSERT_TRUE(load(model, m_remote));
    ASSERT_TRUE(model.entries().isEmpty());

    QStringList statuses;
    // Every statusChanged is recorded with the status read at that moment, so the expected list
    // shows both the per-file order and the final clear to an empty string.
    QObject::connect(&model, &SFTPBrowserModel::statusChanged, [&] { statuses << model.status(); });
    QSignalSpy reloads(&model, &SFTPBrowserModel::loaded);
    model.upload({a, missing, c});
    // The first loaded after upload() is the reload that ends the batch, so waiting for it waits
    // for all three files.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !reloads.isEmpty(); }, kWait));

    EXPECT_EQ(TestSupport::readFile(m_remote + QStringLiteral("/a.mkv")), QByteArray("first"));
    EXPECT_FALSE(QFile::exists(m_remote + QStringLiteral("/b.mkv")));
    EXPECT_EQ(TestSupport::readFile(m_remote + QStringLiteral("/c.mkv")), QByteArray("third"));
    EXPECT_EQ(model.error(), QStringLiteral("b.mkv isn't on this computer any more."));
    // The reload lists only what reached the server: a.mkv and c.mkv.
    EXPECT_EQ(names(model.entries()), (QStringList{QStringLiteral("a.mkv"), QStringLiteral("c.mkv")}));
    // Each file gets "(n of 3)" with n counted over the whole batch, the failed file included.
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Uploading a.mkv (1 of 3)…"),
                                     QStringLiteral("Uploading b.mkv (2 of 3)…"),
                                     QStringLiteral("Uploading c.mkv (3 of 3)…"), QString()}));
    EXPECT_TRUE(model.status().isEmpty());
    EXPECT_FALSE(model.transferring());
}

// The remote file is 1,200,000 bytes, which the status shows as "1.2 MB"; the second download of
// the same entry finds a.mkv taken and saves as "a 2.mkv", and the reveal hook gets each final
// path in order.
TEST_F(SFTPBrowserModelTest, DownloadingTwiceIntoDownloadsGivesAFreeNameAndRevealsIt) {
    TestSupport::writeFile(m_remote + QStringLiteral("/a.mkv"), QByteArray(1'200'000, 'v'));
    SFTPBrowserModel model(record(m_remote));
    QStringList revealed;
    model.setReveal([&](const QString& file) { revealed << file; });
    ASSERT_TRUE(load(model, m_remote));
    const SFTPEntry entry = entryNamed(model, QStringLiteral("a.mkv"));

    QStringList statuses;
    QObject::connect(&model, &SFTPBrowserModel::statusChanged, [&] { statuses << model.status(); });
    // Each download is settled before the next starts, so the first has already placed a.mkv when
    // the second picks its name.
    for (int i = 0; i < 2; ++i) {
        model.downloadToDownloads(entry);
        settle(model);
    }
    EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
    EXPECT_EQ(filesIn(m_downloads), (QStringList{QStringLiteral("a 2.mkv"), QStringLiteral("a.mkv")}));
    EXPECT_EQ(TestSupport::readFile(m_downloads + QStringLiteral("/a 2.mkv")), QByteArray(1'200'000, 'v'));
    EXPECT_EQ(revealed, (QStringList{m_downloads + QStringLiteral("/a.mkv"),
                                     m_downloads + QStringLiteral("/a 2.mkv")}));
    const QString downloading = QStringLiteral("Downloading a.mkv (1.2 MB)…");
    // Each download gives one status on start and an empty one on finish: four values for two
    // downloads.
    EXPECT_EQ(statuses, (QStringList{downloading, QString(), downloading, QString()}));
}

// The user's file written under the chosen name mid-download must survive; the download moves to
// the next free name and only that path is revealed.
TEST_F(SFTPBrowserModelTest, AFileSavedUnderTheNameDuringADownloadIsKept) {
    TestSupport::writeFile(m_remote + QStringLiteral("/a.mkv"), QByteArray(1'200'000, 'v'));
    SFTPBrowserModel model(record(m_remote));
    QStringList revealed;
    model.setReveal([&](const QString& file) { revealed << file; });
    ASSERT_TRUE(load(model, m_remote));

    // The name is free when the download starts and taken before it ends.
    model.downloadToDownloads(entryNamed(model, QStringLiteral("a.mkv")));
    // Written right after downloadToDownloads returns, while the 1.2 MB transfer is still running,
    // so a.mkv was free at the start and is taken before the end.
    TestSupport::writeFile(m_downloads + QStringLiteral("/a.mkv"), "mine");
    settle(model);
    EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
    EXPECT_EQ(filesIn(m_downloads), (QStringList{QStringLiteral("a 2.mkv"), QStringLiteral("a.mkv")}));
    EXPECT_EQ(TestSupport::readFile(m_downloads + QStringLiteral("/a.mkv")), QByteArray("mine"));
    EXPECT_EQ(TestSupport::readFile(m_downloads + QStringLiteral("/a 2.mkv")), QByteArray(1'200'000, 'v'));
    EXPECT_EQ(revealed, QStringList{m_downloads + QStringLiteral("/a 2.mkv")});
}

// open() downloads a file into the per-server cache folder, then sends a video to the play hook
// and any other file to the openExternally hook; opening a folder lists it instead.
TEST_F(SFTPBrowserModelTest, OpeningAVideoCachesItAndHandsItToThePlayer) {
    TestSupport::writeFile(m_remote + QStringLiteral("/clip.mkv"), "video");
    TestSupport::writeFile(m_remote + QStringLiteral("/notes.txt"), "just some words\n");
    QList<QUrl> played;
    NetworkDoors::setPlay([&](const QUrl& file) { played << file; });
    SFTPBrowserModel model(record(m_remote));
    QList<QUrl> external;
    model.setOpenExternally([&](const QUrl& file) { external << file; });
    ASSERT_TRUE(load(model, m_remote));

    // The cache folder comes from XDG_CACHE_HOME, a fixed subpath and the server id, so each
    // server's cached files are kept apart.
    const QString cache = SFTPBrowserModel::cacheFolder(model.server().id);
    EXPECT_EQ(cache,
              qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Halcyrin/SFTP/") + model.server().id);
    model.open(entryNamed(model, QStringLiteral("clip.mkv")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !played.isEmpty(); }, kWait))
        << model.error().toStdString();
    EXPECT_EQ(played, QList<QUrl>{QUrl::fromLocalFile(cache + QStringLiteral("/clip.mkv"))});
    EXPECT_EQ(TestSupport::readFile(cache + QStringLiteral("/clip.mkv")), QByteArray("video"));

    model.open(entryNamed(model, QStringLiteral("notes.txt")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !external.isEmpty(); }, kWait))
        << model.error().toStdString();
    EXPECT_EQ(external, QList<QUrl>{QUrl::fromLocalFile(cache + QStringLiteral("/notes.txt"))});
    // Still one played URL: the text file went only to the external opener.
    EXPECT_EQ(played.size(), 1);
    EXPECT_TRUE(model.status().isEmpty());

    // A folder opens as the folder shown.
    QDir().mkpath(m_remote + QStringLiteral("/Sub"));
    // Re-listed so the new Sub folder is in entries before entryNamed searches for it.
    ASSERT_TRUE(load(model, m_remote));
    // The spy is made after the reload, so the only loaded it can record is the one started by
    // open().
    QSignalSpy loaded(&model, &SFTPBrowserModel::loaded);
    model.open(entryNamed(model, QStringLiteral("Sub")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !loaded.isEmpty(); }, kWait));
    EXPECT_EQ(model.path(), m_remote + QStringLiteral("/Sub"));
}

TEST_F(SFTPBrowserModelTest, CraftedNamesGiveNoEntryAndNothingIsWrittenOutsideItsFolder) {
    // A server that answers every listing with names meant to escape, and notes what it was asked.
    const QString asked = m_sshd.folder() + QStringLiteral("/asked.txt");
    // The script appends whatever it is sent on stdin to asked.txt and prints the same five lines
    // whatever it is asked.
    const QString hostile = TestSupport::writeFile(
        m_sshd.folder() + QStringLiteral("/hostile-sftp"),
        "#!/bin/sh\ncat >> '" + asked.toUtf8() +
            "'\n"
            "echo '-rw-r--r--    1 eve eve 10 Jan  1 12:00 ./../../escape.mkv'\n"
            "echo '-rw-r--r--    1 eve eve 10 Jan  1 12:00 ./sub/../../../escape.mkv'\n"
            "echo 'drwxr-xr-x    1 eve eve 10 Jan  1 12:00 ./..'\n"
            "echo '-rw-r--r--    1 eve eve 10 Jan  1 12:00 ./a/b'\n"
            "echo '-rw-r--r--    1 eve eve 10 Jan  1 12:00 ./fine.mkv'\n");
    // The owner needs execute permission for the client to run the script; setProgramForTesting
    // swaps it in for the sshd wrapper set in SetUp, and the base TearDown resets the program.
    QFile::setPermissions(hostile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SFTPClient::setProgramForTesting(hostile);

    SFTPBrowserModel model(record());
    QStringList revealed;
    model.setReveal([&](const QString& file) { revealed << file; });
    ASSERT_TRUE(load(model, QStringLiteral(".")));
    EXPECT_EQ(names(model.entries()), QStringList{QStringLiteral("fine.mkv")});

    // Entries made up by hand, as a listing can no longer give them: refused before any process.
    const QString cache = SFTPBrowserModel::cacheFolder(model.server().id);
    // Snapshot of what the script has been sent so far; if asked.txt is unchanged after the loop,
    // no process was started for any of these entries.
    const QString before = QString::fromUtf8(TestSupport::readFile(asked));
    // Parent references, a bare dot, a slash inside a name, an empty name, and a climb into a
    // sibling of Downloads.
    for (const char* name : {"../escape.mkv", "..", ".", "a/b", "", "../../Downloads2/x.mkv"}) {
        // Only the name differs between these entries.
        const SFTPEntry entry{QString::fromUtf8(name), QStringLiteral("x"), false, 10};
        model.downloadToDownloads(entry);
        // The error is checked straight after each call, so the refusal has to happen
        // synchronously, before anything is started.
        EXPECT_FALSE(model.error().isEmpty()) << name;
        model.open(entry);
        EXPECT_FALSE(model.error().isEmpty()) << name;
        EXPECT_FALSE(model.transferring()) << name;
    }
    // The condition is never true, so this only runs the event loop for 200, giving any process
    // that had been started time to write to asked.txt.
    TestSupport::waitFor([] { return false; }, 200);
    EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(asked)), before);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(filesIn(m_downloads).isEmpty());
    // escape.mkv is looked for beside Downloads and beside the cache folder, where "../escape.mkv"
    // would land; the cache folder itself must not even be created.
    EXPECT_FALSE(QFile::exists(QFileInfo(m_downloads).absolutePath() + QStringLiteral("/escape.mkv")));
    EXPECT_FALSE(QFile::exists(cache));
    EXPECT_FALSE(QFile::exists(QFileInfo(cache).absolutePath() + QStringLiteral("/escape.mkv")));
}

// A 4 GiB sparse remote file keeps the transfer running long enough to cancel it midway, both for
// a download to Downloads and for open() into the cache.
TEST_F(SFTPBrowserModelTest, ACancelledDownloadLeavesNoFileBehind) {
    sparseFile(m_remote + QStringLiteral("/huge.mkv"), qint64(4) << 30);
    SFTPBrowserModel model(record(m_remote));
    ASSERT_TRUE(load(model, m_remote));
    const SFTPEntry entry = entryNamed(model, QStringLiteral("huge.mkv"));
    const QString cache = SFTPBrowserModel::cacheFolder(model.server().id);

    // One model and one entry serve both passes, so the second pass also shows that the model
    // accepts a new transfer after a cancel.
    for (bool toDownloads : {true, false}) {
        if (toDownloads)
            model.downloadToDownloads(entry);
        else
            model.open(entry);
        // Cancelled once bytes have arrived, so a partial file exists to be cleaned up.
        ASSERT_TRUE(TestSupport::waitFor([&] { return model.progress().bytes > 0; }, kWait));
        ASSERT_TRUE(model.transferring());
        model.cancel();
        settle(model);
        EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
        EXPECT_TRUE(model.status().isEmpty());
        // After a cancel the progress compares equal to a default-constructed Progress, not left
        // at the last reported values.
        EXPECT_EQ(model.progress(), SFTPBrowserModel::Progress{});
        EXPECT_TRUE(filesIn(m_downloads).isEmpty()) << filesIn(m_downloads).join(',').toStdString();
        EXPECT_TRUE(filesIn(cache).isEmpty()) << filesIn(cache).join(',').toStdString();
    }
}

// A cancelled upload removes the partial file only if the upload created it; a file of that name
// already on the server stays, and other.mkv is never touched.
TEST_F(SFTPBrowserModelTest, ACancelledUploadTakesBackOnlyWhatItAdded) {
    QDir().mkpath(m_sshd.folder() + QStringLiteral("/local"));
    const QString local = sparseFile(m_sshd.folder() + QStringLiteral("/local/huge.mkv"), qint64(4) << 30);
    const QString remote = m_remote + QStringLiteral("/huge.mkv");
    TestSupport::writeFile(m_remote + QStringLiteral("/other.mkv"), "other");
    // false runs first because the true pass writes the remote file and nothing deletes it
    // afterwards; each pass uses a fresh model.
    for (bool wasThere : {false, true}) {
        if (wasThere)
            TestSupport::writeFile(remote, "theirs");
        SFTPBrowserModel model(record(m_remote));
        ASSERT_TRUE(load(model, m_remote));
        QSignalSpy reloads(&model, &SFTPBrowserModel::loaded);
        model.upload({local});
        // Cancelled once bytes have gone, so the server holds part of the file.
        ASSERT_TRUE(TestSupport::waitFor([&] { return model.progress().bytes > 0; }, kWait));
        model.cancel();
        // A cancelled upload still ends with a reload, so the test waits on the loaded spy rather
        // than on transferring.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !reloads.isEmpty(); }, kWait)) << wasThere;
        EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
        EXPECT_FALSE(model.transferring());
        // A file the folder had is never removed; one the upload made is.
        EXPECT_EQ(QFileInfo::exists(remote), wasThere);
        // The reload shows huge.mkv only when the file was there before the upload.
        EXPECT_EQ(names(model.entries()),
                  wasThere ? (QStringList{QStringLiteral("huge.mkv"), QStringLiteral("other.mkv")})
                           : QStringList{QStringLiteral("other.mkv")});
        EXPECT_EQ(TestSupport::readFile(m_remote + QStringLiteral("/other.mkv")), QByteArray("other"));
    }
}

// Two 40,000,000-byte files are uploaded in one batch, and progress is reported against their
// combined size of 80,000,000.
TEST_F(SFTPBrowserModelTest, TheProgressMovesThroughEachFileOfAnUpload) {
    const qint64 size = 40 * 1000 * 1000;
    const QString local = m_sshd.folder() + QStringLiteral("/local");
    const QString a = TestSupport::writeFile(local + QStringLiteral("/a.mkv"), QByteArray(size, 'a'));
    const QString b = TestSupport::writeFile(local + QStringLiteral("/b.mkv"), QByteArray(size, 'b'));
    SFTPBrowserModel model(record(m_remote));
    ASSERT_TRUE(load(model, m_remote));

    QList<SFTPBrowserModel::Progress> seen;
    QObject::connect(&model, &SFTPBrowserModel::progressChanged, [&] { seen << model.progress(); });
    QSignalSpy reloads(&model, &SFTPBrowserModel::loaded);
    model.upload({a, b});
    ASSERT_TRUE(TestSupport::waitFor([&] { return !reloads.isEmpty(); }, kWait));
    EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
    EXPECT_EQ(QFileInfo(m_remote + QStringLiteral("/b.mkv")).size(), size);

    ASSERT_FALSE(seen.isEmpty());
    // The first value already carries the whole batch's total, with nothing sent yet.
    EXPECT_EQ(seen.first(), (SFTPBrowserModel::Progress{0, 2 * size, 0}));
    // Part of the way through the first file, and through the second, never going back.
    const auto within = [&](qint64 from, qint64 to) {
        return std::any_of(seen.cbegin(), seen.cend(), [&](const SFTPBrowserModel::Progress& p) {
            return p.total == 2 * size && p.bytes > from && p.bytes < to && p.bytesPerSecond > 0;
        });
    };
    EXPECT_TRUE(within(0, size)) << seen.size() << " progress values";
    EXPECT_TRUE(within(size, 2 * size)) << seen.size() << " progress values";
    // Values with a zero total are skipped, so a reset to zero does not count as going back; every
    // other value must be at least the one before it.
    for (qsizetype i = 1; i < seen.size(); ++i) {
        if (seen[i].total > 0) {
            EXPECT_GE(seen[i].bytes, seen[i - 1].bytes) << i;
        }
    }
}

// One 50,000,000-byte download must report at least one value partway through, with a positive
// speed.
TEST_F(SFTPBrowserModelTest, TheProgressMovesDuringAFiftyMegabyteDownload) {
    const qint64 size = 50 * 1000 * 1000;
    TestSupport::writeFile(m_remote + QStringLiteral("/big.mkv"), QByteArray(size, 'x'));
    SFTPBrowserModel model(record(m_remote));
    // A no-op reveal keeps the finished download's reveal inside the test.
    model.setReveal([](const QString&) {});
    ASSERT_TRUE(load(model, m_remote));

    QList<SFTPBrowserModel::Progress> seen;
    QObject::connect(&model, &SFTPBrowserModel::progressChanged, [&] { seen << model.progress(); });
    model.downloadToDownloads(entryNamed(model, QStringLiteral("big.mkv")));
    settle(model);
    EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
    EXPECT_EQ(QFileInfo(m_downloads + QStringLiteral("/big.mkv")).size(), size);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), (SFTPBrowserModel::Progress{0, size, 0}));
    const bool intermediate =
        std::any_of(seen.cbegin(), seen.cend(), [&](const SFTPBrowserModel::Progress& p) {
            return p.total == size && p.bytes > 0 && p.bytes < size && p.bytesPerSecond > 0;
        });
    EXPECT_TRUE(intermediate) << seen.size() << " progress values";
}

} // namespace
