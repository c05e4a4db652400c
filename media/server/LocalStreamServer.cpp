#include "media/server/LocalStreamServer.h"

#include "common/Paths.h"
#include "media/server/StreamConnection.h"
#include "media/server/StreamRequest.h"
#include "media/server/StreamResponse.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The epoll timeout and the interval between idle sweeps: even with no traffic the loop wakes this
// often.
constexpr int kSweepMs = 250;

// The answer to one request: the head to send and, for a GET of a file, what to send of it.
struct Reply {
    std::string head;
    // The descriptor to send from, or -1 when the head goes alone (HEAD, empty file, error);
    // answer() does not close a descriptor it puts here.
    int file = -1;
    // Where sending starts in the file and how many bytes go; the length is also the one given to
    // the head.
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Returns nullopt when the connection should close unanswered. It returns a 404 head for anything
// missing, outside the root or not a regular file, and otherwise a head for the whole file or the
// range asked.
std::optional<Reply> answer(const std::string& bytes, const std::string& secret, const std::string& root) {
    const StreamRequest::Parsed parsed = StreamRequest::parse(bytes, secret);
    if (const auto* refusal = std::get_if<StreamRequest::Refusal>(&parsed)) {
        switch (*refusal) {
        case StreamRequest::Refusal::close:
            return std::nullopt;
        case StreamRequest::Refusal::methodNotAllowed:
            return Reply{StreamResponse::error(405)};
        case StreamRequest::Refusal::notFound:
            return Reply{StreamResponse::error(404)};
        }
    }
    const auto& request = std::get<StreamRequest::Request>(parsed);
    std::string path = root;
    for (const std::string& component : request.components)
        path += "/" + component;

    // Links are resolved first and the result must still lie below the root, so a link in the
    // cache cannot lead out of it.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return Reply{StreamResponse::error(404)};
    const std::string real = resolved;
    // Example with root "/c": "/c" itself fails on length, "/cx/a" fails the "/c/" prefix, and
    // "/c/a" passes.
    if (real.size() <= root.size() + 1 || real.compare(0, root.size() + 1, root + "/") != 0)
        return Reply{StreamResponse::error(404)};
    // The resolved path holds no links; O_NOFOLLOW keeps a link swapped in since then out.
    const int file = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file < 0)
        return Reply{StreamResponse::error(404)};
    struct stat info {};
    // fstat checks the descriptor actually opened rather than the path again, so directories,
    // devices and sockets are refused.
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(file);
        return Reply{StreamResponse::error(404)};
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    const std::string type = StreamResponse::contentType(real.substr(real.rfind('/') + 1));
    Reply reply;
    std::optional<StreamResponse::Span> span;
    // resolve gives an inclusive first/last pair. For "bytes=0-99" of a 1000-byte file that is
    // offset 0, length 100, Span{0, 99, 1000}. Without a usable range the whole file goes and no
    // Span is passed.
    if (const auto range = StreamRequest::resolve(request.range, length)) {
        span = StreamResponse::Span{range->first, range->second, length};
        reply.offset = range->first;
        reply.length = range->second - range->first + 1;
    } else {
        reply.length = length;
    }
    reply.head = StreamResponse::head(type, reply.length, span);
    // Only a GET with bytes to send keeps the descriptor. HEAD requests and empty files close it
    // here, so the head alone goes out.
    if (request.method == StreamRequest::Method::get && reply.length > 0)
        reply.file = file;
    else
        ::close(file);
    return reply;
}

} // namespace

