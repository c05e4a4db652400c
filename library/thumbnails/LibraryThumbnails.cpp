#include "library/thumbnails/LibraryThumbnails.h"

#include "common/Paths.h"
#include "converter/ffmpeg/FFmpeg.h"
#include "converter/ffmpeg/FFmpegJob.h"
#include "library/marks/MediaMarks.h"
#include "library/thumbnails/ContainerDuration.h"
#include "library/thumbnails/FrameGrab.h"
#include "library/thumbnails/ThumbnailService.h"
#include "media/entries/MediaFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

QString cacheKey(const QUrl& url, bool large) {
    return (large ? QStringLiteral("L ") : QStringLiteral("S ")) + url.toString(QUrl::FullyEncoded);
}

QSize box(bool large) {
    const QSize points = large ? LibraryThumbnails::largePoints : LibraryThumbnails::smallPoints;
    return (QSizeF(points) * LibraryThumbnails::scale()).toSize();
}

bool isVideo(const QUrl& url) {
    return MediaFile::kindByExtension(url) == PlayerMediaKind::video;
}

// Painting wants premultiplied pixels; converting here keeps that work off the paint path.
QImage forPainting(QImage image) {
    if (image.isNull())
        return image;
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

LibraryThumbnails& LibraryThumbnails::shared() {
    static LibraryThumbnails* thumbnails =
        new LibraryThumbnails(ThumbnailService::shared(), QCoreApplication::instance());
    return *thumbnails;
}

LibraryThumbnails::LibraryThumbnails(ThumbnailService& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_images(defaultMemoryLimit) {
    m_loads.setMaxThreadCount(2);
}

LibraryThumbnails::~LibraryThumbnails() {
    m_waiting.clear();
    m_loads.clear();
    m_loads.waitForDone();
}

qreal LibraryThumbnails::scale() {
    // Pictures are asked for at the density they will be drawn at: a fixed double size would make
    // every card's thumbnail four times the pixels a usual screen shows, and read the desktop's
    // largest cached size where a smaller one serves.
    qreal ratio = 1;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : app->screens())
            ratio = std::max(ratio, screen->devicePixelRatio());
    return std::min<qreal>(ratio, 2);
}

QString LibraryThumbnails::cacheFolder() {
    return Paths::thumbnailCache();
}

bool LibraryThumbnails::isPrivate(const QString& path) const {
    return m_isPrivate ? m_isPrivate(path) : MediaMarks::shared().isPrivate(path);
}

QImage LibraryThumbnails::image(const QUrl& url) {
    return lookup(url, false);
}

QImage LibraryThumbnails::large(const QUrl& url) {
    return lookup(url, true);
}

QImage LibraryThumbnails::picture(const Thumb& thumb, bool wantLarge) {
    if (thumb.kind != Thumb::Case::file)
        return {};
    if (wantLarge) {
        requestLarge(thumb.url);
        if (const QImage found = large(thumb.url); !found.isNull())
            return found;
    } else {
        request(thumb.url);
    }
    return image(thumb.url);
}

QImage LibraryThumbnails::lookup(const QUrl& url, bool large) {
    const QString key = cacheKey(url, large);
    if (const QImage* found = m_images.object(key))
        return *found;
    const auto origin = m_origins.constFind(key);
    if (origin == m_origins.constEnd() || m_reloading.contains(key))
        return {};
    // Pushed out of memory: read it back from where it came from, never rendering or grabbing anew.
    m_reloading.insert(key);
    const auto back = [this, url, large, key, from = *origin](QImage image) {
        m_reloading.remove(key);
        if (!image.isNull())
            deliver(url, large, std::move(image), from);
    };
    if (origin->grabbed) {
        load(origin->file, back);
    } else {
        m_service.request(url.toLocalFile(), box(large), !isPrivate(url.toLocalFile()), this,
                          [back](ThumbnailService::Answer answer) {
                              back(answer.outcome == ThumbnailService::Outcome::picture ? answer.image
                                                                                        : QImage());
                          });
    }
    return {};
}

void LibraryThumbnails::request(const QUrl& url) {
    if (m_requested.contains(url))
        return;
    m_requested.insert(url);
    if (url.isLocalFile())
        askService(url, false);
}

void LibraryThumbnails::requestLarge(const QUrl& url) {
    if (m_requestedLarge.contains(url))
        return;
    m_requestedLarge.insert(url);
    if (!url.isLocalFile())
        return;
    // The service's video thumbnails are small; the banner wants a real frame.
    if (isVideo(url))
        grabFrame(url, FrameGrab::largeWidth, FrameGrab::largeAt, true);
    else
        askService(url, true);
}

void LibraryThumbnails::askService(const QUrl& url, bool large) {
    const QString path = url.toLocalFile();
    if (isVideo(url)) {
        serviceAnswer(url, large, {});
        return;
    }
    // Our own small copy of what the service answered last time reads far faster than the shared
    // cache's PNGs; without one the service answers (from the shared cache, or by drawing).
    const QSize size = box(large);
    // The copy's name needs the file's modification time: found off the main thread too.
    locate([path, size] { return copyPath(path, size); },
           [this, url, large](const QString& copy, QImage image) {
               if (!image.isNull())
                   deliver(url, large, std::move(image), {true, copy});
               else
                   serviceAnswer(url, large, copy);
           });
}

void LibraryThumbnails::serviceAnswer(const QUrl& url, bool large, const QString& copy) {
    const QString path = url.toLocalFile();
    m_service.request(
        path, box(large), !isPrivate(path), this, [this, url, large, copy](ThumbnailService::Answer answer) {
            if (answer.outcome == ThumbnailService::Outcome::picture && !answer.image.isNull()) {
                QImage image = forPainting(std::move(answer.image));
                // Pictures with transparency keep coming from the service: a JPEG would lose it.
                Origin origin;
                if (!copy.isEmpty() && !image.hasAlphaChannel()) {
                    saveCopy(image, copy);
                    origin = {true, copy};
                }
                deliver(url, large, std::move(image), origin);
                return;
            }
            if (!large && isVideo(url))
                grabFrame(url, FrameGrab::smallWidth, FrameGrab::smallAt, false);
        });
}

QString LibraryThumbnails::copyPath(const QString& path, QSize size) {
    QString name = FrameGrab::cacheName(path, FrameGrab::modificationTime(path), 0);
    name.chop(4);
    return cacheFolder() + QLatin1Char('/') + name +
           QStringLiteral("-%1x%2.jpg").arg(size.width()).arg(size.height());
}

void LibraryThumbnails::saveCopy(const QImage& image, const QString& file) {
    // Not on the loads' pool, which drops what waits when this object goes: a copy is finished.
    QThreadPool::globalInstance()->start([image, file] {
        QDir().mkpath(QFileInfo(file).absolutePath());
        // Written aside and renamed, so a reader never meets half a file.
        const QString part = file + QStringLiteral(".part");
        if (!image.save(part, "jpg", 90) ||
            std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0)
            QFile::remove(part);
    });
}

void LibraryThumbnails::grabFrame(const QUrl& url, int width, double at, bool large) {
    if (!FFmpeg::available())
        return;
    const QString path = url.toLocalFile();
    const auto where = [path, width] {
        const QString folder = cacheFolder();
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') +
               FrameGrab::cacheName(path, FrameGrab::modificationTime(path), width);
    };
    locate(where, [this, url, width, at, large](const QString& file, QImage image) {
        if (!image.isNull()) {
            deliver(url, large, std::move(image), {true, file});
            return;
        }
        // A cache file that does not read as a picture is grabbed again over it.
        m_waiting.push_back({url, width, at, file, large});
        startWaiting();
    });
}

void LibraryThumbnails::startWaiting() {
    const int limit = std::max(1, QThread::idealThreadCount());
    // Probed grabs start first; then the next probes, latest request first, stay one step ahead of
    // the grabs, so a process start is never waited for in line.
    while (m_running < limit && !m_probed.empty()) {
        const auto [grab, position] = m_probed.front();
        m_probed.pop_front();
        run(grab, position);
    }
    while (m_probing + int(m_probed.size()) < limit && !m_waiting.empty()) {
        const Grab grab = m_waiting.back();
        m_waiting.pop_back();
        probe(grab);
    }
}

void LibraryThumbnails::probe(const Grab& grab) {
    ++m_probing;
    // The container's own header first: a process start saved per video. ffprobe for the rest.
    QPointer<LibraryThumbnails> self(this);
    m_loads.start([self, grab] {
        const std::optional<double> seconds =
            ContainerDuration::ofFile(QFile::encodeName(grab.url.toLocalFile()).toStdString());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, grab, seconds] {
                if (!self)
                    return;
                if (seconds) {
                    self->probed(grab, *seconds);
                    return;
                }
                FFmpeg::probe(grab.url.toLocalFile(), self, [self, grab](std::optional<FFmpeg::Probe> probe) {
                    if (self)
                        self->probed(grab, probe ? probe->duration() : 0);
                });
            },
            Qt::QueuedConnection);
    });
}

