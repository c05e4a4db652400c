#pragma once

#include <QMainWindow>

class MediaPlayerSection;

// The media tool's window "Media": the settings sections through which the player (and later the
// library and network servers) open, under the File menu.
class MediaWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MediaWindow(const QList<QAction*>& fileActions, QWidget* parent = nullptr);

    MediaPlayerSection* playerSection() const { return m_section; }

private:
    MediaPlayerSection* m_section = nullptr;
};
