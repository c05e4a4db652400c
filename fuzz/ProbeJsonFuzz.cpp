// Feeds arbitrary bytes to the probe worker's JSON writer as tag keys and values (texts that come
// from inside media files): no crash, no sanitizer report, every string literal stays one literal
// (no raw control byte, no unescaped quote), and dropping invalid UTF-8 twice changes nothing.
#include "converter/ffmpeg/worker/ProbeJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkLiteral(const std::string& literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        std::abort();
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        const auto c = static_cast<unsigned char>(literal[i]);
        if (c < 0x20)
            std::abort();
        if (c == '\\') {
            ++i; // the escaped character
            if (i + 1 >= literal.size())
                std::abort();
        } else if (c == '"') {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
    const std::string_view key = bytes.substr(0, split);
    const std::string_view value = bytes.substr(split);

    checkLiteral(ProbeJson::quoted(value));
    const std::string valid = ProbeJson::validUtf8(value);
    if (ProbeJson::validUtf8(valid) != valid)
        std::abort();

    ProbeJson json;
    json.beginObject("tags");
    json.validatedText(key, value);
    json.text("raw", value);
    json.endObject();
    json.endObject();
    if (json.bytes().empty() || json.bytes().back() != '}')
        std::abort();
    return 0;
}