void LibraryThumbnails::probed(const Grab& grab, double seconds) {
    --m_probing;
    m_probed.push_back({grab, FrameGrab::position(seconds, grab.at)});
    startWaiting();
}

void LibraryThumbnails::run(const Grab& grab, double position) {
    ++m_running;
    // The job is deleted after its one completion, which names it through this slot.
    auto slot = std::make_shared<QPointer<FFmpeg::Job>>();
    auto* job = new FFmpeg::Job(
        FrameGrab::arguments(position, grab.url.toLocalFile(), grab.width, grab.file), 0, 0, [](double) {},
        [this, grab, slot](std::optional<QString> failure) {
            if (*slot)
                (*slot)->deleteLater();
            finish();
            if (failure)
                return;
            load(grab.file, [this, grab](QImage image) {
                if (!image.isNull())
                    deliver(grab.url, grab.large, std::move(image), {true, grab.file});
            });
        },
        this);
    *slot = job;
    // The grabs yield to the window: scrolling stays smooth while the pictures are made.
    job->runInBackground();
    if (job->start()) {
        delete job;
        finish();
    }
}

void LibraryThumbnails::finish() {
    --m_running;
    startWaiting();
}

void LibraryThumbnails::load(const QString& file, std::function<void(QImage)> done) {
    locate([file] { return file; },
           [done = std::move(done)](const QString&, QImage image) { done(std::move(image)); });
}

void LibraryThumbnails::locate(std::function<QString()> where,
                               std::function<void(const QString&, QImage)> done) {
    QPointer<LibraryThumbnails> self(this);
    m_loads.start([self, where = std::move(where), done = std::move(done)]() mutable {
        const QString file = where();
        QImageReader reader(file);
        QImage image = forPainting(reader.read());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done = std::move(done), file, image = std::move(image)]() mutable {
                if (self)
                    done(file, std::move(image));
            },
            Qt::QueuedConnection);
    });
}

void LibraryThumbnails::deliver(const QUrl& url, bool large, QImage image, const Origin& origin) {
    const QString key = cacheKey(url, large);
    const qint64 cost = image.sizeInBytes();
    m_origins.insert(key, origin);
    m_images.insert(key, new QImage(std::move(image)), cost);
    Q_EMIT changed(url, large);
}
