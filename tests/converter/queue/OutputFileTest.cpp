/*
 * Tests OutputFile, which gives a conversion a hidden temporary path beside the destination and
 * makes the result appear under its final name only on commit. If the name was taken meanwhile,
 * commit picks the next free ' (converted)' name, reports it through finalPath and the
 * ConvertControl's saved path, and leaves the other file alone. An OutputFile destroyed without
 * commit, or stopped through its ConvertControl, removes only what it created. The folder kind
 * hands out file paths inside itself through createFile. Invalid destinations are detected at
 * construction and explained through failure().
 */
#include "converter/queue/OutputFile.h"

#include "converter/ConverterEngine.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Lists files including hidden ones, so a leftover dot-named temporary would show up in the
// checks.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(OutputFileTest, AppearsUnderItsNameOnlyWhenCommitted) {
    QTemporaryDir dir;
    const QString final = dir.filePath(QStringLiteral("out.png"));
    {
        OutputFile file(final);
        ASSERT_TRUE(file.isValid());
        // The temporary sits in the destination's own folder, so commit stays a rename within one
        // folder.
        EXPECT_EQ(QFileInfo(file.temporaryPath()).absolutePath(), QFileInfo(final).absolutePath());
        // A leading dot keeps it out of ordinary listings while the conversion writes.
        EXPECT_TRUE(QFileInfo(file.temporaryPath()).fileName().startsWith(QLatin1Char('.')));
        TestSupport::writeFile(file.temporaryPath(), "pixels");
        // Nothing appears under the final name before commit.
        EXPECT_FALSE(QFileInfo::exists(final));
        ASSERT_TRUE(file.commit());
    }
    // Only out.png remains, so commit left no temporary beside it.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.png")});
    EXPECT_EQ(contents(final), QByteArray("pixels"));
    // The permissions any new file gets here, not a private temporary file's.
    const QString plain = TestSupport::writeFile(dir.filePath(QStringLiteral("plain")), "x");
    // Compared with a file freshly written in the same folder, so the expected mode follows
    // whatever umask the test runs under.
    EXPECT_EQ(QFile::permissions(final), QFile::permissions(plain));
}

// Dropping the OutputFile without commit must delete the temporary that was written, so the folder
// ends empty even counting hidden entries.
TEST(OutputFileTest, AnUncommittedFileLeavesNothing) {
    QTemporaryDir dir;
    {
        OutputFile file(dir.filePath(QStringLiteral("out.pdf")));
        TestSupport::writeFile(file.temporaryPath(), "half a PDF");
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// Names appear between construction and commit. commit must step past clip.jpg and clip
// (converted).jpg and take clip (converted 2).jpg without overwriting either.
TEST(OutputFileTest, ANameTakenMeanwhileIsLeftAloneAndTheNextNameTaken) {
    QTemporaryDir dir;
    const QString wanted = dir.filePath(QStringLiteral("clip.jpg"));
    const auto control = ConvertControl::make();
    {
        OutputFile file(wanted, OutputFile::Kind::file, control);
        TestSupport::writeFile(file.temporaryPath(), "ours");
        // Two files appear under the names the rule would give while we write.
        TestSupport::writeFile(wanted, "theirs");
        TestSupport::writeFile(dir.filePath(QStringLiteral("clip (converted).jpg")), "theirs too");
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(file.finalPath(), dir.filePath(QStringLiteral("clip (converted 2).jpg")));
    }
    // The ConvertControl records the path really used, not the one asked for.
    EXPECT_EQ(control->saved(), dir.filePath(QStringLiteral("clip (converted 2).jpg")));
    EXPECT_EQ(contents(wanted), QByteArray("theirs"));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("clip (converted).jpg"))), QByteArray("theirs too"));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("clip (converted 2).jpg"))), QByteArray("ours"));
    // Three entries: both files that appeared meanwhile and ours, with no temporary left.
    EXPECT_EQ(entries(dir.path()).size(), 3);
}

