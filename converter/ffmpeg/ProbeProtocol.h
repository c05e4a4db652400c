#pragma once

#include <string_view>

// The messages between the application and its probe worker (quorvane-probe-worker). The framing
// is the office worker's (DocumentProtocol: netstrings of a kind and key/value pairs); these are
// the kinds and keys. Plain C++, shared by both sides.
namespace ProbeProtocol {

// worker → client, first of all: the worker runs (its libraries loaded).
inline constexpr std::string_view kReady = "ready";
// client → worker: "id", "path" (absolute).
inline constexpr std::string_view kProbe = "probe";
// worker → client: "id", "json" (ffprobe's JSON for the file).
inline constexpr std::string_view kDescribed = "described";
// worker → client: "id"; FFmpeg could not read the file.
inline constexpr std::string_view kUnreadable = "unreadable";
// worker → client: "id"; the description would not fit in a message (tags of megabytes), so the
// client asks ffprobe instead.
inline constexpr std::string_view kTooLarge = "too-large";
// client → worker: finish now.
inline constexpr std::string_view kQuit = "quit";

} // namespace ProbeProtocol
