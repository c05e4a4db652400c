/*
 * Builds the text and buttons for one row of the server list from a server record and its
 * connection state, and turns a server found by discovery into a new record. addressLine is the
 * fallback line that subtitle reuses for the idle and connecting states. abbreviated shortens a
 * mount folder against the home path the caller passes in. No state is kept between calls.
 */
#include "network/servers/ServerRowText.h"

namespace ServerRowText {

namespace {

// Strips every leading slash, so a stored "//Media" and "Media" both give "Media", and addressLine
// never shows a doubled slash after the host.
QString withoutLeadingSlashes(QString path) {
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

// "/home/alice/Shares/nas" → "~/Shares/nas" for home "/home/alice"; other paths as they are.
QString abbreviated(const QString& path, const QString& home) {
    // An empty home would make "/" the prefix and put "~" before every absolute path. A root home
    // is refused too, so "/" itself is never shown as "~".
    if (home.isEmpty() || home == QStringLiteral("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The prefix includes the slash, so home "/home/ab" does not shorten "/home/abc/x". mid keeps
    // that slash: "/h/u/Music" with home "/h/u" gives "~/Music".
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace

QString addressLine(const NetworkServer& server) {
    QString line = server.kind.shortName() + QStringLiteral(" · ");
    if (!server.user.isEmpty())
        line += server.user + QLatin1Char('@');
    line += server.host;
    const QString path = withoutLeadingSlashes(server.path);
    if (!path.isEmpty())
        line += QLatin1Char('/') + path;
    return line;
}

QString subtitle(const NetworkServer& server, const NetworkServerState& state, const QString& home) {
    switch (state.value) {
    // A failed row shows only the state's message, with no address.
    case NetworkServerState::failed:
        return state.message;
    case NetworkServerState::connected: {
        QString text = QStringLiteral("Connected");
        // A local-file URL is shown as a path so it can be abbreviated. Any other URL is shown as
        // its full text and stays unchanged unless it begins with home.
        if (state.mountPoint) {
            const QString folder = state.mountPoint->isLocalFile() ? state.mountPoint->toLocalFile()
                                                                   : state.mountPoint->toString();
            text += QStringLiteral(" · ") + abbreviated(folder, home);
        }
        return text + QStringLiteral(" · ") + server.kind.shortName();
    }
    case NetworkServerState::connecting:
        return QStringLiteral("Connecting… · ") + addressLine(server);
    case NetworkServerState::idle:
        break;
    }
    return addressLine(server);
}

QList<Action> actions(const NetworkServer& server, const NetworkServerState& state) {
    switch (state.value) {
    case NetworkServerState::connecting:
        return {Action::spinner};
    case NetworkServerState::connected:
        // SFTP connections get browse in place of open and library.
        if (server.kind == NetworkServerKind::sftp)
            return {Action::browse, Action::disconnect};
        return {Action::open, Action::library, Action::disconnect};
    case NetworkServerState::idle:
    case NetworkServerState::failed:
        break;
    }
    return {Action::connect};
}

QString foundCaption(const FoundServer& found) {
    return QStringLiteral("Found on your network · ") + found.kind.shortName() + QStringLiteral(" · ") +
           found.host;
}

NetworkServer recordFor(const FoundServer& found) {
    NetworkServer server;
    server.name = found.name;
    server.kind = found.kind;
    server.host = found.host;
    // A port of zero or below counts as unknown, and a port equal to kind.defaultPort() is left
    // unset. Any other positive port is stored.
    if (found.port > 0 && found.port != found.kind.defaultPort())
        server.port = found.port;
    return server;
}

} // namespace ServerRowText
