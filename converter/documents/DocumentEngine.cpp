/*
 * Runs document conversions through one long-lived worker process, exchanging DocumentProtocol
 * messages over its standard input and output. A caller on another thread builds a Job and submits
 * it, then blocks on the job's promise while the engine's own thread queues it. On that thread,
 * pump starts the worker when needed, sends one job at a time and arms that job's time limit.
 * readAnswers matches answers to the current job by id. Timers, worker failures and shutDown
 * settle any other outstanding job. m_state moves from none to starting to ready, and m_current
 * holds the single job in flight.
 */
#include "converter/documents/DocumentEngine.h"

#include "common/Log.h"
#include "common/MediaApp.h"
#include "common/Paths.h"
#include "converter/ffmpeg/ChildProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>
#include <mutex>

namespace {

// Where Debian's LibreOffice keeps the program folder that LibreOfficeKit loads.
const QString kOfficeFolder = QStringLiteral("/usr/lib/libreoffice/program");
// The worker executable's file name, looked up in Paths::helpers().
const QString kWorkerName = QStringLiteral("quorvane-document-worker");
// A first start builds the office's profile, which takes several seconds on a busy machine.
constexpr int kStartLimitMs = 180 * 1000;

// Set once by shared(); shutDownAtExit reaches the engine through it.
DocumentEngine* g_engine = nullptr;

// Registered with qAddPostRoutine, so it runs while QCoreApplication is being destroyed.
void shutDownAtExit() {
    if (g_engine)
        g_engine->shutDown();
}

} // namespace

// One request with its answer slot, shared between the blocked caller and the engine thread.
struct DocumentEngine::Job {
    enum class Kind { convert, family };
    Kind kind = Kind::convert;
    DocumentProtocol::Message message;
    int timeLimitMs = 0;
    std::promise<std::variant<QString, ConvertError>> promise;
    bool done = false;

    // A std::promise throws on a second set_value, so only the first outcome counts and later ones
    // are dropped.
    void finish(std::variant<QString, ConvertError> value) {
        if (done)
            return;
        done = true;
        promise.set_value(std::move(value));
    }
};

DocumentEngine& DocumentEngine::shared() {
    static std::once_flag once;
    // call_once makes the first call from any thread create the engine exactly once. The engine is
    // not deleted here; shutDown stops its thread.
    std::call_once(once, [] {
        g_engine = new DocumentEngine();
        qAddPostRoutine(shutDownAtExit);
    });
    return *g_engine;
}

DocumentEngine::DocumentEngine() {
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("DocumentEngine"));
    // The timers are parented to `this` before moveToThread, so they move to the engine thread
    // with it.
    m_jobTimer = new QTimer(this);
    m_startTimer = new QTimer(this);
    m_idleTimer = new QTimer(this);
    for (QTimer* timer : {m_jobTimer, m_startTimer, m_idleTimer})
        timer->setSingleShot(true);
    connect(m_jobTimer, &QTimer::timeout, this, [this] {
        Log::info(Log::Area::app,
                  QStringLiteral("Converter: the document worker did not answer in time; stopping it"));
        // The hung worker goes first: the caller, woken by the answer, may ask again at once and
        // must find neither the old worker nor its office profile.
        discardWorker(Stop::kill);
        finishCurrent(ConvertError{unreadableMessage()});
        pump();
    });
    connect(m_startTimer, &QTimer::timeout, this, [this] {
        Log::info(Log::Area::app, QStringLiteral("Converter: the document worker did not start in time"));
        discardWorker(Stop::kill);
        // During start-up no job is current, so the error goes to the job at the head of the
        // queue.
        failHead(ConvertError{unreadableMessage()});
        pump();
    });
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        // Checks again when it fires, because work may have arrived or the worker may have gone
        // since the timer was armed.
        if (m_current || !m_queue.empty() || !m_process)
            return;
        Log::info(Log::Area::app, QStringLiteral("Converter: the document worker was idle; stopping it"));
        discardWorker(Stop::politely);
    });
    // From here on, slots, timers and queued calls on this object run on m_thread.
    moveToThread(m_thread);
    m_thread->start();
}

QString DocumentEngine::unreadableMessage() {
    return QStringLiteral(
        "This document couldn't be read. Supported: Word (.docx, .doc), OpenDocument, RTF, HTML, "
        "Markdown and plain text.");
}

QString DocumentEngine::officeMissingMessage() {
    return QStringLiteral("Documents need LibreOffice Writer to convert. Install the package "
                          "\u201Clibreoffice-writer-nogui\u201D (or LibreOffice Writer) and try again.");
}

