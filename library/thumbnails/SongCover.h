#pragma once

#include <QByteArray>
#include <QString>

// A song's cover picture as its tags hold it (MP3 ID3 APIC, FLAC PICTURE, M4A covr, Ogg
// METADATA_BLOCK_PICTURE), read in-process with GStreamer's discoverer. GStreamer's demuxers and
// tag readers already parse every one of those formats, including ID3's unsynchronisation and
// Vorbis comments' base64 picture blocks, and the player reads the same tags: parsing them again
// by hand would be more code to get wrong on hostile files. The discoverer stops at the parsers,
// decodes no sound, and gives up after a time limit on a file that stalls it. Blocking; any thread
// (each call makes its own discoverer; GStreamer is started on first use).
namespace SongCover {

// How long one file may take to give up its tags.
inline constexpr int kTimeLimitMs = 5000;

// The encoded picture (JPEG, PNG ...) of the front cover, or of any picture the tags hold when
// none is marked as the front; empty when there is none or the file cannot be read.
QByteArray read(const QString& path);

} // namespace SongCover
