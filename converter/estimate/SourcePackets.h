#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace FFmpeg {
struct Probe;
}

// How many bytes the source's own compressed video spends on a stretch of time. The encoder that
// made the source already spent more on hard stretches and less on calm ones, so these bytes say
// how hard each stretch is to encode without decoding a single frame.
namespace SourcePackets {

// A stretch of the source, seconds from the start of the media.
struct Window {
    double start = 0;
    double length = 0;
};

// False for sources whose packet sizes say nothing about how hard a stretch is: formats that store
// every frame alone or without loss, whose sizes follow the picture's detail rather than its motion.
bool informative(const QString& codecName);

// ffprobe's arguments listing the first video stream's packets (time and size, one per line) in
// the windows only; `startTime` is the media's first timestamp, which the windows are relative to.
QStringList arguments(const QString& input, const QList<Window>& windows, double startTime);

// The bytes of the packets whose time falls inside each window, from the listing that `arguments`
// asked for. None when a window holds no packet or a line does not read.
std::optional<QList<qint64>> bytesInWindows(const QByteArray& listing, const QList<Window>& windows,
                                            double startTime);

// The first video stream's bytes over the whole file, from what the container says without
// reading it: the stream's bit rate, Matroska's byte count statistics, or the file's size less what
// the other streams' bit rates account for. None when none of these is known.
std::optional<qint64> totalVideoBytes(const FFmpeg::Probe& probe, qint64 fileSize);

} // namespace SourcePackets
