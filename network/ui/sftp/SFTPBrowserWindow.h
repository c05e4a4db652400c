#pragma once

#include "network/servers/NetworkServer.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QMenu;
class QModelIndex;
class SFTPBrowserModel;
class SFTPEntryListModel;
class SFTPEntryListView;

// The window that browses one SFTP server: header, the folder's list and the footer, over an
// SFTPBrowserModel of its own. One window per server id: `show` raises the open one or makes a
// new one. A closed window is deleted and leaves the map, so showing its server again makes a
// fresh window (and the model's transfers end with it). Keys: Return opens, Backspace and Alt+Up
// go up, F5 refreshes, Escape cancels a transfer. Main thread.
class SFTPBrowserWindow : public QWidget {
    Q_OBJECT
public:
    // Raises and activates the server's window, making and showing it when there is none. The
    // one `show` of this class (QWidget's is reached as QWidget::show), so it can be handed on as
    // a plain function: NetworkDoors::setBrowse(SFTPBrowserWindow::show).
    static SFTPBrowserWindow* show(const NetworkServer& server);
    // The open window of a server id, or null.
    static SFTPBrowserWindow* find(const QString& serverID);

    explicit SFTPBrowserWindow(const NetworkServer& server, QWidget* parent = nullptr);
    ~SFTPBrowserWindow() override;

    const QString& serverID() const { return m_serverID; }
    SFTPBrowserModel* model() const { return m_model; }
    // The context menu of a row: "Open", and for a file "Download to Downloads". Owned by the caller.
    QMenu* contextMenu(const QModelIndex& index);
    // Uploads dropped files into the folder shown; when some of their names are there already,
    // first asks whether to replace those files, skip them or upload nothing.
    void uploadDropped(const QStringList& files);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activate(const QModelIndex& index);
    void goUp();

    static QHash<QString, QPointer<SFTPBrowserWindow>>& open();

    QString m_serverID;
    SFTPBrowserModel* m_model;
    SFTPEntryListModel* m_rows;
    SFTPEntryListView* m_list;
    bool m_loadedOnce = false;
};
