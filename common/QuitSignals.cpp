/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls on the event loop through a socket pair. The signal
 * handler writes the signal's number as one byte to the write end. A socket notifier on the read
 * end reads that byte and calls the handler on the context's thread. The pair is created on the
 * first install and reused by later calls.
 */
#include "common/QuitSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 0 is the end the notifier reads and index 1 is the end the signal handler writes; both
// stay -1 until the pair is created.
int signalSocket[2] = {-1, -1};

void onSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    // Async-signal-safe: the event loop reads the byte. A full socket drops the signal, which is
    // fine: one is enough to end.
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
}

} // namespace

namespace QuitSignals {

void install(QObject* context, std::function<void(int signal)> handler) {
    if (signalSocket[0] < 0) {
        // If the pair cannot be created, the function returns before any notifier or handler is
        // installed, so the three signals keep their previous disposition.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0)
            return;
        ::fcntl(signalSocket[1], F_SETFL, O_NONBLOCK);
    }
    // Each call adds a further notifier on the same read end, and each notifier is owned by that
    // call's context.
    auto* notifier = new QSocketNotifier(signalSocket[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        unsigned char byte = 0;
        if (::read(signalSocket[0], &byte, 1) == 1 && handler)
            handler(int(byte));
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that these signals interrupt in other code are restarted
    // instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace QuitSignals
