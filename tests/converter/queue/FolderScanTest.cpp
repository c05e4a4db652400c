/*
 * Tests the folder scan, which gathers files to convert from the paths it is given and reports
 * what it leaves out. Each skipped entry carries a reason, whether it is a folder and whether it
 * was named directly. counts, countText and sentence turn those reasons into numbers and words.
 * The tests build real pipes, sockets, links and undecodable names with raw system calls, call
 * scan, and compare its files and skipped lists as sorted relative paths. One test drops the
 * calling thread's read-anything capabilities so that permission failures show up even under root.
 */
#include "converter/queue/FolderScan.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using FolderScan::SkipReason;

// While it lives, this thread is refused what an ordinary user is refused: root's power to read
// and search anything (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leaves its effective set. Only this
// thread: the scan under test runs on it.
class WithoutReadingEverything {
public:
    WithoutReadingEverything() {
        // capget fills m_saved with the thread's three sets. If it fails, nothing is changed,
        // m_dropped stays false and the destructor does nothing.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Version 3 capabilities span two 32-bit words, so the whole saved pair is copied and only
        // effective bits are cleared in the copy.
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        // Each capability number picks a word and a bit. For example, CAP_DAC_READ_SEARCH is 2, so
        // it clears mask 1<<2 in word 0.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        // Only the effective set shrinks and the permitted set keeps both bits, which is what lets
        // the destructor raise them again.
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutReadingEverything() {
        // The saved sets are restored only when the drop took effect. This also happens when the
        // test leaves the scope early through GTEST_SKIP.
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // Copies are refused, since each copy would restore the saved sets again on destruction.
    WithoutReadingEverything(const WithoutReadingEverything&) = delete;
    WithoutReadingEverything& operator=(const WithoutReadingEverything&) = delete;

private:
    // A pid of 0 in the header means the calling thread, for both capget and capset.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// Tells whether this process may list a folder by trying opendir, closing the handle at once if it
// opened.
bool canList(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (dir)
        ::closedir(dir);
    return dir != nullptr;
}

QByteArray bytes(const QString& path) {
    return QFile::encodeName(path);
}

// Creates a one-byte file from raw bytes, so names that are not valid in the system encoding can
// be made. O_EXCL makes it fail if the name already exists.
void makeFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}

// Binding a Unix socket to the path leaves a socket file there after the descriptor is closed. The
// path must be shorter than sun_path so the zeroed address keeps a terminating zero.
void makeSocket(const QByteArray& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// "name reason" per entry, the name relative to `root`, sorted.
QStringList described(const QList<FolderScan::Skipped>& skipped, const QString& root) {
    // Read by int(reason), so this table's order stands for the SkipReason values. Lines end in '/
    // ' for a folder and in ' named' when the path was passed to scan directly, e.g. 'private/
    // unreadable'.
    static const char* const reasons[] = {"notConvertible", "unreadable", "notAFile", "brokenLink",
                                          "unreadableName"};
    QStringList lines;
    for (const FolderScan::Skipped& entry : skipped)
        lines.append(QDir(root).relativeFilePath(entry.path) +
                     (entry.folder ? QStringLiteral("/ ") : QStringLiteral(" ")) +
                     QString::fromLatin1(reasons[int(entry.reason)]) +
                     (entry.named ? QStringLiteral(" named") : QString()));
    // Sorting makes the comparison independent of the order in which the scan visits entries.
    lines.sort();
    return lines;
}

// Builds a folder with two convertible files, unrecognized content, a pipe, a socket, links to a
// device, to nowhere and to itself, and names holding a byte the system encoding can't decode. It
// then checks that each entry lands in files or in skipped with its reason.
TEST(FolderScanTest, WhatAFolderScanLeavesOutIsSaidWithItsReason) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("drop"));
    const QByteArray r = bytes(root);
    // writeFile is relied on to create drop and sub along the way, because the raw calls below
    // need those folders to exist.
    TestSupport::writeFile(root + QStringLiteral("/a.mp4"), "x");
    TestSupport::writeFile(root + QStringLiteral("/sub/b.mp3"), "x");
    // Sixty-four zero bytes and two more: content the scan reports as notConvertible whatever the
    // name says.
    TestSupport::writeFile(root + QStringLiteral("/notes.xyz"), QByteArray(64, char(0)) + "\xff\xfe");
    ASSERT_EQ(::mkfifo(r + "/pipe.mp4", 0600), 0);
    makeSocket(r + "/socket.mp4");
    // /dev/null is a character device, so following this link finds something that is not a
    // regular file.
    ASSERT_EQ(::symlink("/dev/null", r + "/null.mp4"), 0);
    ASSERT_EQ(::symlink("nowhere.mp4", r + "/dangling.mp4"), 0);
    // A link to its own name loops, so following it fails and it counts as a broken link, like
    // dangling.mp4.
    ASSERT_EQ(::symlink("loop.mp4", r + "/loop.mp4"), 0);
    makeFile(r + "/caf\xe9.mp4");
    // A folder whose own name can't be decoded is reported once as a folder, and inside.mp4 under
    // it is not reported at all.
    ASSERT_EQ(::mkdir(r + "/d\xe9", 0755), 0);
    makeFile(r + "/d\xe9/inside.mp4");
    makeFile(r + "/sub/f\xe9.mp3");
    // Deeper than the walk goes, and hidden: left out without a word, as before.
    ASSERT_EQ(::mkdir(r + "/sub/deeper", 0755), 0);
    makeFile(r + "/sub/deeper/g\xe9.mp3");
    makeFile(r + "/.h\xe9.mp4");
    ASSERT_EQ(::mkfifo(r + "/.pipe.mp4", 0600), 0);

    const FolderScan::Result result = FolderScan::scan({root});
    QStringList files;
    for (const FolderScan::File& file : result.files)
        files.append(QDir(root).relativeFilePath(file.path));
    EXPECT_EQ(files, (QStringList{"a.mp4", "sub/b.mp3"}));
    // Undecodable bytes come back as U+FFFD in the reported paths, so the expected names are
    // written with it.
    const QString odd = QString(QChar::ReplacementCharacter);
    EXPECT_EQ(described(result.skipped, root),
              (QStringList{"caf" + odd + ".mp4 unreadableName", "dangling.mp4 brokenLink",
                           "d" + odd + "/ unreadableName", "loop.mp4 brokenLink", "notes.xyz notConvertible",
                           "null.mp4 notAFile", "pipe.mp4 notAFile", "socket.mp4 notAFile",
                           "sub/f" + odd + ".mp3 unreadableName"}));
    // counts groups skipped entries by reason. A reason that never occurred is absent and value()
    // gives 0. The 3 here are the pipe, the socket and null.mp4.
    const QMap<SkipReason, int> counts = FolderScan::counts(result.skipped);
    EXPECT_EQ(counts.value(SkipReason::notAFile), 3);
    EXPECT_EQ(counts.value(SkipReason::unreadable), 0);
}

// A file and a folder with mode 0 must appear in skipped as unreadable rather than vanish.
// locked.mp4 is also named directly, so it is reported twice: once found in the folder and once as
// named.
TEST(FolderScanTest, WhatCantBeReadIsSkippedNotDropped) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("drop"));
    TestSupport::writeFile(root + QStringLiteral("/a.mp4"), "x");
    TestSupport::writeFile(root + QStringLiteral("/locked.mp4"), "x");
    TestSupport::writeFile(root + QStringLiteral("/private/inside.mp4"), "x");
    ASSERT_EQ(::chmod(bytes(root + QStringLiteral("/locked.mp4")).constData(), 0), 0);
    ASSERT_EQ(::chmod(bytes(root + QStringLiteral("/private")).constData(), 0), 0);

    FolderScan::Result result;
    {
        // The capability drop covers only the check and the scan. inside.mp4 never shows up,
        // because the scan cannot open private.
        WithoutReadingEverything unprivileged;
        // If the folder can still be listed, for instance because the capabilities could not be
        // dropped, the expectations below cannot hold, so the test is skipped.
        if (canList(bytes(root + QStringLiteral("/private"))))
            GTEST_SKIP() << "this process reads every folder";
        result = FolderScan::scan({root, root + QStringLiteral("/locked.mp4")});
    }
    ASSERT_EQ(result.files.size(), 1);
    EXPECT_EQ(QFileInfo(result.files.first().path).fileName(), QStringLiteral("a.mp4"));
    // Afterwards private gets 0755 back so the temporary folder's removal can enter it. locked.mp4
    // needs nothing, since deleting it depends only on its folder's mode.
    EXPECT_EQ(described(result.skipped, root),
              (QStringList{"locked.mp4 unreadable", "locked.mp4 unreadable named", "private/ unreadable"}));
    ::chmod(bytes(root + QStringLiteral("/private")).constData(), 0755);
}

