#pragma once

#include "network/servers/NetworkServer.h"

#include <QWidget>

class NetworkServers;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

// One saved server in the Network Servers section: its kind's symbol, its name, a line that
// follows its connection state, the actions that state allows (a spinner while connecting) and a
// menu with "Edit…", the reconnect toggle, "Copy Address" and "Remove". Redrawn from the store
// whenever the server's state changes; a change of the saved record makes the section build a new
// row. Main thread.
class NetworkServerRow : public QWidget {
    Q_OBJECT

public:
    NetworkServerRow(const NetworkServer& server, NetworkServers& store, QWidget* parent = nullptr);

    const NetworkServer& server() const { return m_server; }
    QString subtitle() const;
    // The menu, built afresh each time it opens (tests read it without opening it).
    QMenu* menu() const;

Q_SIGNALS:
    // "Edit…": the host opens the editor on this server.
    void editRequested(const NetworkServer& server);

private:
    void refresh();
    void rebuildMenu();
    QToolButton* actionButton(const QString& text, const QString& objectName);

    NetworkServer m_server;
    NetworkServers& m_store;
    QLabel* m_subtitle = nullptr;
    QHBoxLayout* m_actions = nullptr;
    QToolButton* m_more = nullptr;
};
