/*
 * Lets a test rerun its own executable inside new network and mount namespaces through unshare,
 * and gives that helper process the tools to build a closed network. The parent calls runHelper;
 * the helper, recognised by an environment marker, calls isHelper, then setUp, then whichever of
 * answerNoNames and hidePrivately its test needs. Commands run as child processes with merged
 * output, so a failure message carries what the tool printed.
 */
#include "support/NetNamespace.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>

#include <unistd.h>

namespace NetNamespace {

namespace {

// The variable runHelper sets for the child; isHelper only tests that it is present, never its
// value.
const char* const kHelper = "QC_TEST_NETNS_HELPER";

// Runs one `ip` command with a ten-second limit; a timeout, crash or nonzero exit all end up in
// `error` with the command line and its merged output.
bool run(const QStringList& arguments, QString* error) {
    QProcess ip;
    ip.setProcessChannelMode(QProcess::MergedChannels);
    ip.start(QStringLiteral("ip"), arguments);
    if (ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0)
        return true;
    *error = QStringLiteral("ip ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
             QString::fromUtf8(ip.readAll()).trimmed();
    return false;
}

} // namespace

// Returns -1 both when no namespace can be made and when the helper times out or crashes; only the
// first sets `why`, so a caller that passes an empty string can tell them apart.
int runHelper(const QString& test, QString* why, const QProcessEnvironment& extra, int timeoutMs) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (::geteuid() != 0 || unshare.isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
        *why = QStringLiteral("a network namespace needs root, unshare (util-linux) and ip (iproute2)");
        return -1;
    }
    // Can this machine make one at all?
    if (QProcess::execute(unshare, {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("true")}) !=
        0) {
        *why = QStringLiteral("this machine does not allow new network namespaces");
        return -1;
    }
    // Reached only after the dry run of unshare with `true` succeeded, so a kernel that refuses
    // namespaces becomes a skip reason rather than a failed helper.
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHelper), QStringLiteral("1"));
    // Entries in `extra` replace inherited ones of the same name, the helper marker included.
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));
    helper.setProcessEnvironment(environment);
    // The helper's output goes straight to this process's own, so its test log appears inline.
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    // `--` keeps unshare from reading the test program's arguments as its own options; the gtest
    // filter limits the rerun to the single test.
    helper.start(unshare,
                 // A mount namespace too, so a helper can lay its own files over the machine's
                 // run-time folders (a system avahi-daemon's pid file and socket) without touching them.
                 {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--"),
                  QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + test});
    // Waits up to timeoutMs for the helper to end; on expiry it is killed and waited for, and -1
    // comes back without `why` being set.
    if (!TestSupport::waitFor([&] { return helper.state() == QProcess::NotRunning; }, timeoutMs)) {
        helper.kill();
        helper.waitForFinished();
        return -1;
    }
    // A crash gives -1; otherwise the helper's exit code, which gtest makes 0 when its test
    // passed.
    return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
}

// mkpath first because mount needs an existing folder; files already in it stay on disk but are
// hidden under the new tmpfs.
bool hidePrivately(const QString& folder, QString* error) {
    QDir().mkpath(folder);
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"), folder});
    if (mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0)
        return true;
    *error = QStringLiteral("mount tmpfs on ") + folder + QStringLiteral(": ") +
             QString::fromUtf8(mount.readAll()).trimmed();
    return false;
}

// Builds the reply by copying the query's header and single question, then rewriting the flag
// bytes and zeroing the answer, authority and additional counts, so the reply holds no records at
// all. A query must have its response bit clear and a question count of exactly 1.
QByteArray noSuchName(const QByteArray& query) {
    // Header: id, flags, four counts; then the question, which the answer repeats.
    if (query.size() < 12 || (quint8(query[2]) & 0x80) || quint8(query[4]) != 0 || quint8(query[5]) != 1)
        return {};
    qsizetype end = 12;
    // Walks the question name label by label: each length byte is followed by that many bytes, up
    // to the zero root label. For labels "a" and "bc", end goes 12, 14, 17 and stops on the zero
    // at 17.
    while (end < query.size() && query[end] != 0) {
        // A length byte with either top bit set is a compression pointer or a reserved form; it is
        // not followed, and such a query gets no answer.
        if ((quint8(query[end]) & 0xC0) != 0)
            return {};
        end += 1 + quint8(query[end]);
    }
    // From 17 in the example, end becomes 22, the first byte after the question; if the loop ran
    // off the end without a zero, end passes the size and the query is dropped.
    end += 1 + 4; // the root label, type and class
    if (end > query.size())
        return {};
    // The copy stops after the question, so any further records in the query are not echoed.
    QByteArray answer = query.left(end);
    answer[2] = char(0x80 | (quint8(query[2]) & 0x79)); // a response; opcode and recursion kept
    answer[3] = char(0x80 | 3);                         // recursion available; no such name
    for (int count = 6; count < 12; ++count)
        answer[count] = 0;
    return answer;
}

// The socket is parented to `owner`, so answering stops when owner is deleted; binding port 53
// works because runHelper only starts helpers as root.
bool answerNoNames(QObject* owner, QString* error) {
    auto* socket = new QUdpSocket(owner);
    if (!socket->bind(QHostAddress::LocalHost, 53)) {
        *error = QStringLiteral("a name server on 127.0.0.1:53: ") + socket->errorString();
        return false;
    }
    // One readyRead may stand for several queued datagrams, so the loop reads until none are left;
    // anything noSuchName rejects is dropped without a reply.
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket] {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram query = socket->receiveDatagram();
            const QByteArray answer = noSuchName(query.data());
            if (!answer.isEmpty())
                socket->writeDatagram(answer, query.senderAddress(), quint16(query.senderPort()));
        }
    });
    // Written under XDG_RUNTIME_DIR and bind-mounted over /etc/resolv.conf, which this mount
    // namespace keeps to itself; one attempt with a one-second timeout keeps a lookup short.
    const QString conf = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/resolv.conf");
    TestSupport::writeFile(conf, "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n");
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("--bind"), conf, QStringLiteral("/etc/resolv.conf")});
    if (mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0)
        return true;
    *error =
        QStringLiteral("mount --bind over /etc/resolv.conf: ") + QString::fromUtf8(mount.readAll()).trimmed();
    return false;
}

bool isHelper() {
    return qEnvironmentVariableIsSet(kHelper);
}

// The && chain stops at the first failing command and leaves its message in `error`; order
// matters, since the address, multicast flag and neighbour entry all need the bridge. The
// permanent neighbour entry gives the silent host a made-up link address, so packets to it are
// sent instead of failing address resolution.
bool setUp(QString* error) {
    return run({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
               error) &&
           run({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("qc0"), QStringLiteral("type"),
                QStringLiteral("bridge")},
               error) &&
           run({QStringLiteral("addr"), QStringLiteral("add"),
                QString::fromLatin1(ownAddress) + QStringLiteral("/24"), QStringLiteral("dev"),
                QStringLiteral("qc0")},
               error) &&
           run({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("qc0"),
                QStringLiteral("multicast"), QStringLiteral("on"), QStringLiteral("up")},
               error) &&
           run({QStringLiteral("neigh"), QStringLiteral("add"), QString::fromLatin1(silentHost),
                QStringLiteral("lladdr"), QStringLiteral("02:00:00:00:00:02"), QStringLiteral("dev"),
                QStringLiteral("qc0"), QStringLiteral("nud"), QStringLiteral("permanent")},
               error);
}

} // namespace NetNamespace
