/*
 * Reads a video's length from its container header without decoding. seconds() looks at the first
 * 8 bytes. An EBML header sends at most the first 256 KiB to matroska(), and a recognised MP4 box
 * type sends the file to mp4(), which walks top-level boxes to moov and then to mvhd. Matroska
 * parsing works on one byte buffer with every offset bounded by its parent's end, while MP4
 * parsing reads 16-byte box headers on demand through ReadAt, so a large file is never loaded
 * whole. Every length passes believable(), and any malformed or missing field gives nullopt.
 * ofFile() supplies a pread-based reader over a regular file.
 */
#include "library/thumbnails/ContainerDuration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContainerDuration {

namespace {

// Longer than any film; a header claiming more is not believed.
constexpr double kLongest = 1.0e7;
// The part of a Matroska file read for its segment information, which comes before the clusters.
constexpr std::size_t kMatroskaHead = 256 * 1024;
// Boxes looked at on one level before giving up: a real file has a handful.
constexpr int kMostBoxes = 4096;

// Reads count bytes from at as a big-endian unsigned number. Callers check the range first and
// keep count at most 8: bytes 00 00 02 58 give 600.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    return value;
}

// Rejects NaN, infinities, zero, negatives and anything past kLongest (about 116 days).
std::optional<double> believable(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLongest)
        return std::nullopt;
    return seconds;
}

struct Box {
    // type is the four-character code; start and end are absolute file offsets, with end one past
    // the box.
    std::string type;
    std::uint64_t start = 0; // of the contents
    std::uint64_t end = 0;
};

// The box at `offset` within [offset, limit), or none when its header doesn't fit or lies.
std::optional<Box> boxAt(const ReadAt& read, std::uint64_t offset, std::uint64_t limit) {
    // Checked as two comparisons so that limit - offset cannot wrap around.
    if (limit < offset || limit - offset < 8)
        return std::nullopt;
    // Sixteen bytes cover a 64-bit size; a box near the end of the file may give only 8.
    const std::string header = read(offset, 16);
    if (header.size() < 8)
        return std::nullopt;
    std::uint64_t size = bigEndian(header, 0, 4);
    std::uint64_t headerSize = 8;
    // Size 1 means a 64-bit size follows the type, making the header 16 bytes.
    if (size == 1) {
        if (header.size() < 16)
            return std::nullopt;
        size = bigEndian(header, 8, 8);
        headerSize = 16;
    } else if (size == 0) {
        size = limit - offset; // to the end of what holds it
    }
    // A size smaller than its own header, or one running past the parent, is rejected: a size of 4
    // with an 8-byte header gives none.
    if (size < headerSize || size > limit - offset)
        return std::nullopt;
    return Box{header.substr(4, 4), offset + headerSize, offset + size};
}

std::optional<Box> child(const ReadAt& read, std::uint64_t from, std::uint64_t to, std::string_view type) {
    std::uint64_t offset = from;
    // Steps from sibling to sibling by each box's end. Since a size is at least its header, every
    // step advances by 8 or more bytes, and kMostBoxes bounds the count.
    for (int n = 0; n < kMostBoxes && offset < to; ++n) {
        const std::optional<Box> box = boxAt(read, offset, to);
        if (!box)
            return std::nullopt;
        // The first box of that type wins; a malformed box before it ends the search.
        if (box->type == type)
            return box;
        offset = box->end;
    }
    return std::nullopt;
}

// Matroska's variable-length numbers: the count of leading zero bits of the first byte says how
// many bytes follow. An element's id keeps its marker bit; a size drops it.
struct VarInt {
    std::uint64_t value = 0;
    std::size_t length = 0;
    bool unknown = false; // a size of all ones: "until the parent ends"
};

