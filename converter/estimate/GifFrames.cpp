#include "converter/estimate/GifFrames.h"

namespace GifFrames {

namespace {

// Reads the file front to back; every step checks that the bytes it needs are there.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : m_data(data) {}

    bool skip(qint64 count) {
        if (count < 0 || m_data.size() - m_at < count)
            return false;
        m_at += count;
        return true;
    }
    std::optional<quint8> byte() {
        if (m_at >= m_data.size())
            return std::nullopt;
        return quint8(m_data.at(m_at++));
    }
    // A chain of sub-blocks, each led by its length, ended by a zero length.
    bool skipSubBlocks() {
        for (;;) {
            const std::optional<quint8> length = byte();
            if (!length)
                return false;
            if (*length == 0)
                return true;
            if (!skip(*length))
                return false;
        }
    }
    // A colour table of 2^(n+1) RGB entries when the packed field's top bit says there is one.
    bool skipColourTable(quint8 packed) {
        if (!(packed & 0x80))
            return true;
        return skip(3 * (qint64(1) << ((packed & 0x07) + 1)));
    }
    qint64 at() const { return m_at; }

private:
    const QByteArray& m_data;
    qint64 m_at = 0;
};

} // namespace

std::optional<qint64> firstFrameEnd(const QByteArray& gif) {
    if (!gif.startsWith("GIF87a") && !gif.startsWith("GIF89a"))
        return std::nullopt;
    Reader reader(gif);
    // Header, then the logical screen: width, height, packed field, background, aspect.
    if (!reader.skip(6 + 4))
        return std::nullopt;
    const std::optional<quint8> screenPacked = reader.byte();
    if (!screenPacked || !reader.skip(2) || !reader.skipColourTable(*screenPacked))
        return std::nullopt;
    for (;;) {
        const std::optional<quint8> introducer = reader.byte();
        if (!introducer)
            return std::nullopt;
        switch (*introducer) {
        case 0x21: // An extension: its label, then sub-blocks.
            if (!reader.skip(1) || !reader.skipSubBlocks())
                return std::nullopt;
            break;
        case 0x2C: { // A picture: position and size, packed field, colours, code size, data.
            if (!reader.skip(8))
                return std::nullopt;
            const std::optional<quint8> packed = reader.byte();
            if (!packed || !reader.skipColourTable(*packed) || !reader.skip(1) || !reader.skipSubBlocks())
                return std::nullopt;
            return reader.at();
        }
        default: // The trailer before any picture, or something that is not GIF.
            return std::nullopt;
        }
    }
}

} // namespace GifFrames