// Paths named directly are classified before anything opens them, because opening the pipe would
// block. Of the six paths, only song.mp3 becomes a file.
TEST(FolderScanTest, NamedPathsAreNeverOpenedUnlessTheyAreFiles) {
    QTemporaryDir dir;
    const QString root = dir.path();
    const QByteArray r = bytes(root);
    const QString song = TestSupport::writeFile(root + QStringLiteral("/song.mp3"), "x");
    ASSERT_EQ(::mkfifo(r + "/pipe.mp4", 0600), 0);
    ASSERT_EQ(::symlink("loop.mp4", r + "/loop.mp4"), 0);
    ASSERT_EQ(::symlink("/dev/null", r + "/null.mp4"), 0);
    makeFile(r + "/caf\xe9.mp4");

    // Scanning a pipe would wait for a writer for ever: returning at all is half the test.
    const FolderScan::Result result =
        FolderScan::scan({root + QStringLiteral("/pipe.mp4"), root + QStringLiteral("/loop.mp4"),
                          root + QStringLiteral("/null.mp4"), root + QStringLiteral("/missing.mp4"),
                          QFile::decodeName(r + "/caf\xe9.mp4"), song});
    // The decoded fifth path holds U+FFFD in place of the raw byte, which is why its expected line
    // is written with odd.
    ASSERT_EQ(result.files.size(), 1);
    EXPECT_EQ(result.files.first().path, song);
    const QString odd = QString(QChar::ReplacementCharacter);
    // Missing is the caller's to say; a name that decoding broke is not missing.
    EXPECT_EQ(described(result.skipped, root),
              (QStringList{"caf" + odd + ".mp4 unreadableName named", "loop.mp4 brokenLink named",
                           "null.mp4 notAFile named", "pipe.mp4 notAFile named"}));
}

