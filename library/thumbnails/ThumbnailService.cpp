#include "library/thumbnails/ThumbnailService.h"

#include "library/thumbnails/FreedesktopThumbnails.h"
#include "library/thumbnails/SongCover.h"
#include "library/thumbnails/ThumbnailCache.h"
#include "library/thumbnails/ThumbnailRenderer.h"
#include "media/entries/MediaFile.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>

#include <algorithm>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using FreedesktopThumbnails::Bucket;

struct ThumbnailService::Job {
    QString key;
    QString path;
    QSize box;
    bool writeShared = false;
    // Main thread only.
    QList<Waiter> waiters;
};

namespace {

QString keyOf(const QString& path, QSize box, bool writeShared) {
    return QStringLiteral("%1x%2:%3:").arg(box.width()).arg(box.height()).arg(writeShared ? 1 : 0) + path;
}

// Counts a job as running for as long as it lives, keeping the highest count seen.
class RunningJob {
public:
    RunningJob(std::atomic<int>& running, std::atomic<int>& peak)
        : m_running(running) {
        const int now = ++m_running;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    ~RunningJob() { --m_running; }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

private:
    std::atomic<int>& m_running;
};

} // namespace

// Linux gives each thread its own nice value: the renders yield to the window (scrolling stays
// smooth while pictures are made), and the writer to the renders.
static void lowerPriority(int nice) {
    static thread_local int lowered = 0;
    if (lowered == nice)
        return;
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), nice);
    lowered = nice;
}

ThumbnailService& ThumbnailService::shared() {
    static QPointer<ThumbnailService> service;
    if (!service)
        service = new ThumbnailService(QCoreApplication::instance());
    return *service;
}

ThumbnailService::ThumbnailService(QObject* parent)
    : QObject(parent) {
    m_pool.setMaxThreadCount(QThread::idealThreadCount());
    // Renders are short; threads that waited this long for work have no more coming soon.
    m_pool.setExpiryTimeout(10000);
    m_writer.setMaxThreadCount(1);
    m_writer.setExpiryTimeout(10000);
}

ThumbnailService::~ThumbnailService() {
    {
        QMutexLocker locker(&m_lock);
        m_waiting.clear();
    }
    // Runnables still queued in the pool find no job and return at once. Answers of running jobs
    // are posted to this object and dropped with it.
    m_pool.waitForDone();
    m_writer.waitForDone();
}

void ThumbnailService::waitForWrites() {
    m_writer.waitForDone();
}

void ThumbnailService::request(const QString& path, QSize box, bool writeShared, QObject* context,
                               std::function<void(Answer)> done) {
    Q_ASSERT(QThread::currentThread() == thread());
    Waiter waiter{context ? context : this, std::move(done)};
    const QString key = keyOf(path, box, writeShared);
    if (const auto found = m_jobs.constFind(key); found != m_jobs.cend()) {
        (*found)->waiters.append(std::move(waiter));
        return;
    }
    auto job = std::make_shared<Job>();
    job->key = key;
    job->path = path;
    job->box = box;
    job->writeShared = writeShared;
    job->waiters.append(std::move(waiter));
    m_jobs.insert(key, job);
    {
        QMutexLocker locker(&m_lock);
        m_waiting.push_back(job);
    }
    // One runnable per job; each takes whichever job is newest when a thread frees up.
    m_pool.start([this] {
        lowerPriority(5);
        runNext();
    });
}

int ThumbnailService::renderCount() const {
    return m_renders.load();
}

int ThumbnailService::peakConcurrency() const {
    return m_peak.load();
}

void ThumbnailService::setMaxThreadsForTesting(int threads) {
    m_pool.setMaxThreadCount(std::max(1, threads));
}

void ThumbnailService::setJobStartHookForTesting(std::function<void(const QString&)> hook) {
    m_jobStartHook = std::move(hook);
}

void ThumbnailService::runNext() {
    std::shared_ptr<Job> job;
    {
        QMutexLocker locker(&m_lock);
        if (m_waiting.empty())
            return;
        job = std::move(m_waiting.back());
        m_waiting.pop_back();
    }
    Answer answer;
    {
        const RunningJob running(m_running, m_peak);
        if (m_jobStartHook)
            m_jobStartHook(job->path);
        answer = work(*job);
    }
    // The job goes with the answer: its waiters are the main thread's to release.
    QMetaObject::invokeMethod(
        this, [this, job = std::move(job), answer] { deliver(job, answer); }, Qt::QueuedConnection);
}

