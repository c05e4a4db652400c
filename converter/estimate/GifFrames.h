#pragma once

#include <QByteArray>

#include <optional>

// The block structure of a GIF file, read without decoding any picture.
namespace GifFrames {

// The number of bytes from the start of the file to the end of the first picture: the header,
// the colour tables, the extensions before it and its compressed data. A short piece of an
// animated GIF pays this full first picture once; every later picture only stores what changed.
// None when the data is not a GIF or ends inside the first picture.
std::optional<qint64> firstFrameEnd(const QByteArray& gif);

} // namespace GifFrames