QString DocumentEngine::workerMissingMessage() {
    return QStringLiteral("The document converter is missing from %1. Reinstall %1.").arg(MediaApp::name());
}

int DocumentEngine::timeLimit(qint64 inputBytes) {
    // The limit is 60 seconds plus 30 seconds per MiB of input, and a negative size counts as 0.
    // For 2 MiB this gives 60000 + 60000 = 120000 ms; for 20 MiB it gives 660000, which is capped
    // at 600000.
    const qint64 limit = 60'000 + std::max<qint64>(0, inputBytes) * 30'000 / (1024 * 1024);
    return int(std::min<qint64>(limit, 600'000));
}

ConvertResult DocumentEngine::convert(const Request& request) {
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::convert;
    job->message.kind = std::string(DocumentProtocol::kConvert);
    job->message.set("input", request.input.toStdString())
        .set("output", request.output.toStdString())
        .set("format", request.format.toStdString())
        .set("folder", request.folder.toStdString());
    // Optional fields are sent only when they are set.
    if (!request.filterOptions.isEmpty())
        job->message.set("filterOptions", request.filterOptions.toStdString());
    if (request.normalize) {
        job->message.set("normalize", "1");
        // Paper size and margin are sent only when both dimensions are positive, each formatted
        // with two decimals.
        if (request.paperWidth > 0 && request.paperHeight > 0) {
            job->message.set("paperWidth", QString::number(request.paperWidth, 'f', 2).toStdString())
                .set("paperHeight", QString::number(request.paperHeight, 'f', 2).toStdString())
                .set("margin", QString::number(request.margin, 'f', 2).toStdString());
        }
    }
    // A positive override replaces the limit computed from the input size.
    const int overrideMs = m_timeLimitOverride.load();
    job->timeLimitMs = overrideMs > 0 ? overrideMs : timeLimit(request.inputSize);
    const auto answer = submit(job);
    // On success the worker's answer is an empty string, which maps to a result with no error.
    if (const auto* error = std::get_if<ConvertError>(&answer))
        return *error;
    return std::nullopt;
}

std::variant<QString, ConvertError> DocumentEngine::sansSerifFamily() {
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::family;
    // A family job carries no message; pump answers it from m_family once the worker has reported
    // ready.
    return submit(job);
}

std::variant<QString, ConvertError> DocumentEngine::submit(const std::shared_ptr<Job>& job) {
    // Calling this on the engine thread would block the very thread that must answer the job.
    Q_ASSERT(QThread::currentThread() != m_thread);
    auto future = job->promise.get_future();
    // After shutDown no job is queued, so the caller fails at once.
    if (m_shutDown.load())
        return ConvertError{unreadableMessage()};
    QMetaObject::invokeMethod(
        this, [this, job] { enqueue(job); }, Qt::QueuedConnection);
    // The engine answers every job; after a shutdown nothing may be left to answer it.
    while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
        if (m_shutDown.load() && !m_thread->isRunning())
            return ConvertError{unreadableMessage()};
    }
    return future.get();
}

void DocumentEngine::enqueue(const std::shared_ptr<Job>& job) {
    // m_stopped is set by stopOnThread; any job arriving after it fails at once.
    if (m_stopped) {
        job->finish(ConvertError{unreadableMessage()});
        return;
    }
    m_queue.push_back(job);
    pump();
}

void DocumentEngine::pump() {
    // Only one job is in flight at a time; settling it calls pump again.
    if (m_current || m_stopped)
        return;
    if (m_queue.empty()) {
        // The idle timer is armed only while a worker exists, with kIdleMs unless a positive
        // override is set.
        if (m_process) {
            const int idle = m_idleOverride.load();
            m_idleTimer->start(idle > 0 ? idle : kIdleMs);
        }
        return;
    }
    m_idleTimer->stop();
    if (m_state == State::none) {
        // Starting is asynchronous: pump runs again when the worker reports ready, or fails the
        // head job if it never does.
        startWorker();
        return;
    }
    if (m_state == State::starting)
        return;
    // Family jobs at the head are answered from m_family without the worker; only head jobs are
    // answered, so queue order is kept.
    while (!m_queue.empty() && m_queue.front()->kind == Job::Kind::family) {
        m_queue.front()->finish(m_family);
        m_queue.pop_front();
    }
    if (m_queue.empty()) {
        // Running pump again arms the idle timer once the queue has emptied.
        pump();
        return;
    }
    m_current = m_queue.front();
    m_queue.pop_front();
    // Each message gets a new increasing id, so an answer for an abandoned earlier job never
    // matches m_current.
    m_current->message.set("id", std::to_string(m_nextId++));
    const std::string bytes = DocumentProtocol::encode(m_current->message);
    m_process->write(bytes.data(), qint64(bytes.size()));
    m_jobTimer->start(m_current->timeLimitMs);
}

void DocumentEngine::startWorker() {
    const QString program = Paths::helpers() + QLatin1Char('/') + kWorkerName;
    if (!QFileInfo(program).isExecutable()) {
        Log::info(Log::Area::app, QStringLiteral("Converter: the document worker is missing"));
        failHead(ConvertError{workerMissingMessage()});
        // Every waiting document would fail the same way.
        while (!m_queue.empty())
            failHead(ConvertError{workerMissingMessage()});
        return;
    }
    // The process is a child of the engine and lives on the engine thread.
    m_process = new QProcess(this);
    m_process->setProgram(program);
    // QC_OFFICE_FOLDER: an office installed elsewhere (and the tests' missing office).
    const QString office = qEnvironmentVariableIsSet("QC_OFFICE_FOLDER")
                               ? qEnvironmentVariable("QC_OFFICE_FOLDER")
                               : kOfficeFolder;
    // QC_OFFICE_PROFILES: where the office keeps its profile (the tests share one across processes).
    const QString profiles = qEnvironmentVariableIsSet("QC_OFFICE_PROFILES")
                                 ? qEnvironmentVariable("QC_OFFICE_PROFILES")
                                 : Paths::applicationCache() + QStringLiteral("/office");
    m_process->setArguments({QStringLiteral("--office"), office, QStringLiteral("--profiles"), profiles});
    // The worker's stderr is forwarded only when the variable is set; otherwise it is discarded.
    if (qEnvironmentVariableIsSet("QC_DOCUMENT_WORKER_STDERR"))
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        m_process->setStandardErrorFile(QProcess::nullDevice());
    ChildProcess::dieWithParent(*m_process, ChildProcess::Priority::normal);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &DocumentEngine::readAnswers);
    connect(m_process, &QProcess::finished, this, &DocumentEngine::workerEnded);
    // A process that fails to start emits no finished signal, so that case is routed to
    // workerEnded here.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            workerEnded();
    });
    // A fresh reader keeps partial bytes from an earlier worker from being prefixed to the new
    // worker's messages.
    m_reader = DocumentProtocol::Reader();
    m_state = State::starting;
    m_startTimer->start(kStartLimitMs);
    m_process->start(QIODevice::ReadWrite);
    // The pid is stored in an atomic so other threads can read it.
    m_workerPid.store(m_process->processId());
}

