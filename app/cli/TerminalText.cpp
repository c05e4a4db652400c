/*
 * Turns bytes into text that is safe to print. `decode` checks one UTF-8 sequence at a time, and
 * `escaped` walks the bytes with it, writing invalid bytes and control characters as escapes and
 * copying everything else. The QByteArray and QString overloads pass through the view version, the
 * QString one by way of UTF-8. `jsonEscaped` works on QChars of JSON that has already been
 * serialised.
 */
#include "app/cli/TerminalText.h"

namespace {

// The code point of the UTF-8 sequence at `at` and its length, or a length of 0 when the bytes
// there are not valid UTF-8 (overlong forms, surrogates and values beyond U+10FFFF included).
std::pair<char32_t, qsizetype> decode(QByteArrayView bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    // Callers must keep `at` below `bytes.size()`; the lead byte's high bits give the sequence
    // length.
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    qsizetype length = 0;
    char32_t point = 0;
    char32_t least = 0;
    // For example, C3 A9 gives point 0x03 here, then (0x03 << 6) | 0x29 = 0xE9 in the loop.
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        point = lead & 0x1f;
        least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        point = lead & 0x0f;
        least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        point = lead & 0x07;
        least = 0x10000;
    } else {
        // A stray continuation byte (10xxxxxx) or a lead of F8 or above.
        return {0, 0};
    }
    // The sequence runs past the end of the input.
    if (at + length > bytes.size())
        return {0, 0};
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return {0, 0};
        point = (point << 6) | (byte(at + i) & 0x3f);
    }
    // Overlong forms fail the `least` test: C0 80 decodes to 0, which is below 0x80.
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return {0, 0};
    return {point, length};
}

QString hexByte(unsigned value) {
    return QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

namespace TerminalText {

QString escaped(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const auto [point, length] = decode(bytes, at);
        // Only the first bad byte is consumed, so decoding starts again at the next one.
        if (length == 0) {
            text += hexByte(static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        switch (point) {
        case U'\t':
            text += QLatin1String("\\t");
            break;
        case U'\n':
            text += QLatin1String("\\n");
            break;
        case U'\r':
            text += QLatin1String("\\r");
            break;
        case 0x1b:
            text += QLatin1String("\\e");
            break;
        default:
            if (point < 0x20 || point == 0x7f)
                text += hexByte(point);
            else if (point >= 0x80 && point <= 0x9f)
                text += QStringLiteral("\\u{%1}").arg(unsigned(point), 0, 16);
            else
                text += QString::fromUtf8(bytes.data() + at, length);
        }
        at += length;
    }
    return text;
}

QString escaped(const QByteArray& bytes) {
    return escaped(QByteArrayView(bytes));
}

QString escaped(const QString& text) {
    return escaped(QByteArrayView(text.toUtf8()));
}

QString jsonEscaped(const QString& json) {
    QString text;
    text.reserve(json.size());
    for (const QChar c : json) {
        // In compact JSON these characters can only occur inside strings, so escaping every QChar
        // changes string contents only.
        if (c.unicode() >= 0x7f && c.unicode() <= 0x9f)
            text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

} // namespace TerminalText