// Checks, for each reason, the count text for two entries and the sentence for one entry. Only
// unreadable changes its sentence between a folder and a file.
TEST(FolderScanTest, CountsAndSentences) {
    const std::tuple<SkipReason, bool, const char*, const char*> cases[] = {
        {SkipReason::notConvertible, false, "2 skipped (not a format QuorvaneConverter converts)",
         "This isn't a format QuorvaneConverter converts."},
        {SkipReason::unreadable, true, "2 skipped (can't be read)",
         "This folder can't be read. Check that you're allowed to open it."},
        {SkipReason::unreadable, false, "2 skipped (can't be read)",
         "This file can't be read. Check that you're allowed to open it."},
        {SkipReason::notAFile, false, "2 skipped (not a file: a pipe, device or socket)",
         "This is a pipe, device or socket, not a file to convert."},
        {SkipReason::brokenLink, false, "2 skipped (a link that loops or leads nowhere)",
         "This link loops or leads to something that isn't there."},
        {SkipReason::unreadableName, false, "2 skipped (a name in an encoding this system can't read)",
         "This file's name uses an encoding this system can't read. Rename it to convert it."},
    };
    // The expected texts are UTF-8 literals, so they are decoded with fromUtf8 before comparing.
    for (const auto& [reason, folder, count, sentence] : cases) {
        EXPECT_EQ(FolderScan::countText(reason, 2), QString::fromUtf8(count));
        EXPECT_EQ(FolderScan::sentence(reason, folder), QString::fromUtf8(sentence));
    }
}

} // namespace