std::optional<VarInt> varInt(std::string_view bytes, std::size_t at, bool keepMarker) {
    if (at >= bytes.size())
        return std::nullopt;
    const std::uint8_t first = std::uint8_t(bytes[at]);
    std::size_t length = 1;
    // Counts leading zero bits plus one: first byte 0x40 gives length 2, 0x1A gives 4, and a zero
    // byte gives 9, which is rejected.
    while (length <= 8 && !(first & (0x80 >> (length - 1))))
        ++length;
    if (length > 8 || at + length > bytes.size())
        return std::nullopt;
    // Without the marker, the top length bits are masked off: 0x82 with length 1 gives 2.
    std::uint64_t value = keepMarker ? first : (first & (0xFF >> length));
    // For a size, all value bits set means unknown: 0xFF with length 1 masks to 0x7F, which equals
    // 0xFF >> 1.
    bool allOnes = value == (0xFFu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = std::uint8_t(bytes[at + i]);
        value = (value << 8) | next;
        allOnes = allOnes && next == 0xFF;
    }
    // Ids keep their marker, so they never report unknown.
    return VarInt{value, length, !keepMarker && allOnes};
}

struct Element {
    std::uint64_t id = 0;
    std::size_t start = 0; // of the contents
    std::size_t end = 0;   // within the bytes at hand; unknown sizes run to `limit`
    bool whole = true;     // the contents lie entirely within the bytes at hand
};

std::optional<Element> elementAt(std::string_view bytes, std::size_t at, std::size_t limit) {
    const std::optional<VarInt> id = varInt(bytes, at, true);
    // An id longer than 4 bytes is treated as unreadable.
    if (!id || id->length > 4)
        return std::nullopt;
    const std::optional<VarInt> size = varInt(bytes, at + id->length, false);
    if (!size)
        return std::nullopt;
    Element element;
    element.id = id->value;
    element.start = at + id->length + size->length;
    // The id and size themselves must end within the limit.
    if (element.start > limit)
        return std::nullopt;
    // An unknown size, or one running past the bytes at hand, is clipped to limit and marked
    // partial. Callers can still step into such an element but cannot step over it.
    if (size->unknown || size->value > limit - element.start) {
        element.end = limit;
        element.whole = false;
    } else {
        element.end = element.start + std::size_t(size->value);
    }
    return element;
}

// Element ids as they appear in the file, marker bit kept, as varInt returns them when keepMarker
// is true.
constexpr std::uint64_t kEbml = 0x1A45DFA3;
constexpr std::uint64_t kSegment = 0x18538067;
constexpr std::uint64_t kInfo = 0x1549A966;
constexpr std::uint64_t kCluster = 0x1F43B675;
constexpr std::uint64_t kTimecodeScale = 0x2AD7B1;
constexpr std::uint64_t kDuration = 0x4489;

std::optional<double> segmentInfo(std::string_view bytes, const Element& info) {
    if (!info.whole)
        return std::nullopt;
    std::uint64_t scale = 1000000; // nanoseconds per tick unless said otherwise
    std::optional<double> ticks;
    // Walks the children of Info; elements other than the two below are stepped over by their
    // size.
    for (std::size_t at = info.start; at < info.end;) {
        const std::optional<Element> element = elementAt(bytes, at, info.end);
        if (!element || !element->whole)
            return std::nullopt;
        const std::size_t length = element->end - element->start;
        // TimecodeScale is an unsigned integer of 1 to 8 bytes; other lengths leave the default.
        if (element->id == kTimecodeScale && length >= 1 && length <= 8) {
            scale = bigEndian(bytes, element->start, length);
        } else if (element->id == kDuration && (length == 4 || length == 8)) {
            const std::uint64_t raw = bigEndian(bytes, element->start, length);
            if (length == 4) {
                float value;
                const std::uint32_t narrow = std::uint32_t(raw);
                static_assert(sizeof value == sizeof narrow);
                // memcpy carries the assembled bits into a float without breaking aliasing rules.
                std::memcpy(&value, &narrow, sizeof value);
                ticks = double(value);
            } else {
                double value;
                static_assert(sizeof value == sizeof raw);
                std::memcpy(&value, &raw, sizeof value);
                ticks = value;
            }
        }
        at = element->end;
    }
    if (!ticks || scale == 0)
        return std::nullopt;
    // Ticks times nanoseconds per tick: 5400000.0 ticks at the default 1000000 ns give 5400 s.
    return believable(*ticks * double(scale) / 1.0e9);
}

} // namespace

