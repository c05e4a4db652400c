#pragma once

#include "network/servers/NetworkServer.h"

#include <QWidget>

#include <optional>

class NetworkServers;
class ServerEditorView;

// The window of the server editor: "Add Server" or "Edit Server", 520 by 470, a close button
// only, centred, holding a ServerEditorView. One is open at a time: opening another closes the
// open one first. It deletes itself once closed. Main thread.
class NetworkServerEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 470;

    // With none, adds a server; with a saved record, edits it; with any other record (a found
    // server, a parsed address), adds it pre-filled. Shows, raises and activates the window.
    static NetworkServerEditor* show(const std::optional<NetworkServer>& server);
    // The same over `servers` in place of NetworkServers::shared() (tests, other stores).
    static NetworkServerEditor* show(const std::optional<NetworkServer>& server, NetworkServers& servers);
    // The open editor, or null.
    static NetworkServerEditor* open();

    ServerEditorView* view() const { return m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    NetworkServerEditor(const std::optional<NetworkServer>& server, NetworkServers& servers);

    ServerEditorView* m_view = nullptr;
};
