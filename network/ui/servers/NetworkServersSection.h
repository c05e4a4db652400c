#pragma once

#include "network/servers/NetworkServer.h"

#include <QList>
#include <QWidget>

#include <optional>

class NetworkServerRow;
class NetworkServers;
class QLabel;
class QVBoxLayout;

// The "Network Servers" section of the media tool's window: a row per saved server, the servers
// found on the network that are not saved yet (each with "Add…"), the footer, and the "Media
// Library" and "Add Server…" buttons. Looking for servers on the network starts when it is shown.
// Main thread.
class NetworkServersSection : public QWidget {
    Q_OBJECT

public:
    explicit NetworkServersSection(NetworkServers& store, QWidget* parent = nullptr);

    QList<NetworkServerRow*> rows() const;

Q_SIGNALS:
    // The host opens the server editor: on a saved server, pre-filled with a found one, or empty.
    void editRequested(const std::optional<NetworkServer>& server);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildSaved();
    void rebuildFound();

    NetworkServers& m_store;
    QVBoxLayout* m_saved = nullptr;
    QVBoxLayout* m_found = nullptr;
    QLabel* m_empty = nullptr;
};