std::optional<double> mp4(const ReadAt& read, std::uint64_t size) {
    // Searches the whole top level, so moov is found whether it comes before or after mdat.
    const std::optional<Box> moov = child(read, 0, size, "moov");
    if (!moov)
        return std::nullopt;
    const std::optional<Box> mvhd = child(read, moov->start, moov->end, "mvhd");
    if (!mvhd)
        return std::nullopt;
    // mvhd contents begin with a version byte and three flag bytes, followed by times, timescale
    // and duration whose widths depend on the version.
    const std::string header = read(mvhd->start, 32);
    // The box must be at least as long as the bytes read, so no field is taken from past its end.
    if (header.size() < 4 || mvhd->end - mvhd->start < header.size())
        return std::nullopt;
    const std::uint8_t version = std::uint8_t(header[0]);
    std::uint64_t timescale = 0;
    std::uint64_t duration = 0;
    // Version 0: timescale at byte 12 and a 32-bit duration at 16; all ones means unknown.
    if (version == 0 && header.size() >= 20) {
        timescale = bigEndian(header, 12, 4);
        duration = bigEndian(header, 16, 4);
        if (duration == 0xFFFFFFFFu)
            return std::nullopt;
    } else if (version == 1 && header.size() >= 32) {
        timescale = bigEndian(header, 20, 4);
        duration = bigEndian(header, 24, 8);
        if (duration == ~std::uint64_t(0))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Fragmented files say 0 here and keep their length elsewhere: ffprobe knows them.
    if (timescale == 0 || duration == 0)
        return std::nullopt;
    // A timescale of 1000 and a duration of 90000 give 90 s.
    return believable(double(duration) / double(timescale));
}

std::optional<double> matroska(std::string_view head) {
    // The head must open with a complete EBML header element, and the Segment must follow right
    // after it.
    const std::optional<Element> ebml = elementAt(head, 0, head.size());
    if (!ebml || ebml->id != kEbml || !ebml->whole)
        return std::nullopt;
    // The Segment's size usually reaches past the head or is unknown, so it is not required to be
    // whole.
    const std::optional<Element> segment = elementAt(head, ebml->end, head.size());
    if (!segment || segment->id != kSegment)
        return std::nullopt;
    for (std::size_t at = segment->start; at < segment->end;) {
        const std::optional<Element> element = elementAt(head, at, segment->end);
        // Reaching a Cluster means no Info came before it, so the search stops.
        if (!element || element->id == kCluster)
            return std::nullopt;
        if (element->id == kInfo)
            return segmentInfo(head, *element);
        // Other elements before Info must lie wholly within the head to be stepped over.
        if (!element->whole)
            return std::nullopt;
        at = element->end;
    }
    return std::nullopt;
}

std::optional<double> seconds(const ReadAt& read, std::uint64_t size) {
    const std::string start = read(0, 8);
    if (start.size() < 8)
        return std::nullopt;
    if (bigEndian(start, 0, 4) == kEbml)
        return matroska(read(0, std::size_t(std::min<std::uint64_t>(size, kMatroskaHead))));
    // For MP4 the first box's type sits at bytes 4 to 7; only these common leading types are
    // accepted.
    const std::string_view type = std::string_view(start).substr(4, 4);
    if (type == "ftyp" || type == "moov" || type == "mdat" || type == "free" || type == "wide" ||
        type == "skip")
        return mp4(read, size);
    return std::nullopt;
}

std::optional<double> ofFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<double> result;
    // Only regular files are read, so st_size is the length that bounds every box.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const ReadAt read = [fd](std::uint64_t offset, std::size_t length) {
            std::string bytes(length, '\0');
            const ssize_t got = ::pread(fd, bytes.data(), length, off_t(offset));
            // A failed read (-1) or a read at end of file gives an empty string, which every
            // caller treats as too short.
            bytes.resize(got > 0 ? std::size_t(got) : 0);
            return bytes;
        };
        result = seconds(read, std::uint64_t(status.st_size));
    }
    ::close(fd);
    return result;
}

} // namespace ContainerDuration
