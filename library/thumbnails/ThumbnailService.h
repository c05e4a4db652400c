#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

// The desktop's thumbnail service for the library's cards and tiles. Answers off the main thread.
class ThumbnailService : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        picture,     // `image` holds the thumbnail
        unavailable, // nothing can be rendered for this file
        noAnswer,    // a video with no cached thumbnail: the caller may grab a frame
    };
    struct Answer {
        Outcome outcome = Outcome::unavailable;
        QImage image;
    };
    static ThumbnailService& shared();
    explicit ThumbnailService(QObject* parent = nullptr);
    ~ThumbnailService() override;
    // A picture of the local file `path` that fits in `box` device pixels. `done` runs later on
    // `context`'s thread, never after `context` is destroyed. Main thread.
    void request(const QString& path, QSize box, bool writeShared, QObject* context,
                 std::function<void(Answer)> done);
    int renderCount() const;
};
