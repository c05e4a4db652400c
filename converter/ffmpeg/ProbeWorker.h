#pragma once

#include "converter/documents/DocumentProtocol.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>

class QProcess;
class QThread;
class QTimer;

// The client of the probe worker (quorvane-probe-worker), which describes media files with
// FFmpeg's libraries and answers with the JSON ffprobe would write. One application-wide instance,
// `shared()`, living on a thread of its own that owns up to `kWorkers` worker processes, one
// request at a time each (as many as the probe pool runs at once). A worker starts with the first
// request that finds no idle one, stays for the next ones, quits after `kIdleMs` without requests
// and dies with the application. Requests from any number of threads queue for a free worker.
//
// A crash or a hang past the time limit fails only the request at hand; the next request starts
// a fresh worker. A worker that is not installed or cannot start answers `unavailable`, and the
// caller runs ffprobe instead.
class ProbeWorker : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        described,  // `json` holds the description
        unreadable, // FFmpeg could not read the file, the worker crashed on it or it took too long
        unavailable // no worker to ask, or a description too large for it to send
    };
    struct Answer {
        Outcome outcome = Outcome::unavailable;
        QByteArray json;
    };

    static ProbeWorker& shared();

    // Blocking; call from any thread except the worker client's own (never the main thread).
    // `path` absolute.
    Answer describe(const QString& path);

    // The worker executable: the helpers folder + "quorvane-probe-worker".
    QString program() const;

    static constexpr int kWorkers = 4;
    static constexpr int kIdleMs = 30 * 1000;
    // A local file describes in well under a second; one on a dead network share never does.
    static constexpr int kTimeLimitMs = 120 * 1000;

    // Stops the workers and the client's thread; later requests answer `unavailable`. Called
    // when the application object goes away. Any thread but the client's.
    void shutDown();

    // For tests: another executable (empty: the installed one), shorter limits, and the running
    // workers' process ids.
    void setProgramForTesting(const QString& program);
    void setTimeLimitForTesting(int ms) { m_timeLimitOverride.store(ms); }
    // A new idle time also applies to the workers idle now.
    void setIdleTimeForTesting(int ms);
    QList<qint64> workerProcessIds() const;

private:
    struct Job;
    struct Slot;

    ProbeWorker();
    ~ProbeWorker() override;
    // Everything below runs on the client's thread.
    void enqueue(const std::shared_ptr<Job>& job);
    void pump();
    bool startWorker(Slot& slot);
    void readAnswers(Slot& slot);
    void workerEnded(Slot& slot);
    void discardWorker(Slot& slot, bool politely);
    void finish(Slot& slot, Outcome outcome, QByteArray json = {});
    int idleTime() const;
    void stopOnThread();

    QThread* m_thread = nullptr;
    std::unique_ptr<Slot[]> m_slots;
    std::deque<std::shared_ptr<Job>> m_queue;
    quint64 m_nextId = 1;
    bool m_stopped = false;
    mutable std::atomic<qint64> m_pids[kWorkers] = {};
    std::atomic<int> m_timeLimitOverride{0};
    std::atomic<int> m_idleOverride{0};
    std::atomic<bool> m_shutDown{false};
    mutable QMutex m_programLock;
    QString m_programOverride;
};
