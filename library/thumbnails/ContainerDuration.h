#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A video's length read straight from its container's header, without starting `ffprobe`: the
// movie header of MP4 and QuickTime files ("mvhd" in "moov", wherever it sits) and the segment
// information of Matroska and WebM files (Duration × TimecodeScale). Anything else, and any
// header that doesn't read cleanly or gives no length, gives none (the caller then asks ffprobe).
// Pure; any thread.
namespace ContainerDuration {

// Gives up to `length` bytes at `offset` (fewer at the end of the file).
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// The length in seconds of a file of `size` bytes, from whichever of the two forms it is.
std::optional<double> seconds(const ReadAt& read, std::uint64_t size);
// Each form on its own.
std::optional<double> mp4(const ReadAt& read, std::uint64_t size);
std::optional<double> matroska(std::string_view head);

// The file at `path` (a local file name in the system's encoding).
std::optional<double> ofFile(const std::string& path);

} // namespace ContainerDuration
