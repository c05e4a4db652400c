/*
 * Makes and tracks one browser window per server id. A static map of guarded pointers lets `show`
 * reuse a window, or else create one that is deleted on close and centred on the primary screen.
 * Each window owns an SFTPBrowserModel and copies its entries into an SFTPEntryListModel whenever
 * they change. Double-click, Return, the context menu, shortcuts and drops are routed to the
 * model. The first listing waits for the first showEvent. When dropped names already exist, a
 * non-modal question asks what to do, and its answer is checked against the folder the files were
 * dropped on.
 */
#include "network/ui/sftp/SFTPBrowserWindow.h"

#include "network/ui/sftp/SFTPBrowserFooter.h"
#include "network/ui/sftp/SFTPBrowserHeader.h"
#include "network/ui/sftp/SFTPBrowserModel.h"
#include "network/ui/sftp/SFTPBrowserText.h"
#include "network/ui/sftp/SFTPEntryDelegate.h"
#include "network/ui/sftp/SFTPEntryListModel.h"
#include "network/ui/sftp/SFTPEntryListView.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

QHash<QString, QPointer<SFTPBrowserWindow>>& SFTPBrowserWindow::open() {
    // This map is built on first use. Its QPointer values become null when a window is deleted, so
    // a stale entry reads as no window.
    static QHash<QString, QPointer<SFTPBrowserWindow>> windows;
    return windows;
}

SFTPBrowserWindow* SFTPBrowserWindow::find(const QString& serverID) {
    // For an unknown id, value() returns a null QPointer, so data() gives null.
    return open().value(serverID).data();
}

SFTPBrowserWindow* SFTPBrowserWindow::show(const NetworkServer& server) {
    SFTPBrowserWindow* window = find(server.id);
    if (!window) {
        window = new SFTPBrowserWindow(server);
        // Closing deletes the window, and its destructor then removes it from the map.
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            // Only a newly made window is centred; an existing one keeps its position.
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        open().insert(server.id, window);
    }
    // This is qualified because the static show(const NetworkServer&) hides QWidget::show inside
    // this class.
    window->QWidget::show();
    // Only the minimized bit is cleared, so a maximized or full-screen state survives.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    return window;
}

SFTPBrowserWindow::SFTPBrowserWindow(const NetworkServer& server, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_serverID(server.id)
    , m_model(new SFTPBrowserModel(server, this))
    , m_rows(new SFTPEntryListModel(this)) {
    setObjectName(QStringLiteral("sftpBrowserWindow"));
    setWindowTitle(SFTPBrowserText::windowTitle(server.name));
    setAccessibleName(windowTitle());
    resize(720, 520);

    m_list = new SFTPEntryListView(this);
    m_list->setObjectName(QStringLiteral("entryList"));
    m_list->setAccessibleName(QStringLiteral("Files and folders"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new SFTPEntryDelegate(m_list));
    // One row height for all: the view lays out thousands of rows without asking each.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter catches Return and Enter on the list before the view handles them (see
    // eventFilter).
    m_list->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SFTPBrowserHeader(m_model, this));
    layout->addWidget(m_list, 1);
    layout->addWidget(new SFTPBrowserFooter(m_model, this));

    // Each listing replaces every row through a model reset. The first row becomes current so
    // keyboard navigation starts there; an empty folder has no current row.
    connect(m_model, &SFTPBrowserModel::entriesChanged, this, [this] {
        m_rows->setEntries(m_model->entries());
        if (m_rows->rowCount() > 0)
            m_list->setCurrentIndex(m_rows->index(0));
    });
    connect(m_list, &QListView::doubleClicked, this, &SFTPBrowserWindow::activate);
    connect(m_list, &SFTPEntryListView::filesDropped, this, &SFTPBrowserWindow::uploadDropped);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = m_list->indexAt(point);
        // Right-clicking empty space shows no menu.
        if (!index.isValid())
            return;
        QMenu* menu = contextMenu(index);
        // popup() returns at once, and the menu deletes itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(point));
    });

    // Each shortcut fires while any widget of this window has focus. Each one gets an object name
    // so it can be found by that name.
    const auto shortcut = [this](const QKeySequence& keys, const QString& name, auto slot) {
        auto* item = new QShortcut(keys, this, slot);
        item->setObjectName(name);
        item->setContext(Qt::WindowShortcut);
    };
    shortcut(QKeySequence(Qt::Key_Backspace), QStringLiteral("upShortcut"), [this] { goUp(); });
    shortcut(QKeySequence(Qt::AltModifier | Qt::Key_Up), QStringLiteral("upAltShortcut"), [this] { goUp(); });
    shortcut(QKeySequence(Qt::Key_F5), QStringLiteral("refreshShortcut"), [this] { m_model->refresh(); });
    shortcut(QKeySequence(Qt::Key_Escape), QStringLiteral("cancelShortcut"), [this] { m_model->cancel(); });
}