// The server thread's state: the listener, the wake-up descriptor and the connections.
class LocalStreamServer::Loop {
public:
    // port and count are references to the owner's atomics, written only from the loop thread. The
    // Loop owns the listener and the wake descriptor from here on.
    Loop(int listener, int wake, std::string secret, std::string root, const Options& options,
         std::atomic<std::uint16_t>& port, std::atomic<int>& count)
        : m_listener(listener)
        , m_wake(wake)
        , m_secret(std::move(secret))
        , m_root(std::move(root))
        , m_idle(options.idleTimeoutMs)
        , m_max(static_cast<std::size_t>(options.maxConnections))
        , m_port(port)
        , m_count(count) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        watch(m_listener, EPOLLIN);
        watch(m_wake, EPOLLIN);
    }

    // Connections go first, then the epoll, listener and wake descriptors. The count is zeroed for
    // readers on other threads.
    ~Loop() {
        m_connections.clear();
        m_count = 0;
        ::close(m_epoll);
        ::close(m_listener);
        ::close(m_wake);
    }

    // Makes the eventfd readable; run() returns as soon as a wait reports it. The result of write
    // is deliberately ignored.
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

    // Runs until woken, until the listener fails or until epoll_wait fails with anything other
    // than EINTR.
    void run() {
        pthread_setname_np(pthread_self(), "Halcyrin.Stream");
        // sendfile(2) to a socket the client has closed raises SIGPIPE; it is only an error here.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        epoll_event events[64];
        auto lastSweep = StreamConnection::Clock::now();
        while (true) {
            const int ready = ::epoll_wait(m_epoll, events, 64, kSweepMs);
            if (ready < 0 && errno != EINTR)
                break;
            for (int i = 0; i < ready; ++i) {
                const int fd = events[i].data.fd;
                // Any other events of this batch are left unhandled; the owner's stop() resets the
                // port.
                if (fd == m_wake)
                    return;
                if (fd == m_listener) {
                    // The thread ends with port 0, which makes the next start() build a new
                    // listener.
                    if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                        m_port = 0;
                        return;
                    }
                    accept();
                } else {
                    serve(fd);
                }
            }
            const auto now = StreamConnection::Clock::now();
            // The sweep is timed after every batch, not only on timeouts, so steady traffic cannot
            // postpone it.
            if (now - lastSweep >= std::chrono::milliseconds(kSweepMs)) {
                lastSweep = now;
                sweep(now);
            }
        }
        m_port = 0;
    }

private:
    void watch(int fd, std::uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    }

    // Accepts until the backlog is empty (EAGAIN); the listener is level-triggered, so anything
    // left would wake the loop again.
    void accept() {
        while (true) {
            const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (socket < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Out of descriptors: the pending connection stays in the backlog and the listener
                // stays ready, so waiting on it again would spin. It rests until a connection of
                // ours closes or a sweep passes (descriptors may free elsewhere in the process).
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    pauseListening();
                return; // EAGAIN: nothing more waiting
            }
            // At the limit, a connection still reading its request is closed to make room. If
            // every connection is replying, the newcomer is closed instead.
            if (m_connections.size() >= m_max && !displaceOldestReader()) {
                ::close(socket);
                continue;
            }
            // EPOLLRDHUP reports a peer's half-close, which receive() then sees as closed.
            watch(socket, EPOLLIN | EPOLLRDHUP);
            m_connections.emplace(socket, std::make_unique<StreamConnection>(socket));
            m_count = static_cast<int>(m_connections.size());
        }
    }

    // Setting the listener's mask to 0 keeps it registered but silent. m_listening avoids
    // repeating the epoll_ctl call.
    void pauseListening() {
        if (m_listening == false)
            return;
        m_listening = false;
        listenFor(0);
    }

    void resumeListening() {
        if (m_listening)
            return;
        m_listening = true;
        listenFor(EPOLLIN);
    }

    void listenFor(std::uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.fd = m_listener;
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_listener, &event);
    }

    // Makes room by closing the connection that has waited longest without a whole request.
    bool displaceOldestReader() {
        // A linear scan over the connections for the earliest lastActivity among those not yet
        // replying.
        auto oldest = m_connections.end();
        for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
            if (!it->second->replying() && (oldest == m_connections.end() ||
                                            it->second->lastActivity() < oldest->second->lastActivity()))
                oldest = it;
        if (oldest == m_connections.end())
            return false;
        drop(oldest->first);
        return true;
    }

    // Handles one connection's readiness. While reading, a whole request is answered and the
    // socket switched to writing. Sending is then tried at once in the same call, and each
    // connection serves a single request.
    void serve(int fd) {
        const auto found = m_connections.find(fd);
        if (found == m_connections.end())
            return;
        StreamConnection& connection = *found->second;
        if (!connection.replying()) {
            switch (connection.receive()) {
            case StreamConnection::Received::waiting:
                return;
            case StreamConnection::Received::closed:
                drop(fd);
                return;
            case StreamConnection::Received::request:
                break;
            }
            std::optional<Reply> reply = answer(connection.received(), m_secret, m_root);
            if (!reply) {
                drop(fd);
                return;
            }
            connection.reply(std::move(reply->head), reply->file, reply->offset, reply->length);
            epoll_event event{};
            // The mask becomes EPOLLOUT alone: only writability matters now, while epoll still
            // reports errors and hangups unasked.
            event.events = EPOLLOUT;
            event.data.fd = fd;
            ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
        }
        switch (connection.send()) {
        case StreamConnection::Sent::more:
            return;
        case StreamConnection::Sent::done:
            // finish() precedes drop(); the connection is then closed, since none serves a second
            // request.
            connection.finish();
            drop(fd);
            return;
        case StreamConnection::Sent::failed:
            drop(fd);
            return;
        }
    }

    // First lets the listener accept again in case descriptors freed elsewhere, then drops every
    // connection idle for m_idle or longer, mid-reply or not. Descriptors are gathered first
    // because drop() erases from the map being walked.
    void sweep(StreamConnection::Clock::time_point now) {
        resumeListening();
        std::vector<int> idle;
        for (const auto& [fd, connection] : m_connections)
            if (now - connection->lastActivity() >= m_idle)
                idle.push_back(fd);
        for (const int fd : idle)
            drop(fd);
    }

    // Removed from epoll before the map entry, and its connection, is destroyed.
    void drop(int fd) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_connections.erase(fd);
        m_count = static_cast<int>(m_connections.size());
        resumeListening(); // a descriptor is free again
    }

    int m_epoll = -1;
    int m_listener;
    int m_wake;
    std::string m_secret;
    std::string m_root;
    std::chrono::milliseconds m_idle;
    std::size_t m_max;
    std::atomic<std::uint16_t>& m_port;
    std::atomic<int>& m_count;
    // Keyed by socket descriptor, the value every epoll event carries.
    std::map<int, std::unique_ptr<StreamConnection>> m_connections;
    // False while accepting rests for want of descriptors.
    bool m_listening = true;
};

