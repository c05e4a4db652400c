/*
 * Runs describe requests from any thread against a small pool of worker processes owned by one
 * client thread. A caller's describe posts a Job to that thread and waits on the Job's future;
 * enqueue and pump hand queued jobs to free slots, starting a worker through startWorker when no
 * idle one is running. readAnswers matches each answer to its slot's request id and finishes the
 * job. A worker that ends, hangs past the time limit or sends malformed bytes is discarded, and
 * its job fails. Each slot's idle timer closes a worker left without work; shutDown, also run as a
 * post routine, answers every pending job before the thread stops.
 */
#include "converter/ffmpeg/ProbeWorker.h"

#include "common/Log.h"
#include "common/Paths.h"
#include "converter/ffmpeg/ChildProcess.h"
#include "converter/ffmpeg/ProbeProtocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>
#include <mutex>

namespace {

const QString kWorkerName = QStringLiteral("quorvane-probe-worker");

// Set once by shared() and never deleted; the post routine reads it when the QCoreApplication is
// destroyed.
ProbeWorker* g_client = nullptr;

void shutDownAtExit() {
    if (g_client)
        g_client->shutDown();
}

} // namespace

// Shared between the waiting caller and the client thread, so either side may drop its reference
// first.
struct ProbeWorker::Job {
    QString path;
    std::promise<Answer> promise;
    bool done = false;

    void finish(Answer answer) {
        // Several paths can finish the same job (an answer, the time limit, stopOnThread); only
        // the first counts, since std::promise::set_value throws std::future_error on a second
        // call.
        if (done)
            return;
        done = true;
        promise.set_value(std::move(answer));
    }
};

// One worker process and the request it is answering.
struct ProbeWorker::Slot {
    // Index of this slot in m_slots and in m_pids.
    int number = 0;
    QProcess* process = nullptr;
    DocumentProtocol::Reader reader;
    // The worker said it runs; one that ends before that (a library missing) cannot start.
    bool ready = false;
    // Empty while the slot is idle; pump treats a slot without a job as free.
    std::shared_ptr<Job> job;
    // The id of the request in flight; answers carrying any other id are skipped.
    std::string id;
    QTimer* jobTimer = nullptr;
    QTimer* idleTimer = nullptr;
};

// std::call_once keeps a single instance even when several threads reach this first at the same
// moment.
ProbeWorker& ProbeWorker::shared() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_client = new ProbeWorker();
        qAddPostRoutine(shutDownAtExit);
    });
    return *g_client;
}

ProbeWorker::ProbeWorker()
    : m_slots(new Slot[kWorkers]) {
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("ProbeWorker"));
    for (int i = 0; i < kWorkers; ++i) {
        Slot& slot = m_slots[i];
        slot.number = i;
        // Parented to this object before moveToThread, so the timers move to the client thread
        // along with it.
        slot.jobTimer = new QTimer(this);
        slot.idleTimer = new QTimer(this);
        slot.jobTimer->setSingleShot(true);
        slot.idleTimer->setSingleShot(true);
        // Captures `slot` by reference, which stays valid because m_slots is allocated once and
        // never resized.
        connect(slot.jobTimer, &QTimer::timeout, this, [this, &slot] {
            Log::info(Log::Area::app,
                      QStringLiteral("Converter: the probe worker did not answer in time; stopping it"));
            // The hung worker is killed first, then its request fails as unreadable, and pump
            // hands the next queued job to the slot that is now free.
            discardWorker(slot, false);
            finish(slot, Outcome::unreadable);
            pump();
        });
        connect(slot.idleTimer, &QTimer::timeout, this, [this, &slot] {
            // A request may have arrived just before the timeout fired; in that case the worker
            // stays.
            if (!slot.job)
                discardWorker(slot, true);
        });
    }
    // From here on, queued calls to this object, its timers and its processes run on m_thread.
    moveToThread(m_thread);
    m_thread->start();
}

ProbeWorker::~ProbeWorker() = default;

// The lock is needed because tests set the override from their own thread while the client thread
// reads it.
QString ProbeWorker::program() const {
    {
        QMutexLocker locker(&m_programLock);
        if (!m_programOverride.isEmpty())
            return m_programOverride;
    }
    return Paths::helpers() + QLatin1Char('/') + kWorkerName;
}

void ProbeWorker::setProgramForTesting(const QString& path) {
    QMutexLocker locker(&m_programLock);
    m_programOverride = path;
}

// The value is stored atomically, but the timers are restarted through a queued call because a
// QTimer may only be started from the thread it lives on.
void ProbeWorker::setIdleTimeForTesting(int ms) {
    m_idleOverride.store(ms);
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (int i = 0; i < kWorkers; ++i)
                if (m_slots[i].process && !m_slots[i].job)
                    m_slots[i].idleTimer->start(idleTime());
        },
        Qt::QueuedConnection);
}

