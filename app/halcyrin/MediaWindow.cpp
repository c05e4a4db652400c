/*
 * Builds the window "Media": a File menu from the shared actions, then a scrolling column with the
 * player's settings section, a sunken rule and the network servers section. Each section's
 * requests go to shared objects: the player's file chooser, the library window, its hidden items
 * and the server editor. The window itself only wires these signals and keeps the two sections for
 * its accessors.
 */
#include "app/halcyrin/MediaWindow.h"

#include "library/ui/MediaLibraryWindow.h"
#include "media/player/MediaPlayer.h"
#include "media/ui/MediaPlayerSection.h"
#include "network/servers/NetworkServers.h"
#include "network/ui/editor/NetworkServerEditor.h"
#include "network/ui/servers/NetworkServersSection.h"

#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

MediaWindow::MediaWindow(const QList<QAction*>& fileActions, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("mediaWindow"));
    setWindowTitle(QStringLiteral("Media"));
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    for (QAction* action : fileActions) {
        // A null entry in the given actions stands for a separator between menu items.
        if (!action)
            file->addSeparator();
        else
            file->addAction(action);
    }

    auto* scroll = new QScrollArea(this);
    // The page is sized to the area, so the column fills its width; scroll bars appear only when
    // the area is smaller than the page's minimum size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    m_section = new MediaPlayerSection(page);
    connect(m_section, &MediaPlayerSection::openMedia, this, [] { MediaPlayer::shared().chooseAndOpen(); });
    connect(m_section, &MediaPlayerSection::openLibrary, this,
            [] { MediaLibraryWindow::show(std::nullopt); });
    connect(m_section, &MediaPlayerSection::openHidden, this, [] { MediaLibraryWindow::openHidden(); });
    column->addWidget(m_section);
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addSpacing(8);
    column->addWidget(line);
    column->addSpacing(8);
    m_servers = new NetworkServersSection(NetworkServers::shared(), page);
    connect(m_servers, &NetworkServersSection::editRequested, this,
            [](const std::optional<NetworkServer>& server) { NetworkServerEditor::show(server); });
    column->addWidget(m_servers);
    // The stretch takes the leftover height, keeping both sections at the top.
    column->addStretch(1);
    scroll->setWidget(page);
    // The controls inside take Tab; the area itself is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(scroll);
    // Narrow enough for a small screen, wide enough that every row fits.
    setMinimumSize(page->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width(), 360);
    // The starting size; Qt keeps it no smaller than the minimum set just above.
    resize(620, 760);
}