// Each server gets its own lower-case UUID without braces as the secret path segment.
LocalStreamServer::LocalStreamServer(Options options)
    : m_options(std::move(options))
    , m_secret(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()) {}

LocalStreamServer::~LocalStreamServer() {
    std::lock_guard lock(m_mutex);
    stop();
}

// A function-local static built on first use, serving the playback cache folder.
LocalStreamServer& LocalStreamServer::shared() {
    static LocalStreamServer server(Options{Paths::playbackCache()});
    return server;
}

QString LocalStreamServer::root() const {
    std::lock_guard lock(m_mutex);
    return m_root;
}

// Runs with the caller holding m_mutex. The thread is joined before the Loop is reset, because
// run() works on that Loop through a raw pointer.
void LocalStreamServer::stop() {
    if (m_loop)
        m_loop->wake();
    if (m_thread.joinable())
        m_thread.join();
    m_loop.reset();
    m_port = 0;
}

bool LocalStreamServer::start() {
    std::lock_guard lock(m_mutex);
    if (m_loop && m_port != 0)
        return true;
    // A listener that failed left its thread ended; start afresh on a new port.
    stop();

    // The root is made if missing and reduced to its canonical path, so that answer() can compare
    // realpath results against it; it is empty when the folder cannot be made.
    QDir().mkpath(m_options.root);
    m_root = QFileInfo(m_options.root).canonicalFilePath();
    if (m_root.isEmpty())
        return false;

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname reads back the port it chose.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 512) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener);
        return false;
    }
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        ::close(listener);
        return false;
    }
    // Set before the thread starts, since the thread may reset it to 0 when the listener fails.
    m_port = ntohs(address.sin_port);
    m_loop = std::make_unique<Loop>(listener, wake, m_secret.toStdString(), m_root.toStdString(), m_options,
                                    m_port, m_connections);
    m_thread = std::thread([loop = m_loop.get()] { loop->run(); });
    return m_port != 0;
}

std::optional<QUrl> LocalStreamServer::url(const QString& file) {
    if (!start())
        return std::nullopt;
    const QFileInfo info(file);
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        // A file that does not exist yet: its folder's real path and its name.
        const QString folder = info.absoluteDir().canonicalPath();
        // When the folder is missing too, the cleaned absolute path is used as it stands.
        path = folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                : folder + QLatin1Char('/') + info.fileName();
    }
    const QString base = root() + QLatin1Char('/');
    // base is the root plus "/". With root "/c", "/c/a/b.ts" gives "a/b.ts", while "/c/" itself
    // and paths outside give nullopt.
    if (!path.startsWith(base) || path.size() == base.size())
        return std::nullopt;
    const QString relative = path.mid(base.size());
    // Slashes and these sub-delimiters stay literal and everything else is escaped: "a b/c.ts"
    // becomes "a%20b/c.ts".
    const QByteArray encoded = QUrl::toPercentEncoding(relative, "/!$&'()*+,;=:@");
    return QUrl(
        QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(port()).arg(m_secret, QString::fromLatin1(encoded)));
}