// Cancelling through the control before commit makes commit refuse. failure() then reports the
// cancelled text instead of the text passed in.
TEST(OutputFileTest, AStoppedConversionCommitsNothing) {
    QTemporaryDir dir;
    const auto control = ConvertControl::make();
    {
        OutputFile file(dir.filePath(QStringLiteral("out.txt")), OutputFile::Kind::file, control);
        TestSupport::writeFile(file.temporaryPath(), "text");
        control->cancel();
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.failure(QStringLiteral("x")).message, ConvertControl::cancelledText());
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// A folder output may be given the name of an existing folder holding someone's files. Left
// uncommitted, it removes only what it created, leaving that folder and its page untouched.
TEST(OutputFileTest, AFolderRemovesOnlyWhatItMade) {
    QTemporaryDir dir;
    const QString wanted = dir.filePath(QStringLiteral("report pages"));
    // Someone's folder of that name, with their page in it.
    const QString theirs = TestSupport::writeFile(wanted + QStringLiteral("/Page 1.png"), "theirs");
    {
        OutputFile pages(wanted, OutputFile::Kind::folder);
        ASSERT_TRUE(pages.isValid());
        // createFile returns a path for the caller to write. Asking again for a name already
        // handed out returns an empty string.
        TestSupport::writeFile(pages.createFile(QStringLiteral("Page 1.png")), "ours");
        EXPECT_TRUE(pages.createFile(QStringLiteral("Page 1.png")).isEmpty()); // never twice
        // Not committed: a failure.
    }
    // Listing all entries, hidden ones included, shows nothing but the existing folder, so
    // whatever the uncommitted output made is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report pages")});
    EXPECT_EQ(contents(theirs), QByteArray("theirs"));
    {
        OutputFile pages(wanted, OutputFile::Kind::folder);
        TestSupport::writeFile(pages.createFile(QStringLiteral("Page 1.png")), "ours");
        ASSERT_TRUE(pages.commit());
        // The wanted name is taken, so the folder is committed as 'report (converted) pages', with
        // the marker before the trailing word, as it goes before '.jpg' in the file case.
        EXPECT_EQ(pages.finalPath(), dir.filePath(QStringLiteral("report (converted) pages")));
    }
    EXPECT_EQ(contents(theirs), QByteArray("theirs"));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("report (converted) pages/Page 1.png"))),
              QByteArray("ours"));
}

// Runs each kind with and without commit, renaming the parent folder from before to after once the
// output is written and before commit or drop.
TEST(OutputFileTest, AFolderRenamedMeanwhileStillHasOurFileRemovedOrNamed) {
    // The destination folder is renamed (or moved) while the conversion writes into it.
    QTemporaryDir dir;
    for (const OutputFile::Kind kind : {OutputFile::Kind::file, OutputFile::Kind::folder}) {
        for (const bool commit : {false, true}) {
            // The trace names the kind by its integer value and says whether it was committed.
            SCOPED_TRACE(std::to_string(int(kind)) + (commit ? " committed" : " dropped"));
            const QString before = dir.filePath(QStringLiteral("before"));
            const QString after = dir.filePath(QStringLiteral("after"));
            // before is re-created each round, because the previous round renamed it to after and
            // then removed after.
            ASSERT_TRUE(QDir().mkpath(before));
            QString saved;
            {
                OutputFile file(before + QStringLiteral("/clip.mkv"), kind);
                ASSERT_TRUE(file.isValid());
                if (kind == OutputFile::Kind::folder)
                    TestSupport::writeFile(file.createFile(QStringLiteral("Page 1.png")), "page");
                else
                    TestSupport::writeFile(file.temporaryPath(), QByteArray(3 << 20, 'x'));
                // The rename happens while the OutputFile still holds its temporary under the old
                // path.
                ASSERT_EQ(
                    ::rename(QFile::encodeName(before).constData(), QFile::encodeName(after).constData()), 0);
                if (commit) {
                    ASSERT_TRUE(file.commit());
                    saved = file.finalPath();
                }
            }
            const QStringList left =
                QDir(after).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            // Committed, the output lands in after under its own name for either kind. Dropped,
            // after is left empty, hidden entries included.
            if (commit) {
                EXPECT_EQ(left, QStringList{QStringLiteral("clip.mkv")});
                // The row says where the file really is.
                EXPECT_EQ(saved, after + QStringLiteral("/clip.mkv"));
            } else {
                EXPECT_EQ(left, QStringList{});
            }
            // Removing after clears the way for the next round's before and after.
            ASSERT_TRUE(QDir(after).removeRecursively());
        }
    }
}

