#include "network/reach/ReachabilityProbe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace ReachabilityProbe {

namespace {

qint64 now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QThreadPool& pool() {
    static QThreadPool* threads = [] {
        auto* created = new QThreadPool;
        created->setObjectName(QStringLiteral("Halcyrin.reachable"));
        created->setMaxThreadCount(8);
        return created;
    }();
    return *threads;
}

// The one-shot finisher: the first answer wins, the later ones do nothing.
struct Finisher {
    QPointer<QObject> context;
    std::function<void(bool)> done;
    std::atomic<bool> finished = false;

    // Called from the worker or from the timer. The answer is posted to the application object,
    // which outlives every caller, and only there is the caller's context checked: the worker must
    // not post to a context the main thread may be deleting at that moment.
    void finish(bool reachable) {
        if (finished.exchange(true))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context = context, done = std::move(done), reachable] {
                if (context)
                    done(reachable);
            },
            Qt::QueuedConnection);
    }
};

enum class Outcome { reachable, unreachable, timedOut };

Outcome tryAddress(const addrinfo* address, qint64 deadlineMs, const std::function<bool()>& abandoned) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (fd < 0)
        return Outcome::unreachable;
    Outcome outcome = Outcome::unreachable;
    if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
        outcome = Outcome::reachable;
    } else if (errno == ECONNREFUSED) {
        outcome = Outcome::reachable;
    } else if (errno == EINPROGRESS) {
        outcome = Outcome::timedOut;
        // Short slices so an abandoned probe (its timer won) lets its thread go soon.
        while (!abandoned()) {
            const qint64 left = deadlineMs - now();
            if (left <= 0)
                break;
            pollfd waiting{fd, POLLOUT, 0};
            const int ready = ::poll(&waiting, 1, int(std::min<qint64>(left, 100)));
            if (ready < 0 && errno != EINTR) {
                outcome = Outcome::unreachable;
                break;
            }
            if (ready <= 0)
                continue;
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            outcome = (error == 0 || error == ECONNREFUSED) ? Outcome::reachable : Outcome::unreachable;
            break;
        }
    }
    ::close(fd);
    return outcome;
}

} // namespace

bool probe(const QString& host, int port, qint64 deadlineMs, const std::function<bool()>& abandoned) {
    if (port < 1 || port > 65535 || host.isEmpty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    // An IPv6 literal may come in brackets, as it does in addresses.
    QString name = host;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (::getaddrinfo(name.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &addresses) !=
        0)
        return false;
    bool reachable = false;
    for (const addrinfo* address = addresses; address && !reachable && !abandoned();
         address = address->ai_next) {
        const Outcome outcome = tryAddress(address, deadlineMs, abandoned);
        reachable = outcome == Outcome::reachable;
        if (outcome == Outcome::timedOut)
            break;
    }
    ::freeaddrinfo(addresses);
    return reachable;
}

void reachable(const QString& host, int port, QObject* context, std::function<void(bool)> done,
               double timeoutSeconds) {
    auto finisher = std::make_shared<Finisher>();
    finisher->context = context;
    finisher->done = std::move(done);
    const int clamped = std::clamp(port, 0, 65535);
    if (clamped == 0)
        return finisher->finish(false);
    const qint64 timeoutMs = qint64(std::max(0.0, timeoutSeconds) * 1000);
    const qint64 deadline = now() + timeoutMs;
    // The timer answers even when the worker is stuck in name resolution or waits for a thread.
    // Precise: a coarse timer may fire up to 5 % early, cutting a slow server's six seconds short.
    QTimer::singleShot(std::chrono::milliseconds(timeoutMs), Qt::PreciseTimer, context,
                       [finisher] { finisher->finish(false); });
    pool().start([finisher, host, clamped, deadline] {
        const bool result = probe(host, clamped, deadline, [&] { return finisher->finished.load(); });
        finisher->finish(result);
    });
}

} // namespace ReachabilityProbe
