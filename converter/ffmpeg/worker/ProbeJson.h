#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A small JSON writer that spells values the way ffprobe's JSON writer does, so that the probe
// worker's description decodes exactly like ffprobe's own: the same escapes, the same treatment
// of text that is not UTF-8 (tags are dropped of invalid sequences, other texts pass as they
// are). Layout (indentation) is not ffprobe's; only the values are. Plain C++ apart from
// libavutil's UTF-8 reader, so a fuzzer reaches it directly. Not thread-safe; one per answer.
class ProbeJson {
public:
    ProbeJson();

    // A member of the current object (or an element of the current array when `key` is empty).
    void beginObject(std::string_view key = {});
    void endObject();
    void beginArray(std::string_view key);
    void endArray();
    void text(std::string_view key, std::string_view value);
    // A text from outside (tags): invalid UTF-8 sequences are dropped first, as ffprobe does.
    void validatedText(std::string_view key, std::string_view value);
    void integer(std::string_view key, std::int64_t value);

    // The document so far; whole once every object and array is ended.
    const std::string& bytes() const { return m_out; }

    // A JSON string literal of `value`, quotes included: '"', '\\' and the named control
    // characters get their short escapes, other bytes below 0x20 "\u00XX", the rest pass as is.
    static std::string quoted(std::string_view value);
    // `value` without the sequences that are not valid UTF-8 (overlong forms, surrogates, code
    // points past U+10FFFF and U+FFFE/U+FFFF count as invalid, as in ffprobe).
    static std::string validUtf8(std::string_view value);

private:
    void member(std::string_view key);

    std::string m_out;
    // Whether the object or array at each open level has a member yet.
    std::vector<bool> m_filled;
};