// Long names leave no room for the dot and '.part-' suffix the temporary name adds, so that name
// has to be shortened to fit 255 bytes. So does a ' (converted)' name chosen on collision.
TEST(OutputFileTest, NamesAtTheFileSystemsLimitStillGetAHiddenName) {
    // A three-byte character next to the cut, and names of 240, 250 and 255 bytes.
    const QString wide = QStringLiteral("\u6620");
    // In bytes: 236 + 4 = 240; 235 + 3 + 8 + 4 = 250, with the three-byte character where a cut
    // would fall; 235 + 15 + 1 + 4 = 255; and for the folder, 249 + 6 = 255.
    const QList<std::pair<QString, OutputFile::Kind>> cases{
        {QString(236, 'a') + QStringLiteral(".jpg"), OutputFile::Kind::file},
        {QString(235, 'a') + wide + QString(8, 'b') + QStringLiteral(".jpg"), OutputFile::Kind::file},
        {QString(235, 'a') + wide + wide + wide + wide + wide + QStringLiteral("c.jpg"),
         OutputFile::Kind::file},
        {QString(249, 'a') + QStringLiteral(" pages"), OutputFile::Kind::folder},
    };
    for (const auto& [wantedName, kind] : cases) {
        SCOPED_TRACE(QFile::encodeName(wantedName).size());
        ASSERT_LE(QFile::encodeName(wantedName).size(), 255);
        QTemporaryDir dir;
        const QString wanted = dir.filePath(wantedName);
        {
            OutputFile file(wanted, kind);
            ASSERT_TRUE(file.isValid());
            const QString hidden = QFileInfo(file.temporaryPath()).fileName();
            EXPECT_LE(QFile::encodeName(hidden).size(), 255);
            EXPECT_TRUE(hidden.startsWith(QLatin1Char('.')));
            // Files keep their own extension ahead of '.part-', while folders just get '.part-'.
            EXPECT_TRUE(hidden.contains(kind == OutputFile::Kind::file ? QStringLiteral(".jpg.part-")
                                                                       : QStringLiteral(".part-")));
            ASSERT_TRUE(file.commit());
            EXPECT_EQ(file.finalPath(), wanted);
        }
        // Taken meanwhile: the next name is cut to fit too.
        {
            // The same wanted name is now taken by the first commit, so this one must pick a '
            // (converted)' name that still fits in 255 bytes.
            OutputFile file(wanted, kind);
            ASSERT_TRUE(file.isValid());
            ASSERT_TRUE(file.commit());
            const QString taken = QFileInfo(file.finalPath()).fileName();
            EXPECT_LE(QFile::encodeName(taken).size(), 255);
            EXPECT_TRUE(taken.contains(QStringLiteral(" (converted)"))) << taken.toStdString();
            ConverterEngine::release(file.finalPath());
        }
        // Two entries remain: the first commit and the renamed second, with no temporaries.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                  2);
    }
}

// A destination in a folder that doesn't exist is invalid from the start. failure() hands back the
// caller's text unchanged, and commit refuses.
TEST(OutputFileTest, AMissingFolderIsInvalid) {
    QTemporaryDir dir;
    OutputFile file(dir.filePath(QStringLiteral("gone/out.txt")));
    EXPECT_FALSE(file.isValid());
    EXPECT_EQ(file.failure(QStringLiteral("The text couldn't be saved.")).message,
              QStringLiteral("The text couldn't be saved."));
    EXPECT_FALSE(file.commit());
}

TEST(OutputFileTest, AFolderWeMayNotWriteGetsItsSentence) {
    // Root bypasses folder permissions, so the folder would stay writable and the check could not
    // fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    QTemporaryDir dir;
    // Owner read and search without write, so no file can be created in it.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    OutputFile file(dir.filePath(QStringLiteral("out.txt")));
    EXPECT_FALSE(file.isValid());
    EXPECT_TRUE(file.failure(QStringLiteral("x"))
                    .message.endsWith(
                        QStringLiteral(" isn't allowed to save in that folder. Choose another folder.")));
    // Write permission is given back so the temporary folder can be removed.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