SFTPBrowserWindow::~SFTPBrowserWindow() {
    auto& windows = open();
    const auto it = windows.constFind(m_serverID);
    // The entry is removed only when it is null or points at this window. A newer window
    // registered under the same id is left in place.
    if (it != windows.cend() && (it->isNull() || it->data() == this))
        windows.remove(m_serverID);
}

void SFTPBrowserWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first listing starts on the first show rather than in the constructor. Later shows, such
    // as un-minimizing, do not reload.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        m_model->load(m_model->path());
    }
}

bool SFTPBrowserWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only an unmodified Return or Enter is consumed. With modifiers, the key passes on to the
        // view.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            activate(m_list->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SFTPBrowserWindow::activate(const QModelIndex& index) {
    if (!index.isValid())
        return;
    m_model->open(m_rows->entry(index));
}

void SFTPBrowserWindow::goUp() {
    if (const auto parentPath = m_model->parent())
        m_model->load(*parentPath);
}

void SFTPBrowserWindow::uploadDropped(const QStringList& files) {
    // These are the dropped file names that the current listing already shows as files. If there
    // are none, the upload starts at once.
    const QStringList taken = m_model->namesAlreadyHere(files);
    if (taken.isEmpty()) {
        m_model->upload(files);
        return;
    }
    // Asked without a nested event loop: the answer comes back through finished(), for the
    // folder the files were dropped on (a listing meanwhile may have moved the window on).
    auto* question = new QMessageBox(QMessageBox::Question, windowTitle(),
                                     SFTPBrowserText::replaceQuestion(taken), QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("replaceQuestion"));
    question->setInformativeText(SFTPBrowserText::replaceDetail(taken));
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* replace = question->addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    replace->setObjectName(QStringLiteral("replaceButton"));
    QPushButton* skip = nullptr;
    // Skip is offered only when at least one dropped file is new. For example, dropping 3 files
    // with 2 names taken offers Skip; if all 3 are taken, only Replace and Cancel remain.
    if (taken.size() < files.size()) {
        skip = question->addButton(QStringLiteral("Skip"), QMessageBox::ActionRole);
        skip->setObjectName(QStringLiteral("skipButton"));
    }
    QPushButton* cancel = question->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelUploadButton"));
    // Cancel is both the default and the escape button, so Enter or Escape without a choice
    // uploads nothing.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    connect(question, &QMessageBox::finished, this,
            [this, question, replace, skip, files, folder = m_model->path()] {
                QAbstractButton* chosen = question->clickedButton();
                // Nothing happens if the folder shown has changed, or if the answer was Cancel,
                // the window's close button or anything else. `skip` is null when it was not
                // offered, so it cannot match.
                if (m_model->path() != folder || (chosen != replace && (!skip || chosen != skip)))
                    return;
                if (chosen == replace) {
                    m_model->upload(files);
                    return;
                }
                // The taken names are computed again at answer time, because a refresh of the same
                // folder may have changed them. For example, if a.mkv and b.mkv are dropped and
                // a.mkv is listed, Skip uploads only b.mkv.
                const QStringList there = m_model->namesAlreadyHere(files);
                QStringList fresh;
                for (const QString& file : files) {
                    if (!there.contains(QFileInfo(file).fileName()))
                        fresh << file;
                }
                // If every file is taken by now, nothing is uploaded.
                if (!fresh.isEmpty())
                    m_model->upload(fresh);
            });
    // open() shows the box window-modal and returns at once; the answer arrives through
    // finished().
    question->open();
}

QMenu* SFTPBrowserWindow::contextMenu(const QModelIndex& index) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("entryMenu"));
    // An invalid index still returns an empty menu that the caller owns.
    if (!index.isValid())
        return menu;
    const SFTPEntry entry = m_rows->entry(index);
    QAction* openAction =
        menu->addAction(QStringLiteral("Open"), this, [this, entry] { m_model->open(entry); });
    openAction->setObjectName(QStringLiteral("openAction"));
    // Folders get only "Open".
    if (!entry.isFolder) {
        QAction* download = menu->addAction(QStringLiteral("Download to Downloads"), this,
                                            [this, entry] { m_model->downloadToDownloads(entry); });
        download->setObjectName(QStringLiteral("downloadAction"));
    }
    return menu;
}
