/*
 * Implements the per-user local-socket handshake between launches of one program. The first
 * process calls listen, which probes the socket path, clears a stale socket and starts a
 * QLocalServer limited to the same user. A later process calls handOver, which sends one
 * length-prefixed JSON message and waits for a single reply byte. accept buffers each connection's
 * frame, checks it, replies and emits received. addressesFromArguments and argumentsFromBytes turn
 * command-line words into the address strings that message carries.
 */
#include "app/SingleInstance.h"

#include "common/Log.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace {

// A 32-bit length, then {"quorvane": 1, "addresses": [...]} as UTF-8 JSON; the receiver answers
// with one byte. JSON, not QDataStream: a forged count must not make the receiver allocate.
constexpr qint64 kMessageLimit = 8 * 1024 * 1024;
// How long an accepted connection may stay open before it is aborted, whether or not it sent
// anything.
constexpr int kReceiveTimeoutMs = 5000;

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(converterChannel, parent) {}

SingleInstance::SingleInstance(const QString& channel, QObject* parent)
    : QObject(parent)
    , m_channel(channel) {
    // UserAccessOption restricts the socket to the user who created it.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() {
    m_server.close();
}

QString SingleInstance::socketPath(const QString& channel) {
    // Without a usable XDG_RUNTIME_DIR, the user id goes into the name; for example, temp folder
    // /tmp and uid 1000 give "/tmp/quorvane-converter-1000.socket".
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        return QDir::tempPath() + QStringLiteral("/%1-%2.socket").arg(channel).arg(getuid());
    return QDir(folder).filePath(channel + QStringLiteral(".socket"));
}

bool SingleInstance::listen() {
    if (m_server.isListening())
        return true;
    {
        // A scoped probe waits up to 1000 ms; an answer means another live instance owns the
        // channel, so this one must not take the path over.
        QLocalSocket probe;
        probe.connectToServer(socketPath(m_channel));
        if (probe.waitForConnected(1000)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    // Nobody answers: what is left at the path belongs to an instance that has gone.
    QLocalServer::removeServer(socketPath(m_channel));
    if (!m_server.listen(socketPath(m_channel))) {
        // The log line names the program by channel: the converter channel gives "Converter: ",
        // and any other channel gives "Player: ".
        const QString subject =
            m_channel == converterChannel ? QStringLiteral("Converter: ") : QStringLiteral("Player: ");
        Log::info(Log::Area::app,
                  subject + QStringLiteral("can't listen for other launches: ") + m_server.errorString());
        return false;
    }
    return true;
}

bool SingleInstance::handOver(const QStringList& addresses, int timeoutMs, const QString& channel) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(channel));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray message =
        QJsonDocument(QJsonObject{{QStringLiteral("quorvane"), 1},
                                  {QStringLiteral("addresses"), QJsonArray::fromStringList(addresses)}})
            .toJson(QJsonDocument::Compact);
    QByteArray framed;
    {
        // QDataStream writes big-endian by default, so the frame starts with a 4-byte big-endian
        // length; the scope finishes the stream before the message is appended.
        QDataStream stream(&framed, QIODevice::WriteOnly);
        stream << quint32(message.size());
    }
    framed += message;
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Loops until at least one reply byte is buffered; each wait may take up to timeoutMs.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    // Only the exact byte "\x01" counts as a receipt; any other byte, or a closed connection,
    // answers false.
    return socket.read(1) == QByteArrayLiteral("\x01");
}

QStringList SingleInstance::addressesFromArguments(const QStringList& arguments,
                                                   const QString& workingFolder) {
    QStringList addresses;
    for (const QString& argument : arguments) {
        // Empty arguments are dropped rather than turned into the working folder's address.
        if (argument.isEmpty())
            continue;
        // "name:with colon.mp4" is a file; only a scheme with "//" (or "file:") makes an address.
        if (argument.contains(QLatin1String("://")) || argument.startsWith(QLatin1String("file:"))) {
            // Passed through QUrl, so the string comes out in QUrl's normalised form.
            addresses.append(QUrl(argument).toString());
            continue;
        }
        addresses.append(QUrl::fromLocalFile(QDir(workingFolder).absoluteFilePath(argument)).toString());
    }
    return addresses;
}

QStringList SingleInstance::argumentsFromBytes(const QList<QByteArray>& arguments,
                                               const QByteArray& workingFolder) {
    QStringList text;
    for (const QByteArray& argument : arguments) {
        const QString decoded = QFile::decodeName(argument);
        // If decoding and re-encoding give back the same bytes, the text names the same file and
        // is kept as it is.
        if (QFile::encodeName(decoded) == argument) {
            text.append(decoded);
            continue;
        }
        // A relative name is joined to workingFolder with one "/"; both stay as bytes.
        QByteArray path = argument.startsWith('/') ? argument : workingFolder + '/' + argument;
        // "." and ".." resolved on a byte-for-byte Latin-1 view: only "/" and "." matter to it.
        path = QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
        // Escaped byte by byte; QUrl keeps escapes of bytes that are not UTF-8 as they are.
        text.append(QString::fromLatin1(QByteArrayLiteral("file://") + path.toPercentEncoding("/")));
    }
    return text;
}

void SingleInstance::accept() {
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // The socket can be deleted by deleteLater after a disconnect, or aborted, before the
        // timer or readyRead runs; the guard then reads null.
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A launch that connects and says nothing is dropped after a while.
        QTimer::singleShot(kReceiveTimeoutMs, socket, [guard] {
            if (guard)
                guard->abort();
        });
        // Runs on each readyRead and returns early until the whole frame is buffered, so a message
        // that arrives in pieces is read only once it is complete.
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            QLocalSocket* s = guard.data();
            if (s->bytesAvailable() < qint64(sizeof(quint32)))
                return;
            // peek does not consume the header, so a partial frame is read again from its start on
            // the next readyRead.
            QDataStream head(s->peek(sizeof(quint32)));
            quint32 length = 0;
            head >> length;
            // A length above 8 MiB aborts before any waiting or reading, so a forged header cannot
            // make the receiver buffer it.
            if (length > kMessageLimit) {
                s->abort();
                return;
            }
            // For a length of 30, 34 bytes must be buffered before anything is taken.
            if (s->bytesAvailable() < qint64(sizeof(quint32)) + length)
                return;
            s->read(sizeof(quint32));
            const QJsonDocument document = QJsonDocument::fromJson(s->read(length));
            const QJsonObject object = document.object();
            // A frame that is not JSON, has a version other than 1, or has no addresses array is
            // aborted without a reply, so handOver on the other side answers false.
            if (!document.isObject() || object.value(QStringLiteral("quorvane")).toInt() != 1 ||
                !object.value(QStringLiteral("addresses")).isArray()) {
                s->abort();
                return;
            }
            QStringList addresses;
            for (const QJsonValue& value : object.value(QStringLiteral("addresses")).toArray()) {
                // Non-string entries are skipped; the others keep their order.
                if (value.isString())
                    addresses.append(value.toString());
            }
            // The receipt is written before received is emitted, so the sender can exit while this
            // instance handles the addresses.
            s->write("\x01", 1);
            s->flush();
            Q_EMIT received(addresses);
        });
    }
}
