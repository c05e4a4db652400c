#pragma once

#include <QImage>
#include <QMetaType>

// One decoded video picture from the engine's appsink: 32-bit BGRx pixels (QImage::Format_RGB32
// on this little-endian system) already turned by the file's orientation tag. The image shares
// the decoder's buffer, which stays mapped until the last copy is gone, so a frame is cheap to
// copy and to hand from GStreamer's streaming thread to the main thread. A plain value; any
// thread.
struct MediaVideoFrame {
    QImage image;
    // Presentation time within the item, in seconds; negative when unknown.
    double seconds = -1;
    // Width over height of one pixel (DVDs and camcorders store 16:9 pictures in 720 × 480 pixels
    // of 32:27); 1 for square pixels.
    double pixelAspect = 1;

    bool isNull() const { return image.isNull(); }
    // The size the picture is meant to be seen at: widened (never narrowed, so no detail is
    // lost) by its pixel aspect.
    QSizeF displaySize() const {
        if (pixelAspect >= 1)
            return QSizeF(image.width() * pixelAspect, image.height());
        return QSizeF(image.width(), image.height() / pixelAspect);
    }
};

Q_DECLARE_METATYPE(MediaVideoFrame)
