#include "library/thumbnails/ThumbnailService.h"

#include "media/entries/MediaFile.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

// Answers from nothing yet: videos go to the frame grab, everything else keeps its placeholder.
ThumbnailService& ThumbnailService::shared() {
    static ThumbnailService* service = new ThumbnailService(QCoreApplication::instance());
    return *service;
}

ThumbnailService::ThumbnailService(QObject* parent)
    : QObject(parent) {}

ThumbnailService::~ThumbnailService() = default;

void ThumbnailService::request(const QString& path, QSize, bool, QObject* context,
                               std::function<void(Answer)> done) {
    const bool video = MediaFile::kindByExtension(QUrl::fromLocalFile(path)) == PlayerMediaKind::video;
    QMetaObject::invokeMethod(
        context,
        [done = std::move(done), video] {
            done({video ? Outcome::noAnswer : Outcome::unavailable, {}});
        },
        Qt::QueuedConnection);
}

int ThumbnailService::renderCount() const {
    return 0;
}