// With no override (0) this gives kIdleMs, 30000; with an override of 50 it gives 50.
int ProbeWorker::idleTime() const {
    const int ms = m_idleOverride.load();
    return ms > 0 ? ms : kIdleMs;
}

// m_pids is atomic so this can be read from any thread; 0 marks a slot with no worker.
QList<qint64> ProbeWorker::workerProcessIds() const {
    QList<qint64> ids;
    for (const auto& pid : m_pids)
        if (const qint64 id = pid.load())
            ids.append(id);
    return ids;
}

// Returns the default Answer (unavailable) once shut down. Called on the client thread it would
// deadlock, because the queued enqueue could never run while that thread waits.
ProbeWorker::Answer ProbeWorker::describe(const QString& path) {
    Q_ASSERT(QThread::currentThread() != m_thread);
    if (m_shutDown.load())
        return {};
    auto job = std::make_shared<Job>();
    job->path = path;
    auto future = job->promise.get_future();
    QMetaObject::invokeMethod(
        this, [this, job] { enqueue(job); }, Qt::QueuedConnection);
    // The client answers every job; after a shutdown nothing may be left to answer it.
    while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
        if (m_shutDown.load() && !m_thread->isRunning())
            return {};
    }
    return future.get();
}

void ProbeWorker::enqueue(const std::shared_ptr<Job>& job) {
    // After stopOnThread, a job is answered at once with the default Answer, so its caller falls
    // back to ffprobe.
    if (m_stopped) {
        job->finish({});
        return;
    }
    m_queue.push_back(job);
    pump();
}

// Keeps assigning queued jobs until the queue is empty or every slot is busy. For example, with
// slot 0 busy, slot 1 empty and slot 2 holding an idle worker, slot 2 gets the job and no new
// process starts.
void ProbeWorker::pump() {
    if (m_stopped)
        return;
    // A running idle worker goes before starting another one.
    while (!m_queue.empty()) {
        Slot* free = nullptr;
        for (int i = 0; i < kWorkers && !free; ++i)
            if (!m_slots[i].job && m_slots[i].process)
                free = &m_slots[i];
        for (int i = 0; i < kWorkers && !free; ++i)
            if (!m_slots[i].job)
                free = &m_slots[i];
        if (!free)
            return;
        Slot& slot = *free;
        std::shared_ptr<Job> job = m_queue.front();
        m_queue.pop_front();
        // When the worker cannot start, each job that reaches the slot is answered unavailable in
        // turn.
        if (!slot.process && !startWorker(slot)) {
            job->finish({});
            continue;
        }
        // Stopped so the worker is not closed in the middle of a request.
        slot.idleTimer->stop();
        slot.job = job;
        // Each request gets a fresh number, so an answer with an older id never matches the
        // current job.
        slot.id = std::to_string(m_nextId++);
        DocumentProtocol::Message request{std::string(ProbeProtocol::kProbe), {}};
        // The path goes out in the file system's 8-bit encoding, because the worker hands the
        // bytes straight to FFmpeg as a C string.
        request.set("id", slot.id).set("path", QFile::encodeName(job->path).toStdString());
        const std::string bytes = DocumentProtocol::encode(request);
        slot.process->write(bytes.data(), qint64(bytes.size()));
        // Uses the test override when it is positive, else 120 s.
        const int limit = m_timeLimitOverride.load();
        slot.jobTimer->start(limit > 0 ? limit : kTimeLimitMs);
    }
}

bool ProbeWorker::startWorker(Slot& slot) {
    const QString executable = program();
    // A missing or non-executable helper makes the caller answer unavailable without trying to
    // start anything.
    if (!QFileInfo(executable).isExecutable())
        return false;
    slot.process = new QProcess(this);
    slot.process->setProgram(executable);
    // Setting this environment variable shows the worker's error output, for debugging; otherwise
    // that output is discarded.
    if (qEnvironmentVariableIsSet("QC_PROBE_WORKER_STDERR"))
        slot.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        slot.process->setStandardErrorFile(QProcess::nullDevice());
    // Four workers describing a folder of thousands would otherwise take the window's core away
    // while it lists the rows; idle, the window leaves them the whole machine anyway.
    ChildProcess::dieWithParent(*slot.process, ChildProcess::Priority::background);
    connect(slot.process, &QProcess::readyReadStandardOutput, this, [this, &slot] { readAnswers(slot); });
    connect(slot.process, &QProcess::finished, this, [this, &slot] { workerEnded(slot); });
    // Only a failed start is handled here; a crash or an exit arrives through finished.
    connect(slot.process, &QProcess::errorOccurred, this, [this, &slot](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            workerEnded(slot);
    });
    // Cleared so bytes left over from a previous worker in this slot cannot mix with the new one's
    // messages.
    slot.reader = DocumentProtocol::Reader();
    slot.ready = false;
    slot.process->start(QIODevice::ReadWrite);
    // A start that fails at once has already discarded the worker.
    if (!slot.process)
        return false;
    // Published for workerProcessIds on other threads.
    m_pids[slot.number].store(slot.process->processId());
    return true;
}

