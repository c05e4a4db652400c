#pragma once

#include "library/marks/MediaMarks.h"
#include "library/model/LibraryCard.h"
#include "library/ui/LibraryCardGeometry.h"

#include <QElapsedTimer>
#include <QListView>
#include <QPersistentModelIndex>
#include <QTimer>

#include <optional>

class LibraryCardDelegate;

// The library's cards over any item model answering LibraryRoles (a folder's listing, a home
// shelf): a wrapping grid, or a shelf of one scrolling row. Cards are painted by its own
// LibraryCardDelegate, never made of widgets, so a folder of 10,000 files scrolls like a plain
// list and asks for the pictures of the cards on screen only.
//
// A click on a card or its play control, or Return, asks to play it (a folder tile: to open it);
// the rating and hide buttons of the hovered card change MediaMarks at once; a right click, the
// Menu key or Shift+F10 asks for the card's menu, which its owner shows (LibraryCardMenu). The
// pointer's card goes to LibraryHover::shared(), so one card in the window shows hover controls.
// Whoever creates the view names it (objectName) and owns it like any widget. Main thread only.
class LibraryCardView : public QListView {
    Q_OBJECT

public:
    enum class Layout { grid, shelf };

    explicit LibraryCardView(Layout layout, QWidget* parent = nullptr);
    ~LibraryCardView() override;

    Layout cardLayout() const { return m_layout; }
    LibraryCardDelegate* cardDelegate() const { return m_delegate; }
    void setModel(QAbstractItemModel* model) override;

    // The mark a rating or hiding of `index` stores: its key, title and kind, the card's origin
    // when it is a card, else the local file its key names, dated now.
    static MediaMarks::Mark markFor(const QModelIndex& index);
    // The card `index` stands for: the model's own card when it has one, else one made of the
    // roles (a listed file), for LibraryCardMenu.
    static LibraryCard cardFor(const QModelIndex& index);

Q_SIGNALS:
    void playRequested(const QModelIndex& index);
    void folderRequested(const QModelIndex& index);
    void menuRequested(const QModelIndex& index, const QPoint& globalPos);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void hoverAt(const QPoint& position);
    void leave();
    void act(const QModelIndex& index, LibraryCardGeometry::Control control);
    // Where a menu request came from: X11 sends the Menu key as a key press and as a keyboard
    // context menu event, other platforms one of them.
    enum class MenuSource { menuKey, keyboardEvent, other };
    void requestMenu(const QModelIndex& index, const QPoint& globalPos, MenuSource source);
    void updateRows(const QList<int>& rows);
    void pruneRecord();
    void noteScroll();

    Layout m_layout;
    LibraryCardDelegate* m_delegate = nullptr;
    std::optional<QString> m_hoverKey; // the key this view last gave LibraryHover
    QPersistentModelIndex m_pressed;
    LibraryCardGeometry::Control m_pressedControl = LibraryCardGeometry::Control::none;
    MenuSource m_menuSource = MenuSource::other;
    QElapsedTimer m_menuAt;
    QList<QMetaObject::Connection> m_modelConnections;
    // Restarted by every scroll; when it fires, the cards on screen ask for their pictures.
    QTimer m_settle;
};
