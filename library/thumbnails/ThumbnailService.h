#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The desktop's thumbnail service for the media library's cards and tiles: a small picture of a
// local file, answered off the main thread.
//
// The shared freedesktop cache ($XDG_CACHE_HOME/thumbnails) is asked first, so a thumbnail a file
// manager already made is shown with no work of ours. Otherwise pictures (libvips), a PDF's first
// page (Poppler) and a song's embedded cover (GStreamer's tag readers) are rendered in-process and
// written back for every program to use, also as a `large` entry: the largest size that GLib's
// file-info lookup reads up to 2.74 as released (Debian 12 patched its 2.74 to read the larger
// folders too) and the file managers built on it. A file that cannot be rendered gets a fail
// entry and is not tried again while it is unchanged. Videos are never rendered here: without a
// cached entry they answer `noAnswer` and the caller grabs a frame.
//
// Threads: request() and the answers belong to the main thread. Cache reads and renders run on a
// pool of this object's own, at most QThread::idealThreadCount() at once, the most recent request
// first (the tiles just scrolled into view). Identical requests waiting or running share one job.
// The service owns its pool and its jobs; callers own their contexts, and an answer whose context
// is gone is dropped.
class ThumbnailService : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        // `image` holds the thumbnail.
        picture,
        // Nothing can be rendered for this file (kept: not tried again while unchanged).
        unavailable,
        // A video (or other kind we do not render) with no cached thumbnail: the caller may grab a
        // frame.
        noAnswer,
    };
    struct Answer {
        Outcome outcome = Outcome::unavailable;
        // At most the box asked for, never larger than the source; Format_RGB32, or
        // Format_ARGB32_Premultiplied when it has transparency.
        QImage image;
    };

    // The application's service, made on first use and parented to the application. Main thread.
    static ThumbnailService& shared();

    explicit ThumbnailService(QObject* parent = nullptr);
    // Drops waiting work, waits for running work; no answer is delivered afterwards.
    ~ThumbnailService() override;

    // A picture of the local file `path` that fits in `box` device pixels (never enlarged beyond
    // the source). `writeShared` false (files in a private folder): nothing about the file is
    // written to the shared freedesktop cache (no thumbnail, no fail entry). `done` runs later on
    // `context`'s thread (the main thread), never after `context` is destroyed, never before
    // request() returns. Main thread.
    void request(const QString& path, QSize box, bool writeShared, QObject* context,
                 std::function<void(Answer)> done);

    // How many in-process renders ran (tests and benchmarks prove a cache hit renders nothing).
    // Any thread.
    int renderCount() const;
    // Waits until what was rendered so far is written to the shared cache (tests, benchmarks).
    void waitForWrites();
    // The most jobs (cache reads and renders) that ever ran at once: tests check the pool's limit
    // with it. Any thread.
    int peakConcurrency() const;

    // Tests only, before the first request: at most `threads` jobs at once (by default
    // QThread::idealThreadCount()), and `hook` run on the pool thread as each job starts, with its
    // path, before any file is read (a test may block in it to hold the pool).
    void setMaxThreadsForTesting(int threads);
    void setJobStartHookForTesting(std::function<void(const QString&)> hook);

private:
    struct Job;
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(Answer)> done;
    };

    // On a pool thread: takes the most recent waiting job, if any, and runs it.
    void runNext();
    Answer work(const Job& job);
    // Main thread: hands the answer to every waiter of the job.
    void deliver(const std::shared_ptr<Job>& job, const Answer& answer);

    // Main thread only: jobs waiting or running, by what they were asked for, with their waiters.
    QHash<QString, std::shared_ptr<Job>> m_jobs;

    QMutex m_lock;
    // Guarded by m_lock: jobs not started yet, oldest first (taken from the back).
    std::vector<std::shared_ptr<Job>> m_waiting;
    // Guarded by m_lock: files found unrenderable, by path, with the state they had then; this
    // covers files whose failure may not be written to the shared cache.
    QHash<QString, std::pair<qint64, qint64>> m_unrenderable;

    // Set before the first request; read by pool threads.
    std::function<void(const QString&)> m_jobStartHook;
    std::atomic<int> m_renders{0};
    std::atomic<int> m_running{0};
    std::atomic<int> m_peak{0};
    // Writes waiting for the writer, each holding its picture; renders wait above the bound.
    static constexpr int kMaxPendingWrites = 16;
    QMutex m_writeLock;
    QWaitCondition m_writeRoom;
    int m_pendingWrites = 0;

    // Last members: destroyed (after waitForDone in the destructor) before the state they use.
    QThreadPool m_pool;
    // Writes to the shared cache, one at a time, after the answers they come from.
    QThreadPool m_writer;
};
