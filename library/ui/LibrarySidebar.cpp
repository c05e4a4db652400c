/*
 * Builds the places tree from scratch on every model or marks change. Each row stores its kind,
 * URL and symbol in item data roles, and choose and the context menu read them back. choose turns
 * a click or activation into a model open or a signal, then select re-marks the row of the place
 * the model currently shows. refresh has to end with select, because clear drops the current item.
 */
#include "library/ui/LibrarySidebar.h"

#include "library/marks/MediaMarks.h"
#include "library/model/LibraryHome.h"
#include "library/model/MediaLibraryModel.h"
#include "library/ui/LibraryPrivacyButton.h"
#include "library/ui/LibraryStyle.h"
#include "media/player/files/PlayerFiles.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>

namespace {

using Source = MediaLibraryModel::Source;

// The model's prefix for a folder opened at its root path, or an empty string when the model gives
// none.
QString prefixOf(const QUrl& folder) {
    return MediaLibraryModel::prefix(Source::folder(folder), QString()).value_or(QString());
}

// The local folders among dropped URLs.
QList<QUrl> droppedFolders(const QMimeData* data) {
    // A null mime payload yields no folders. Remote URLs and plain files are skipped, so only
    // local directories count.
    QList<QUrl> folders;
    if (!data)
        return folders;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            folders.append(url);
    return folders;
}

} // namespace

LibrarySidebar::LibrarySidebar(MediaLibraryModel& model, QWidget* parent)
    : QTreeWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("librarySidebar"));
    setAccessibleName(QStringLiteral("Places"));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(10);
    setIconSize(QSize(18, 18));
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { choose(item); });
    // Only library folder rows have a context menu; shares, sections and button rows get none.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = itemAt(at);
        if (!item || Entry(item->data(0, EntryRole).toInt()) != Entry::folder)
            return;
        QMenu* menu = folderMenu(item->data(0, UrlRole).toUrl());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // itemAt takes viewport coordinates, so the point is mapped from the viewport to the
        // screen for the popup.
        menu->popup(viewport()->mapToGlobal(at));
    });
    // Folder, share, hidden, privacy and unlock changes can all add, remove or re-icon rows, so
    // each of them rebuilds the tree. A place change only moves the selection.
    const auto again = [this] { refresh(); };
    connect(&m_model, &MediaLibraryModel::foldersChanged, this, again);
    connect(&m_model, &MediaLibraryModel::sharesChanged, this, again);
    connect(&m_model, &MediaLibraryModel::placeChanged, this, [this] { select(); });
    connect(&MediaMarks::shared(), &MediaMarks::hiddenChanged, this, again);
    connect(&MediaMarks::shared(), &MediaMarks::privateFoldersChanged, this, again);
    connect(&MediaMarks::shared(), &MediaMarks::unlockedChanged, this, again);
    refresh();
}

QTreeWidgetItem* LibrarySidebar::addRow(QTreeWidgetItem* parent, Entry entry, const QString& text,
                                        const QString& symbol, const QUrl& url) {
    // A null parent puts the row at the top level of the tree.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, EntryRole, int(entry));
    item->setData(0, Qt::AccessibleTextRole, text);
    if (!url.isEmpty()) {
        item->setData(0, UrlRole, url);
        item->setToolTip(0, url.toLocalFile());
    }
    if (!symbol.isEmpty()) {
        item->setIcon(0, LibraryStyle::icon(symbol));
        item->setData(0, SymbolRole, symbol);
    }
    // Section headers are enabled but not selectable, so clicking them never leaves them
    // highlighted. Their text is bold at 85% of the row font, e.g. 10 pt becomes 8.5 pt.
    if (entry == Entry::section) {
        item->setFlags(Qt::ItemIsEnabled);
        QFont font = item->font(0);
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        item->setFont(0, font);
        item->setForeground(0, LibraryStyle::secondaryText());
        item->setExpanded(true);
    }
    return item;
}

