#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

// Tests that need a network of their own run in a helper process inside a new network namespace
// (`unshare -n -m`, root only): nothing they send can leave it. Inside, `setUp` makes a port-less
// bridge "qc0" with 10.77.0.1/24 and a fixed neighbour entry for 10.77.0.2, so packets to that
// address go out and are swallowed: a host that never answers. The bridge can carry multicast,
// so an avahi-daemon can run on it.
namespace NetNamespace {

inline constexpr const char* silentHost = "10.77.0.2";
inline constexpr const char* ownAddress = "10.77.0.1";

// Runs this test executable again inside a new network namespace with only `test` selected.
// Gives its exit code, or -1 with `why` set when no namespace can be made here.
int runHelper(const QString& test, QString* why, const QProcessEnvironment& extra = {},
              int timeoutMs = 60000);
// In the helper: whether this process is one (otherwise the helper test skips itself).
bool isHelper();
// In the helper: brings up the loopback and the swallowing bridge.
bool setUp(QString* error);
// In the helper: a name server on 127.0.0.1 that knows no name, in place of the machine's (its
// resolv.conf is laid over, in this namespace only), so looking a name up stays inside and fails
// at once. It answers while `owner` lives and the event loop runs.
bool answerNoNames(QObject* owner, QString* error);
// The answer to a DNS query saying the name does not exist; empty for what is not a query.
QByteArray noSuchName(const QByteArray& query);
// In the helper: an empty private tmpfs over `folder`, seen by this namespace only.
bool hidePrivately(const QString& folder, QString* error);

} // namespace NetNamespace
