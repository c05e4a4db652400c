#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The connection state of one saved server. `connected` carries the share's local folder (none for
// an SFTP server), `failed` the finished sentence shown to the user as is. A plain value.
struct NetworkServerState {
    enum Case { idle, connecting, connected, failed };

    Case value = idle;
    std::optional<QUrl> mountPoint;
    QString message;

    bool operator==(const NetworkServerState&) const = default;

    static NetworkServerState makeIdle() { return {}; }
    static NetworkServerState makeConnecting() { return {connecting, std::nullopt, {}}; }
    static NetworkServerState makeConnected(std::optional<QUrl> mountPoint) {
        return {connected, std::move(mountPoint), {}};
    }
    static NetworkServerState makeFailed(QString message) {
        return {failed, std::nullopt, std::move(message)};
    }
};
