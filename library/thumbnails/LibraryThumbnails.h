#pragma once

#include "library/thumbnails/Thumb.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <QUrl>

#include <deque>
#include <functional>
#include <vector>

class ThumbnailService;

// The pictures on library cards and tiles. A local file's picture comes from the thumbnail
// service (the desktop's thumbnail cache, or a render); a video the service has no answer for
// gets one frame grabbed by `ffmpeg` and kept as a JPEG under ~/.cache/Halcyrin/Thumbnails, so a
// file version is grabbed once. What the service answers is kept there too, as a small JPEG
// read before asking the service again (pictures with transparency excepted). Each file is
// requested at most once per size while the application runs.
//
// Frame grabs run at most one per core; the rest wait, the most recent request first (the tiles
// just scrolled into view). Decoded pictures are kept in memory up to a bound; one pushed out
// comes back from the disk caches, without a new render or grab, the next time a view asks for
// it. Main thread only; answers that arrive after this object is gone are dropped.
class LibraryThumbnails : public QObject {
    Q_OBJECT

public:
    static constexpr QSize smallPoints{320, 200};
    static constexpr QSize largePoints{1280, 720};
    // Device pixels per point: the screens' highest ratio (1 on most desktops, 2 on HiDPI).
    static qreal scale();
    // 600 card pictures on a usual screen, 150 on a HiDPI one: many screens of tiles, and with
    // the program itself still under 300 MiB however many files are shown.
    static constexpr qint64 defaultMemoryLimit = qint64(128) << 20;

    static LibraryThumbnails& shared();
    explicit LibraryThumbnails(ThumbnailService& service, QObject* parent = nullptr);
    ~LibraryThumbnails() override;

    // The small picture (cards, tiles) or the large one (the home page's banner); a null image
    // when there is none yet. A picture pushed out of memory is read back and announced through
    // `changed`.
    QImage image(const QUrl& url);
    QImage large(const QUrl& url);
    // What a picture view for `thumb` shows: the large picture when asked for and present, else
    // the small one; it requests what it needs. Null means the placeholder symbol.
    QImage picture(const Thumb& thumb, bool wantLarge);

    bool requested(const QUrl& url) const { return m_requested.contains(url); }
    bool requestedLarge(const QUrl& url) const { return m_requestedLarge.contains(url); }
    // Make sure a picture will appear; nothing when the URL was requested before.
    void request(const QUrl& url);
    void requestLarge(const QUrl& url);

    // The disk cache of grabbed frames: $XDG_CACHE_HOME/Halcyrin/Thumbnails.
    static QString cacheFolder();
    int runningGrabs() const { return m_running; }
    int waitingGrabs() const { return int(m_waiting.size() + m_probed.size()) + m_probing; }
    qint64 memoryUsed() const { return m_images.totalCost(); }
    void setMemoryLimit(qint64 bytes) { m_images.setMaxCost(bytes); }
    // Whether a file lies in a private folder (nothing about it goes to the shared cache).
    void setPrivacyTest(std::function<bool(const QString& path)> isPrivate) {
        m_isPrivate = std::move(isPrivate);
    }

Q_SIGNALS:
    // A picture for `url` arrived (or came back); every card showing that file redraws.
    void changed(const QUrl& url, bool large);

private:
    struct Origin {
        bool grabbed = false;
        QString file; // the grabbed JPEG
    };
    struct Grab {
        QUrl url;
        int width = 0;
        double at = 0;
        QString file;
        bool large = false;
    };

    void askService(const QUrl& url, bool large);
    void serviceAnswer(const QUrl& url, bool large, const QString& copy);
    // Our JPEG copy of a service answer for `path` at `size`, beside the grabbed frames.
    static QString copyPath(const QString& path, QSize size);
    static void saveCopy(const QImage& image, const QString& file);
    void grabFrame(const QUrl& url, int width, double at, bool large);
    void startWaiting();
    void probe(const Grab& grab);
    void probed(const Grab& grab, double seconds);
    void run(const Grab& grab, double position);
    void finish();
    // Reads a JPEG off the main thread; `done` gets a null image when it cannot be read.
    void load(const QString& file, std::function<void(QImage)> done);
    // The same for the file `where` names, worked out off the main thread too (it stats the
    // source); `done` gets the name with the picture.
    void locate(std::function<QString()> where, std::function<void(const QString&, QImage)> done);
    void deliver(const QUrl& url, bool large, QImage image, const Origin& origin);
    QImage lookup(const QUrl& url, bool large);
    bool isPrivate(const QString& path) const;

    ThumbnailService& m_service;
    QSet<QUrl> m_requested;
    QSet<QUrl> m_requestedLarge;
    QCache<QString, QImage> m_images;
    QHash<QString, Origin> m_origins;
    QSet<QString> m_reloading;
    std::vector<Grab> m_waiting;                  // latest last
    std::deque<std::pair<Grab, double>> m_probed; // with their positions, in probing order
    int m_probing = 0;
    int m_running = 0;
    QThreadPool m_loads;
    std::function<bool(const QString&)> m_isPrivate;
};
