/*
 * Tests the reading of how far a process has got through an open file. parseFdInfo pulls the
 * "pos:" value out of text laid out like Linux's per-descriptor info, in any line order, and
 * rejects missing, non-numeric or negative values. of(pid, path) is then checked on the test's own
 * process, before opening a file, after opening it, and after reading part of it, and also for
 * other files and for pids with no process behind them.
 */
#include "network/sftp/ProcessFilePosition.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(ProcessFilePositionTest, ThePositionIsReadFromTheDescriptorsInfo) {
    const struct {
        const char* text;
        // -1 marks cases that must yield no position, since a real position is never negative.
        qint64 position; // -1: none
    } cases[] = {
        {"pos:\t1234\nflags:\t0100000\nmnt_id:\t27\nino:\t42\n", 1234},
        {"pos:\t0\nflags:\t02\n", 0},
        {"flags:\t02\npos:\t7\n", 7},
        {"pos:\t52428800", 52'428'800},
        {"flags:\t02\n", -1},
        {"pos:\tabc\n", -1},
        {"pos:\t-5\n", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const std::optional<qint64> position = ProcessFilePosition::parseFdInfo(c.text);
        if (c.position < 0)
            EXPECT_FALSE(position) << c.text;
        else
            EXPECT_EQ(position, c.position) << c.text;
    }
}

TEST(ProcessFilePositionTest, FindsHowFarAProcessHasReadAFile) {
    QTemporaryDir dir;
    const QString path =
        TestSupport::writeFile(dir.filePath(QStringLiteral("sent.bin")), QByteArray(10'000, 'x'));
    const QString other = TestSupport::writeFile(dir.filePath(QStringLiteral("other.bin")), "other");
    const qint64 self = QCoreApplication::applicationPid();
    EXPECT_FALSE(ProcessFilePosition::of(self, path)) << "not open yet";

    QFile reading(path);
    // Unbuffered makes QFile read only what is asked for, so the descriptor's offset is exactly
    // 4096 after the read rather than some read-ahead amount.
    ASSERT_TRUE(reading.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    EXPECT_EQ(ProcessFilePosition::of(self, path), 0);
    ASSERT_EQ(reading.read(4096).size(), 4096);
    EXPECT_EQ(ProcessFilePosition::of(self, path), 4096);
    // Another file, a process that is gone, and no process at all.
    EXPECT_FALSE(ProcessFilePosition::of(self, other));
    EXPECT_FALSE(ProcessFilePosition::of(self, dir.filePath(QStringLiteral("missing.bin"))));
    // Pid 0 and the largest int name no running process, so neither can report a position.
    EXPECT_FALSE(ProcessFilePosition::of(0, path));
    EXPECT_FALSE(ProcessFilePosition::of(std::numeric_limits<int>::max(), path));
}

} // namespace
