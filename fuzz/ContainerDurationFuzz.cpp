// A video file's first bytes as anyone may have written them: reading its length must never crash,
// read outside the file, or give a length that is not a believable number of seconds.
#include "library/thumbnails/ContainerDuration.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ContainerDuration::ReadAt read = [&bytes](std::uint64_t offset, std::size_t length) {
        if (offset >= bytes.size())
            return std::string();
        return bytes.substr(std::size_t(offset), length);
    };
    const std::optional<double> seconds = ContainerDuration::seconds(read, bytes.size());
    if (seconds && (!std::isfinite(*seconds) || *seconds <= 0 || *seconds > 1.0e7))
        std::abort();
    return 0;
}
