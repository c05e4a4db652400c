#pragma once

#include <QMainWindow>

class MediaPlayerSection;
class NetworkServersSection;

// The media tool's window "Media": the settings sections through which the player, the library
// and the network servers open, under the File menu.
class MediaWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MediaWindow(const QList<QAction*>& fileActions, QWidget* parent = nullptr);

    MediaPlayerSection* playerSection() const { return m_section; }
    NetworkServersSection* serversSection() const { return m_servers; }

private:
    MediaPlayerSection* m_section = nullptr;
    NetworkServersSection* m_servers = nullptr;
};