void DocumentEngine::readAnswers() {
    if (!m_process)
        return;
    const QByteArray bytes = m_process->readAllStandardOutput();
    m_reader.append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    while (auto message = m_reader.next()) {
        // A ready message counts only while starting; a missing "sans" value falls back to "DejaVu
        // Sans".
        if (message->kind == DocumentProtocol::kReady && m_state == State::starting) {
            m_startTimer->stop();
            m_state = State::ready;
            m_family = QString::fromStdString(message->value("sans").value_or("DejaVu Sans"));
            Log::info(Log::Area::app, QStringLiteral("Converter: document worker ready"));
            pump();
        } else if (message->kind == DocumentProtocol::kFailed) {
            // If reason is "missing", the office is absent; any other reason means it could not
            // start, and the job is reported as unreadable.
            const bool missing = message->value("reason") == "missing";
            Log::info(Log::Area::app, missing ? QStringLiteral("Converter: LibreOffice is not installed")
                                              : QStringLiteral("Converter: LibreOffice could not start"));
            discardWorker(Stop::politely);
            const ConvertError error{missing ? officeMissingMessage() : unreadableMessage()};
            failHead(error);
            // Without an office every waiting document fails the same way, so spare the restarts.
            if (missing) {
                while (!m_queue.empty())
                    failHead(error);
            }
            pump();
            return;
        } else if ((message->kind == DocumentProtocol::kOk || message->kind == DocumentProtocol::kError) &&
                   m_current && message->value("id") == m_current->message.value("id")) {
            m_jobTimer->stop();
            if (message->kind == DocumentProtocol::kOk) {
                finishCurrent(std::nullopt);
            } else {
                const QString reason = QString::fromStdString(message->value("reason").value_or(""));
                Log::info(
                    Log::Area::app,
                    QStringLiteral("Converter: the office could not convert a document (%1)").arg(reason));
                // Any reason other than "save" is reported as unreadable. A "save" failure reads
                // "The PDF couldn't be made." for the "pdf" format, and "The document couldn't be
                // saved." otherwise.
                if (reason != QLatin1String("save"))
                    finishCurrent(ConvertError{unreadableMessage()});
                else if (m_current->message.value("format") == "pdf")
                    finishCurrent(ConvertError{QStringLiteral("The PDF couldn't be made.")});
                else
                    finishCurrent(ConvertError{QStringLiteral("The document couldn't be saved.")});
            }
            // The worker quits after this answer; let it end before a fresh one takes the profile.
            if (message->value("restart") == "1") {
                discardWorker(Stop::afterExit);
                pump();
                return;
            }
            pump();
        }
        // A handler above may have discarded the worker; any messages still buffered belong to the
        // worker that is gone.
        if (!m_process)
            return;
    }
    // Checked after draining every complete message: a malformed stream fails the current job and
    // kills the worker.
    if (m_reader.malformed()) {
        Log::info(Log::Area::app, QStringLiteral("Converter: the document worker sent garbage; stopping it"));
        finishCurrent(ConvertError{unreadableMessage()});
        discardWorker(Stop::kill);
        pump();
    }
}

