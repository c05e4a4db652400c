// Lengths read from the containers' own headers, on files made by ffmpeg and on crafted headers.
#include "library/thumbnails/ContainerDuration.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads a real file by its local 8-bit encoded name.
std::optional<double> lengthOf(const QString& path) {
    return ContainerDuration::ofFile(QFile::encodeName(path).toStdString());
}

// Feeds crafted bytes through a ReadAt that returns nothing past the end and clips reads that run
// over it.
std::optional<double> lengthOf(const std::string& bytes) {
    const ContainerDuration::ReadAt read = [&bytes](std::uint64_t offset, std::size_t length) {
        // substr throws when the offset is past the size, so offsets at or beyond the end return
        // an empty string instead.
        return offset >= bytes.size() ? std::string() : bytes.substr(std::size_t(offset), length);
    };
    return ContainerDuration::seconds(read, bytes.size());
}

// Writes the low `bytes` bytes of value, most significant first; bigEndian(258, 2) gives bytes
// 0x01 0x02.
std::string bigEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
    return out;
}

// An MP4 box: a 4-byte size that counts the 8-byte header plus the contents, then the 4-character
// type; box("udta", "x") is 9 bytes.
std::string box(const std::string& type, const std::string& contents) {
    return bigEndian(8 + contents.size(), 4) + type + contents;
}

// Version 1 uses 8-byte creation and modification times (16 zero bytes) and an 8-byte duration;
// version 0 uses 4-byte fields (8 zero bytes). 80 zero bytes fill out the rest of the header.
std::string mvhd(int version, std::uint64_t timescale, std::uint64_t duration) {
    const std::string flags = std::string(1, char(version)) + std::string(3, '\0');
    if (version == 1)
        return box("mvhd", flags + std::string(16, '\0') + bigEndian(timescale, 4) + bigEndian(duration, 8) +
                               std::string(80, '\0'));
    return box("mvhd", flags + std::string(8, '\0') + bigEndian(timescale, 4) + bigEndian(duration, 4) +
                           std::string(80, '\0'));
}

