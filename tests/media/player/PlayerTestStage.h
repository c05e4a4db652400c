#pragma once

#include "media/player/stage/MediaStage.h"

#include <QList>
#include <QPainter>

// A stage that draws every frame into an image of its own (so the work a real stage does per
// frame is done) and remembers what the controller asked of it. Main thread.
class PlayerTestStage : public MediaStage {
public:
    void showVideo() override { ++videoShown; }
    void presentFrame(const MediaVideoFrame& frame) override {
        if (canvas.isNull())
            canvas = QImage(320, 180, QImage::Format_RGB32);
        QPainter painter(&canvas);
        painter.drawImage(canvas.rect(), frame.image);
        frames.append(frame.seconds);
        ++frameCount;
    }
    void showImage(const QImage& image, bool isArtwork) override {
        shown = image;
        artwork = isArtwork;
    }
    void resetZoom(bool) override {}
    void setRotation(int degrees, bool) override { rotation = degrees; }
    void zoomBy(double, std::optional<QPointF>) override {}
    bool pointerOverControls() const override { return false; }

    int videoShown = 0;
    QList<double> frames;
    int frameCount = 0;
    QImage shown;
    QImage canvas;
    bool artwork = false;
    int rotation = 0;
};