void LibrarySidebar::refresh() {
    // Guards choose while the rows are torn down and rebuilt.
    m_refreshing = true;
    clear();
    addRow(nullptr, Entry::home, QStringLiteral("Home"), QStringLiteral("house"));
    // The Hidden row exists only while at least one item is hidden.
    if (!MediaMarks::shared().hidden().isEmpty())
        addRow(nullptr, Entry::hidden, QStringLiteral("Hidden"), QStringLiteral("eye.slash"));
    QTreeWidgetItem* computer = addRow(nullptr, Entry::section, QStringLiteral("This Computer"), QString());
    for (const QUrl& folder : m_model.folders()) {
        const bool isPrivate = MediaMarks::shared().isPrivate(prefixOf(folder));
        addRow(computer, Entry::folder, LibraryHome::folderName(folder),
               LibraryStyle::folderSymbol(folder, isPrivate), folder);
    }
    addRow(computer, Entry::addFolder, QStringLiteral("Add Folder…"), QStringLiteral("plus"));
    // The lock row appears only while private folders are unlocked and at least one exists, since
    // otherwise locking would do nothing.
    if (MediaMarks::shared().unlocked() && !MediaMarks::shared().privateFolders().isEmpty())
        addRow(computer, Entry::lock, QStringLiteral("Lock Private Folders"), QStringLiteral("lock"));
    computer->setExpanded(true);
    QTreeWidgetItem* network = addRow(nullptr, Entry::section, QStringLiteral("Network"), QString());
    for (const MediaLibraryModel::Share& share : m_model.shares())
        addRow(network, Entry::share, share.server, share.symbol, share.mount);
    addRow(network, Entry::connect, QStringLiteral("Connect to Server…"), QStringLiteral("plus"));
    network->setExpanded(true);
    m_refreshing = false;
    select();
}

QTreeWidgetItem* LibrarySidebar::rowFor(Entry entry, const QUrl& url) const {
    // Walks every row depth-first. With an empty URL the first row of that kind matches; otherwise
    // the stored URL must match too. The const_cast is needed because the iterator takes a
    // non-const tree.
    for (QTreeWidgetItemIterator it(const_cast<LibrarySidebar*>(this)); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (Entry(item->data(0, EntryRole).toInt()) != entry)
            continue;
        if (url.isEmpty() || item->data(0, UrlRole).toUrl() == url)
            return item;
    }
    return nullptr;
}

void LibrarySidebar::select() {
    const Source& source = m_model.source();
    QTreeWidgetItem* current = nullptr;
    switch (source.kind) {
    case Source::Case::home:
        current = rowFor(Entry::home);
        break;
    case Source::Case::hidden:
        current = rowFor(Entry::hidden);
        break;
    // Shares are opened as folder sources, so a folder source is looked up among folder rows first
    // and then among share rows.
    case Source::Case::folder:
        current = rowFor(Entry::folder, source.url);
        if (!current)
            current = rowFor(Entry::share, source.url);
        break;
    }
    setCurrentItem(current);
    // When no row matches the place, any leftover selection is cleared so no wrong row stays
    // highlighted.
    if (!current)
        clearSelection();
}

void LibrarySidebar::choose(QTreeWidgetItem* item) {
    if (!item || m_refreshing)
        return;
    const QUrl url = item->data(0, UrlRole).toUrl();
    switch (Entry(item->data(0, EntryRole).toInt())) {
    case Entry::home:
        m_model.open(Source::home(), QString());
        break;
    case Entry::hidden:
        m_model.open(Source::hidden(), QString());
        break;
    case Entry::folder:
    case Entry::share:
        m_model.open(Source::folder(url), QString());
        break;
    case Entry::addFolder:
        Q_EMIT addFolderRequested();
        break;
    // The current prefix is read before locking. After locking, a place that is private is left
    // for Home, so private content does not stay on screen.
    case Entry::lock: {
        const std::optional<QString> place = m_model.currentPrefix();
        MediaMarks::shared().setUnlocked(false);
        if (place && MediaMarks::shared().isPrivate(*place))
            m_model.open(Source::home(), QString());
        break;
    }
    case Entry::connect:
        Q_EMIT connectToServerRequested();
        break;
    case Entry::section:
        break;
    }
    // Buttons among the rows never stay selected; the place shown does.
    select();
}

// The caller owns the returned menu; it is parented to the sidebar, and the context-menu path sets
// it to delete itself on close.
QMenu* LibrarySidebar::folderMenu(const QUrl& folder) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("libraryFolderMenu"));
    LibraryPrivacyButton::add(menu, prefixOf(folder), &m_model);
    menu->addAction(QStringLiteral("Show in Folder"), this,
                    [folder] { PlayerFiles::reveal(folder.toLocalFile()); })
        ->setObjectName(QStringLiteral("showInFolderAction"));
    menu->addAction(QStringLiteral("Remove from Library"), this,
                    [this, folder] { m_model.removeFolder(folder); })
        ->setObjectName(QStringLiteral("removeFromLibraryAction"));
    return menu;
}

void LibrarySidebar::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted anywhere over the sidebar as long as it carries at least one local
    // folder; the row under the pointer plays no part.
    if (!droppedFolders(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void LibrarySidebar::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFolders(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void LibrarySidebar::dropEvent(QDropEvent* event) {
    // Each dropped folder is added in order. Other URLs in the same drop are ignored.
    const QList<QUrl> folders = droppedFolders(event->mimeData());
    if (folders.isEmpty()) {
        event->ignore();
        return;
    }
    for (const QUrl& folder : folders)
        m_model.addFolder(folder);
    event->acceptProposedAction();
}