TEST(ContainerDurationTest, ReadsTheLengthOfFilesFfmpegWrites) {
    QTemporaryDir folder;
    const QString clip = MediaFixtures::video(folder.path(), QStringLiteral("source.mkv"),
                                              {160, 120, 2.0, 25, {}, 0, QStringLiteral("h264")});
    ASSERT_FALSE(clip.isEmpty());
    const struct {
        const char* name;
        QStringList options;
    } cases[] = {
        // ffmpeg writes the movie header at the end unless asked to move it to the front.
        {"end.mp4", {}},
        {"front.mp4", {QStringLiteral("-movflags"), QStringLiteral("+faststart")}},
        {"film.mov", {}},
        {"film.mkv", {}},
        {"film.webm",
         {QStringLiteral("-c:v"), QStringLiteral("libvpx"), QStringLiteral("-b:v"), QStringLiteral("200k")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = folder.filePath(QString::fromLatin1(c.name));
        QStringList arguments{QStringLiteral("-i"), clip};
        // Stream copy unless the case picks its own video codec, as the webm case does.
        arguments << (c.options.isEmpty() || c.options.first() != QStringLiteral("-c:v")
                          ? QStringList{QStringLiteral("-c"), QStringLiteral("copy")}
                          : QStringList{})
                  << c.options << out;
        ASSERT_TRUE(MediaFixtures::run(arguments));
        const std::optional<double> seconds = lengthOf(out);
        ASSERT_TRUE(seconds);
        // The source clip lasts 2 seconds; each container must report that within a tenth of a
        // second.
        EXPECT_NEAR(*seconds, 2.0, 0.1);
    }
}

TEST(ContainerDurationTest, WhatItCannotReadIsLeftToFfprobe) {
    QTemporaryDir folder;
    const QString clip = MediaFixtures::video(folder.path(), QStringLiteral("clip.mp4"),
                                              {160, 120, 2.0, 25, {}, 0, QStringLiteral("h264")});
    ASSERT_FALSE(clip.isEmpty());
    // A fragmented file keeps its length in its fragments.
    const QString fragmented = folder.filePath(QStringLiteral("fragmented.mp4"));
    ASSERT_TRUE(MediaFixtures::run({QStringLiteral("-i"), clip, QStringLiteral("-c"), QStringLiteral("copy"),
                                    QStringLiteral("-movflags"), QStringLiteral("+frag_keyframe+empty_moov"),
                                    fragmented}));
    // Its top-level header carries no usable duration, so the reader gives up.
    EXPECT_EQ(lengthOf(fragmented), std::nullopt);
    // Cut short before its header: ffmpeg wrote the movie header last.
    const QByteArray whole = TestSupport::readFile(clip);
    const QString cut =
        TestSupport::writeFile(folder.filePath(QStringLiteral("cut.mp4")), whole.left(whole.size() / 2));
    EXPECT_EQ(lengthOf(cut), std::nullopt);
    const QString song = MediaFixtures::sound(folder.path(), QStringLiteral("tone.mp3"), 2.0);
    ASSERT_FALSE(song.isEmpty());
    // An MP3 is a format this reader does not handle; so are a folder and a missing path below.
    EXPECT_EQ(lengthOf(song), std::nullopt);
    EXPECT_EQ(lengthOf(folder.path()), std::nullopt);
    EXPECT_EQ(lengthOf(folder.filePath(QStringLiteral("missing.mp4"))), std::nullopt);
}

TEST(ContainerDurationTest, CraftedMovieHeaders) {
    // A minimal file-type box placed ahead of every crafted file.
    const std::string ftyp = box("ftyp", "isom" + bigEndian(0, 4));
    // Seconds are duration divided by timescale: 90500/1000 = 90.5, 900000/90000 = 10, 1200/600 =
    // 2, 50/10 = 5, 70/10 = 7. A size of 1 means an 8-byte size follows the type, and a size of 0
    // means the box runs to the end of the file. A zero timescale, an all-ones 32-bit duration and
    // 3200000000 seconds (about a century) are all rejected. So are boxes whose size overruns the
    // file or is smaller than its own 8-byte header.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<double> seconds;
    } cases[] = {
        {"version 0", ftyp + box("moov", mvhd(0, 1000, 90500)), 90.5},
        {"version 1", ftyp + box("moov", mvhd(1, 90000, 900000)), 10.0},
        {"a box before the header", ftyp + box("moov", box("udta", "x") + mvhd(0, 600, 1200)), 2.0},
        {"a 64-bit box size",
         ftyp + bigEndian(1, 4) + "moov" + bigEndian(16 + mvhd(0, 10, 50).size(), 8) + mvhd(0, 10, 50), 5.0},
        {"a last box running to the end", ftyp + bigEndian(0, 4) + "moov" + mvhd(0, 10, 70), 7.0},
        {"no time scale", ftyp + box("moov", mvhd(0, 0, 100)), std::nullopt},
        {"an unknown length", ftyp + box("moov", mvhd(0, 1000, 0xFFFFFFFF)), std::nullopt},
        {"a century", ftyp + box("moov", mvhd(1, 1, 3200000000ULL)), std::nullopt},
        {"a box longer than the file", ftyp + bigEndian(1000000, 4) + "moov" + mvhd(0, 10, 50), std::nullopt},
        {"a box shorter than its header", ftyp + bigEndian(3, 4) + "moov", std::nullopt},
        {"a header cut short", ftyp + box("moov", mvhd(0, 10, 50).substr(0, 14)), std::nullopt},
        {"no movie header", ftyp + box("mdat", std::string(64, 'x')), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The trace names the failing row.
        EXPECT_EQ(lengthOf(c.bytes), c.seconds);
    }
}

TEST(ContainerDurationTest, CraftedMatroskaHeaders) {
    // Each element is an ID written in idBytes, a size written as an eight-byte number whose first
    // byte is the 0x01 marker (hence the bit 56 set above the size), and then the contents.
    const auto element = [](std::uint64_t id, int idBytes, const std::string& contents) {
        // Sizes written in eight bytes (0x01 marker), as some muxers do.
        return bigEndian(id, idBytes) + bigEndian((1ULL << 56) | contents.size(), 8) + contents;
    };
    // An EBML header whose doc type is "webm", placed ahead of every crafted file.
    const std::string ebml = element(0x1A45DFA3, 4, element(0x4282, 2, "webm"));
    // Wraps contents in a segment placed after the EBML header.
    const auto segment = [&](const std::string& contents) { return ebml + element(0x18538067, 4, contents); };
    const auto info = [&](const std::string& contents) { return element(0x1549A966, 4, contents); };
    // The duration counts scale ticks; at the usual scale each tick is a millisecond, so 10000
    // gives 10 seconds.
    const std::string doubleTen = element(0x4489, 2, bigEndian(0x40C3880000000000ULL, 8)); // 10000.0
    const std::string floatTen = element(0x4489, 2, bigEndian(0x461C4000, 4));             // 10000.0f
    // A scale of 100000 ns per tick turns the same 10000 ticks into 1 second, as the float row
    // below expects.
    const std::string scale = element(0x2AD7B1, 3, bigEndian(100000, 3));
    // A segment whose 8-byte size has every value bit set, so its size is unknown and reading
    // carries on into what follows.
    const std::string unknownSize = ebml + bigEndian(0x18538067, 4) + "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
    // The reader stops at a cluster before the information, wants a duration of 4 or 8 bytes, and
    // needs a segment around the information.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<double> seconds;
    } cases[] = {
        {"a double, the usual scale", segment(info(doubleTen)), 10.0},
        {"a float and a scale of its own", segment(info(scale + floatTen)), 1.0},
        {"after a seek head", segment(element(0x114D9B74, 4, std::string(40, '\0')) + info(doubleTen)), 10.0},
        {"in a segment of unknown size", unknownSize + info(doubleTen), 10.0},
        {"no duration", segment(info(scale)), std::nullopt},
        {"a cluster first", segment(element(0x1F43B675, 4, "x") + info(doubleTen)), std::nullopt},
        {"information cut short", segment(info(doubleTen)).substr(0, 60), std::nullopt},
        {"a duration of three bytes", segment(info(element(0x4489, 2, "abc"))), std::nullopt},
        {"no segment", ebml + info(doubleTen), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is traced by its description when it fails.
        EXPECT_EQ(lengthOf(c.bytes), c.seconds);
    }
}

} // namespace