void DocumentEngine::workerEnded() {
    if (!m_process)
        return;
    // Both values are read before discardWorker resets m_state and drops the process.
    const bool starting = m_state == State::starting;
    const bool failedToStart = m_process->error() == QProcess::FailedToStart;
    Log::info(Log::Area::app, QStringLiteral("Converter: the document worker ended unexpectedly"));
    discardWorker(Stop::kill);
    // A running job fails. Otherwise, during start-up, the head job fails, with the missing-worker
    // message when the program could not be started.
    if (m_current)
        finishCurrent(ConvertError{unreadableMessage()});
    else if (starting)
        failHead(ConvertError{failedToStart ? workerMissingMessage() : unreadableMessage()});
    pump();
}

void DocumentEngine::discardWorker(Stop how) {
    // The timers stop and the state resets even when no process exists.
    m_startTimer->stop();
    m_jobTimer->stop();
    m_idleTimer->stop();
    m_state = State::none;
    m_workerPid.store(0);
    if (!m_process)
        return;
    QProcess* process = m_process;
    // Clearing the pointer and disconnecting first keeps the dying process's signals from reaching
    // readAnswers or workerEnded.
    m_process = nullptr;
    process->disconnect(this);
    // afterExit waits up to 10 seconds for the worker's own exit, then falls back to a kill.
    if (how == Stop::afterExit && !process->waitForFinished(10000))
        how = Stop::kill;
    if (process->state() != QProcess::NotRunning && how == Stop::kill) {
        // A hung worker holds the office profile; free it before a fresh worker wants it.
        process->kill();
        process->waitForFinished(2000);
    }
    if (process->state() != QProcess::NotRunning) {
        // A polite quit lets the office close its profile; a hung worker gets killed.
        const std::string quit = DocumentProtocol::encode({std::string(DocumentProtocol::kQuit), {}});
        process->write(quit.data(), qint64(quit.size()));
        process->closeWriteChannel();
        // The wait is 3 seconds during shutdown and 0 otherwise, so the engine thread is not
        // blocked. A worker still running deletes itself when it finishes and is killed after 5
        // seconds.
        if (!process->waitForFinished(m_stopped ? 3000 : 0)) {
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            QTimer::singleShot(5000, process, [process] { process->kill(); });
            return;
        }
    }
    process->deleteLater();
}

void DocumentEngine::finishCurrent(const ConvertResult& result) {
    if (!m_current)
        return;
    m_jobTimer->stop();
    // The job is taken out of m_current before it is settled, so a caller woken by the answer
    // finds no job in flight and can submit again.
    std::shared_ptr<Job> job = std::move(m_current);
    m_current.reset();
    if (result)
        job->finish(*result);
    else
        job->finish(QString());
}

void DocumentEngine::failHead(const ConvertError& error) {
    // Does nothing when the queue is empty.
    if (m_queue.empty())
        return;
    std::shared_ptr<Job> job = m_queue.front();
    m_queue.pop_front();
    job->finish(error);
}

void DocumentEngine::shutDown() {
    // The exchange lets only the first call go on.
    if (m_shutDown.exchange(true))
        return;
    // On the engine thread itself, a blocking queued call would deadlock, so the work is done
    // directly.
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

void DocumentEngine::stopOnThread() {
    // Set first, so enqueue fails new jobs at once and pump does nothing.
    m_stopped = true;
    finishCurrent(ConvertError{unreadableMessage()});
    while (!m_queue.empty())
        failHead(ConvertError{unreadableMessage()});
    if (m_process) {
        // The pointer is kept because discardWorker clears m_process.
        QProcess* process = m_process;
        discardWorker(Stop::politely);
        // discardWorker waited up to three seconds; whatever is left is killed with the thread.
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    }
}
