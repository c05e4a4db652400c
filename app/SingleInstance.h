#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// One running instance per user and program (each program of the suite has its own channel,
// named after it). The first instance listens on a local socket in $XDG_RUNTIME_DIR; a later launch connects,
// hands over its arguments (as absolute file or web addresses) and exits, and the first instance reports them
// through `received` (an empty list when the later launch had no files: the window should come back all the
// same). Main thread.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The converter's channel.
    static inline const QString converterChannel = QStringLiteral("quorvane-converter");

    explicit SingleInstance(QObject* parent = nullptr);
    SingleInstance(const QString& channel, QObject* parent);
    ~SingleInstance() override;

    // The socket's path for this user and channel.
    static QString socketPath(const QString& channel = converterChannel);

    // Becomes the instance that receives launches. False when another instance already answers
    // (then hand over with `handOver`), or when the socket cannot be made.
    bool listen();
    bool isListening() const { return m_server.isListening(); }

    // Sends the addresses to the running instance and waits for its receipt. False when no
    // instance answered in time.
    static bool handOver(const QStringList& addresses, int timeoutMs = 5000,
                         const QString& channel = converterChannel);

    // Command-line arguments as addresses: web and file addresses as given, paths made
    // absolute against `workingFolder`.
    static QStringList addressesFromArguments(const QStringList& arguments, const QString& workingFolder);
    // Command-line arguments as the program got them, as bytes, made text for
    // addressesFromArguments: each one decoded, except a file name whose bytes do not decode,
    // which becomes the file address of those bytes (absolute against `workingFolder`, also
    // bytes): as plain text it would name another file, as an address it keeps every byte.
    static QStringList argumentsFromBytes(const QList<QByteArray>& arguments,
                                          const QByteArray& workingFolder);

Q_SIGNALS:
    void received(const QStringList& addresses);

private:
    void accept();

    QString m_channel;
    QLocalServer m_server;
};