ThumbnailService::Answer ThumbnailService::work(const Job& job) {
    Answer answer;
    const std::optional<ThumbnailCache::FileState> file = ThumbnailCache::stat(job.path);
    if (!file || job.box.isEmpty())
        return answer;

    const QImage cached = ThumbnailCache::find(*file, job.box);
    if (!cached.isNull()) {
        answer.image = ThumbnailRenderer::fitted(cached, job.box);
        answer.outcome = answer.image.isNull() ? Outcome::unavailable : Outcome::picture;
        return answer;
    }

    {
        QMutexLocker locker(&m_lock);
        const auto known = m_unrenderable.constFind(file->path);
        if (known != m_unrenderable.cend() && *known == std::pair(file->mtime, file->size))
            return answer;
    }
    if (ThumbnailCache::failed(*file))
        return answer;

    // Videos are decided by their extension, without the content-type lookup: they are never
    // rendered here, and a warm cache answers them fastest this way.
    if (MediaFile::kindByExtension(QUrl::fromLocalFile(file->path)) == PlayerMediaKind::video) {
        answer.outcome = Outcome::noAnswer;
        return answer;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file->path);
    const bool pdf = type.inherits(QStringLiteral("application/pdf"));
    const std::optional<PlayerMediaKind> kind =
        pdf ? std::nullopt : MediaFile::kind(QUrl::fromLocalFile(file->path));
    if (kind == PlayerMediaKind::video) {
        answer.outcome = Outcome::noAnswer;
        return answer;
    }

    // The bucket that covers the box is rendered and written; a box beyond the largest bucket is
    // rendered at its own size, and the largest bucket gets a copy.
    const std::optional<Bucket> bucket = FreedesktopThumbnails::bucketFor(job.box);
    const int side = bucket ? FreedesktopThumbnails::side(*bucket) : 0;
    const QSize renderBox = bucket ? QSize(side, side) : job.box;
    QImage rendered;
    if (pdf || kind) {
        ++m_renders;
        if (pdf)
            rendered = ThumbnailRenderer::pdfPage(file->path, renderBox);
        else if (kind == PlayerMediaKind::image)
            rendered = ThumbnailRenderer::picture(file->path, renderBox);
        else
            rendered = ThumbnailRenderer::pictureData(SongCover::read(file->path), renderBox);
    }

    // A file inside the cache itself (someone browsing it) would only fill it with thumbnails of
    // thumbnails.
    const bool share =
        job.writeShared && !file->path.startsWith(FreedesktopThumbnails::root() + QLatin1Char('/'));
    if (rendered.isNull()) {
        {
            QMutexLocker locker(&m_lock);
            m_unrenderable.insert(file->path, {file->mtime, file->size});
        }
        if (share)
            m_writer.start([state = *file] { ThumbnailCache::writeFailure(state); });
        return answer;
    }

    if (share) {
        // Written after the answer, by a thread of lower priority: the pictures people wait for
        // come first, the cache for later visits after. Each waiting write holds its picture, so
        // when the writer falls behind (thousands of files at once) the render thread waits for
        // it rather than letting the pictures pile up in memory.
        {
            QMutexLocker locker(&m_writeLock);
            while (m_pendingWrites >= kMaxPendingWrites)
                m_writeRoom.wait(&m_writeLock);
            ++m_pendingWrites;
        }
        m_writer.start([this, state = *file, bucket, rendered, mime = type.name()] {
            lowerPriority(10);
            const auto done = qScopeGuard([this] {
                QMutexLocker locker(&m_writeLock);
                --m_pendingWrites;
                m_writeRoom.wakeAll();
            });
            const Bucket written = bucket.value_or(Bucket::xxLarge);
            ThumbnailCache::write(state, written, rendered, mime);
            // GLib's file-info lookup up to 2.74 as released, and the file managers using it, look
            // in large/ and normal/ only.
            if (FreedesktopThumbnails::side(written) > FreedesktopThumbnails::side(Bucket::large) &&
                !ThumbnailCache::hasValid(state, Bucket::large))
                ThumbnailCache::write(state, Bucket::large, rendered, mime);
        });
    }
    answer.image = ThumbnailRenderer::fitted(rendered, job.box);
    answer.outcome = answer.image.isNull() ? Outcome::unavailable : Outcome::picture;
    return answer;
}

void ThumbnailService::deliver(const std::shared_ptr<Job>& job, const Answer& answer) {
    // Requests that joined the job up to now share its answer; later ones start a new job.
    if (m_jobs.value(job->key) == job)
        m_jobs.remove(job->key);
    for (const Waiter& waiter : std::as_const(job->waiters)) {
        QObject* context = waiter.context.data();
        if (!context)
            continue;
        if (context->thread() == QThread::currentThread()) {
            waiter.done(answer);
        } else {
            QMetaObject::invokeMethod(
                context, [done = waiter.done, answer] { done(answer); }, Qt::QueuedConnection);
        }
    }
}