void ProbeWorker::readAnswers(Slot& slot) {
    if (!slot.process)
        return;
    const QByteArray bytes = slot.process->readAllStandardOutput();
    // The reader keeps a partial message until the rest of it arrives in a later chunk.
    slot.reader.append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    while (std::optional<DocumentProtocol::Message> answer = slot.reader.next()) {
        // The hello carries no id, so it sets ready and is then skipped by the id check below.
        if (answer->kind == ProbeProtocol::kReady)
            slot.ready = true;
        if (!slot.job || answer->value("id") != slot.id)
            continue;
        // A description fulfils the job; too-large answers unavailable so the caller runs ffprobe;
        // any other answer with a matching id, such as unreadable, fails it.
        if (answer->kind == ProbeProtocol::kDescribed)
            finish(slot, Outcome::described, QByteArray::fromStdString(answer->value("json").value_or("")));
        else if (answer->kind == ProbeProtocol::kTooLarge)
            finish(slot, Outcome::unavailable);
        else
            finish(slot, Outcome::unreadable);
        // The slot is idle again; pump may hand it a new job at once, which stops this timer
        // again.
        slot.idleTimer->start(idleTime());
        pump();
        if (!slot.process)
            return;
    }
    // Anything undecodable kills the worker, because later messages from that stream cannot be
    // trusted to line up.
    if (slot.reader.malformed()) {
        Log::info(Log::Area::app, QStringLiteral("Converter: the probe worker sent garbage; stopping it"));
        discardWorker(slot, false);
        finish(slot, Outcome::unreadable);
        pump();
    }
}

void ProbeWorker::workerEnded(Slot& slot) {
    if (!slot.process)
        return;
    // What it wrote before it ended still counts (its hello, or an answer).
    readAnswers(slot);
    if (!slot.process)
        return;
    // A worker whose hello never arrived counts as not started even when its process ran; its job
    // then answers unavailable, so the caller falls back to ffprobe.
    const bool failedToStart = slot.process->error() == QProcess::FailedToStart || !slot.ready;
    if (failedToStart)
        Log::info(Log::Area::app, QStringLiteral("Converter: the probe worker could not start"));
    else if (slot.job)
        Log::info(Log::Area::app, QStringLiteral("Converter: the probe worker ended while reading a file"));
    discardWorker(slot, false);
    // A worker that never ran leaves the request to ffprobe; one that died on a file fails it.
    finish(slot, failedToStart ? Outcome::unavailable : Outcome::unreadable);
    pump();
}

void ProbeWorker::discardWorker(Slot& slot, bool politely) {
    // Timers and the pid are cleared even when there is no process, so callers can always call
    // this.
    slot.jobTimer->stop();
    slot.idleTimer->stop();
    m_pids[slot.number].store(0);
    if (!slot.process)
        return;
    QProcess* process = slot.process;
    slot.process = nullptr;
    // Disconnected first so this process's finished signal cannot reach workerEnded for a slot
    // that may already hold a new worker.
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    if (politely) {
        // An idle worker leaves when its input closes; give it a moment before the kill.
        process->closeWriteChannel();
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        // The timer has the process as its context, so it is dropped if the process finishes and
        // is deleted first.
        QTimer::singleShot(5000, process, [process] { process->kill(); });
        return;
    }
    // Blocks the client thread for up to 2 s while the killed process is reaped.
    process->kill();
    process->waitForFinished(2000);
    process->deleteLater();
}

void ProbeWorker::finish(Slot& slot, Outcome outcome, QByteArray json) {
    // The time limit is stopped even when there is no job, for instance when the answer already
    // finished it.
    slot.jobTimer->stop();
    if (!slot.job)
        return;
    // The slot is cleared before the promise is set, so it is free again by the time the waiting
    // caller wakes.
    std::shared_ptr<Job> job = std::move(slot.job);
    slot.job.reset();
    slot.id.clear();
    job->finish({outcome, std::move(json)});
}

void ProbeWorker::shutDown() {
    // exchange makes a second call, from any thread, return at once.
    if (m_shutDown.exchange(true))
        return;
    // On the client thread a blocking queued call would wait on itself, so the stop runs directly.
    if (QThread::currentThread() == m_thread) {
        stopOnThread();
        return;
    }
    if (m_thread->isRunning())
        QMetaObject::invokeMethod(
            this, [this] { stopOnThread(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void ProbeWorker::stopOnThread() {
    // Set first so that pump and enqueue refuse new work from now on.
    m_stopped = true;
    for (int i = 0; i < kWorkers; ++i) {
        // Jobs in progress are answered unavailable before their workers are killed; the callers
        // fall back to ffprobe.
        finish(m_slots[i], Outcome::unavailable);
        discardWorker(m_slots[i], false);
    }
    while (!m_queue.empty()) {
        m_queue.front()->finish({});
        m_queue.pop_front();
    }
}
