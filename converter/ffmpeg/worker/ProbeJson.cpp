/*
 * Builds a JSON document as a single string, writing each value as soon as it is given. m_filled
 * is a stack holding one flag per open object or array, telling member whether a comma is needed.
 * The constructor opens the root object, so a caller ends with a matching endObject. quoted and
 * validUtf8 are static and also serve other callers.
 */
#include "converter/ffmpeg/worker/ProbeJson.h"

extern "C" {
#include <libavutil/avstring.h>
}

#include <cstdio>

ProbeJson::ProbeJson() {
    m_out.reserve(4096);
    m_out += '{';
    m_filled.push_back(false);
}

// For example, a fresh writer given text("a","x") and then text("b","y") holds {"a":"x","b":"y".
// After the root has ended, no comma or key is written.
void ProbeJson::member(std::string_view key) {
    if (m_filled.empty())
        return;
    if (m_filled.back())
        m_out += ',';
    m_filled.back() = true;
    if (!key.empty()) {
        m_out += quoted(key);
        m_out += ':';
    }
}

void ProbeJson::beginObject(std::string_view key) {
    member(key);
    m_out += '{';
    m_filled.push_back(false);
}

void ProbeJson::endObject() {
    m_out += '}';
    if (!m_filled.empty())
        m_filled.pop_back();
}

void ProbeJson::beginArray(std::string_view key) {
    member(key);
    m_out += '[';
    m_filled.push_back(false);
}

void ProbeJson::endArray() {
    m_out += ']';
    if (!m_filled.empty())
        m_filled.pop_back();
}

void ProbeJson::text(std::string_view key, std::string_view value) {
    member(key);
    m_out += quoted(value);
}

void ProbeJson::validatedText(std::string_view key, std::string_view value) {
    member(validUtf8(key));
    m_out += quoted(validUtf8(value));
}

void ProbeJson::integer(std::string_view key, std::int64_t value) {
    member(key);
    m_out += std::to_string(value);
}

std::string ProbeJson::quoted(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (const char c : value) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast matters: with a signed char, a byte such as 0xC3 would be negative and
            // would wrongly count as a control character.
            if (static_cast<unsigned char>(c) < 32) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u00%02x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// Copies each sequence that decodes, byte for byte, and drops the rest; "a\xFFb" gives "ab".
std::string ProbeJson::validUtf8(std::string_view value) {
    // ffprobe reads its texts as C strings: nothing past a NUL byte counts.
    const std::string_view text = value.substr(0, value.find('\0'));
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t* end = p + text.size();
    while (p < end) {
        const std::uint8_t* start = p;
        std::int32_t code = 0;
        // No flags, like ffprobe's writer: the strictest reading.
        if (av_utf8_decode(&code, &p, end, 0) >= 0)
            out.append(reinterpret_cast<const char*>(start), std::size_t(p - start));
        // A decode that did not advance still moves one byte forward, so the loop always ends.
        if (p == start)
            ++p;
    }
    return out;
}
