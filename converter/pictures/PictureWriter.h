#pragma once

#include "converter/catalogue/ConvertControl.h"
#include "converter/pictures/Picture.h"

#include <QString>

#include <optional>

// Writing one picture file with libvips: JPEG, PNG, HEIC, TIFF and GIF with vips' own savers;
// BMP and ICO through vips' ImageMagick saver, or Qt's image writers where that saver is missing.
// Free functions, callable from any thread.
namespace PictureWriter {

enum class Format { jpeg, png, heic, tiff, bmp, ico, gif };
// `automatic` picks vips' saver and falls back to Qt for BMP and ICO; `qt` forces that fallback.
enum class Backend { automatic, qt };

// The format a picture target writes: jpeg, png, heic, tiff, bmp, ico; anything else GIF.
Format formatFor(const QString& targetId);
// True when this system has a writer for `format`.
bool canWrite(Format format, Backend backend = Backend::automatic);
// True when `format`'s encoder takes a `width` × `height` picture of `bands` bands of
// `bytesPerSample` bytes. Some refuse larger ones with an error, HEIC's crashes the process.
bool fits(Format format, int width, int height, int bands, int bytesPerSample);
bool fits(Format format, const Picture& picture);
// Writes `picture` to `path` (replacing what is there). `quality` 1-100 is used by JPEG and HEIC.
// False when the picture could not be encoded or written, or when `control` was cancelled (the
// pixels stop coming within a second; an encoder that only starts once it has them all, as HEIC's
// does, finishes its picture first).
bool write(const Picture& picture, const QString& path, Format format, int quality,
           Backend backend = Backend::automatic, const ConvertControlPtr& control = {});

} // namespace PictureWriter
