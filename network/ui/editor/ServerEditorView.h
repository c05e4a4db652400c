#pragma once

#include "network/servers/NetworkServer.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class BusySpinner;
class NetworkServers;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class ServerDraft;

// The server editor's content: one form over a ServerDraft (type, name, address with the
// computers found on the network, port, share or path, user name, password, connect at start),
// the last connection failure, and Cancel, Save and Connect. Return connects, Escape cancels.
// After a successful Connect it asks to be closed, then opens the server: the SFTP browser, or
// the library on the mounted share. Owns its draft; the store outlives it. Main thread.
class ServerEditorView : public QWidget {
    Q_OBJECT

public:
    // Takes `draft` over. Starts looking for computers on the network.
    ServerEditorView(ServerDraft* draft, NetworkServers& servers, QWidget* parent = nullptr);

    ServerDraft* draft() const { return m_draft; }

Q_SIGNALS:
    // Cancel, a save, or a successful connect: the window should close.
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    QWidget* buildAddressRow();
    QWidget* buildMessageRow();
    QWidget* buildButtonRow();
    // Brings every control in line with the draft without feeding the change back.
    void sync();
    void addressChanged(const QString& text);
    void fillSuggestions();
    void save();
    void saveAndConnect();
    void opened(const NetworkServer& server, const std::optional<QUrl>& mountPoint);

    ServerDraft* m_draft;
    NetworkServers& m_servers;
    // Set while sync() writes into the controls.
    bool m_syncing = false;
    // The address text before the latest change, to tell a paste from typing.
    QString m_lastAddress;

    QComboBox* m_type = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_address = nullptr;
    QToolButton* m_suggestions = nullptr;
    QMenu* m_suggestionsMenu = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_reconnect = nullptr;
    QWidget* m_messageRow = nullptr;
    QLabel* m_messageIcon = nullptr;
    QLabel* m_message = nullptr;
    BusySpinner* m_spinner = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_connect = nullptr;
};
