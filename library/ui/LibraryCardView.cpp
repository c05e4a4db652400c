/*
 * Shows library cards in a QListView painted by one LibraryCardDelegate, either as a wrapping grid
 * or as a single horizontally scrolling row. A left press records the card and control under the
 * pointer, and a release on the same control of the same card acts on it: it changes MediaMarks
 * directly, or it emits playRequested, folderRequested or menuRequested for the owner. The
 * pointer's card key goes to LibraryHover::shared(). Hover and thumbnail changes repaint only the
 * rows the delegate's painted record names, while MediaMarks changes repaint the whole viewport.
 * Scrolling pauses picture requests until the settle timer fires, and the painted record is
 * forgotten on structural model changes and pruned past a limit.
 */
#include "library/ui/LibraryCardView.h"

#include "library/model/LibraryRoles.h"
#include "library/thumbnails/LibraryThumbnails.h"
#include "library/ui/LibraryCardDelegate.h"
#include "library/ui/LibraryHover.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

using Control = LibraryCardGeometry::Control;

// Some platforms send the Menu key both as a key and as a context menu request; one press is
// one menu.
constexpr qint64 sameMenuKeyMs = 300;
// More recorded rows than a few screens' worth: drop those scrolled away.
constexpr int paintedRecordLimit = 400;
// No scrolling for this long and the cards on screen ask for their pictures.
constexpr int settleMs = 150;

} // namespace

// The delegate is created as a child of the view, so the view owns it and it lives exactly as long
// as the view.
LibraryCardView::LibraryCardView(Layout layout, QWidget* parent)
    : QListView(parent)
    , m_layout(layout)
    , m_delegate(new LibraryCardDelegate(this)) {
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // Clicks are handled in mouseReleaseEvent rather than through selection, but the current index
    // still moves with the keyboard for Return and the Menu key.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    // All cards have one size, so Qt can size every row from a single one instead of asking about
    // each of thousands of rows.
    setUniformItemSizes(true);
    setWordWrap(false);
    setSpacing(0);
    // With this off, Tab moves focus out of the view instead of from card to card.
    setTabKeyNavigation(false);

    QPalette dark = palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::AlternateBase})
        dark.setColor(role, LibraryCardDelegate::background);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Highlight, LibraryCardDelegate::accent);
    // The scroll bars take the same palette: a light bar would be the brightest thing on screen.
    dark.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x42));
    dark.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x54));
    dark.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x4B));
    dark.setColor(QPalette::Mid, QColor(0x2A, 0x2A, 0x30));
    dark.setColor(QPalette::Dark, QColor(0x1C, 0x1C, 0x21));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::ButtonText, Qt::white);
    setPalette(dark);
    // Without this the viewport would not fill itself with the dark Base colour behind the painted
    // cards.
    viewport()->setAutoFillBackground(true);

    if (layout == Layout::grid) {
        setViewMode(QListView::IconMode);
        setMovement(QListView::Static);
        setDragEnabled(false);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        // Batched layout places items in chunks of 1000, so a large folder does not stall the
        // event loop while it is laid out.
        setLayoutMode(QListView::Batched);
        setBatchSize(1000);
        setGridSize(LibraryCardGeometry::cardSize);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // One wheel or arrow step scrolls a quarter of a card.
        verticalScrollBar()->setSingleStep(LibraryCardGeometry::cardSize.height() / 4);
    } else {
        setViewMode(QListView::ListMode);
        setFlow(QListView::LeftToRight);
        setWrapping(false);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        horizontalScrollBar()->setSingleStep(LibraryCardGeometry::cardSize.width() / 4);
        // The shelf is exactly one card tall plus its scroll bar, so the bar never covers the
        // cards and the row never grows vertically.
        setFixedHeight(LibraryCardGeometry::cardSize.height() + horizontalScrollBar()->sizeHint().height());
    }

    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    // A pause in scrolling turns requests back on and repaints the whole viewport, so every card
    // now on screen asks for its picture.
    connect(&m_settle, &QTimer::timeout, this, [this] {
        m_delegate->setRequesting(true);
        viewport()->update();
    });

    // Both the old and the new hover key are repainted, so the card that lost the hover drops its
    // controls. Rows come from the delegate's painted record, so only cards this view has painted
    // are touched.
    connect(&LibraryHover::shared(), &LibraryHover::changed, this, [this] {
        const LibraryHover& hover = LibraryHover::shared();
        for (const std::optional<QString>& key : {hover.previousKey(), hover.key()})
            if (key)
                updateRows(m_delegate->paintedRowsKeyed(*key));
    });
    connect(&LibraryThumbnails::shared(), &LibraryThumbnails::changed, this,
            [this](const QUrl& url, bool large) {
                // Only small thumbnails are drawn on cards, so large ones are ignored here.
                if (!large)
                    updateRows(m_delegate->paintedRows(url));
            });
    // A rating, hidden or private-folder change can alter any card's look, so the whole viewport
    // is repainted.
    const auto repaintAll = [this] { viewport()->update(); };
    MediaMarks& marks = MediaMarks::shared();
    connect(&marks, &MediaMarks::ratingsChanged, this, repaintAll);
    connect(&marks, &MediaMarks::hiddenChanged, this, repaintAll);
    connect(&marks, &MediaMarks::privateFoldersChanged, this, repaintAll);
}

LibraryCardView::~LibraryCardView() {
    // Hands the key this view last set back through clearIf, so the shared hover is not left
    // naming a card in a destroyed view.
    if (m_hoverKey)
        LibraryHover::shared().clearIf(*m_hoverKey);
}

void LibraryCardView::setModel(QAbstractItemModel* model) {
    // The old model's signals are dropped first, so they cannot keep wiping the record of a view
    // that has moved on.
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_delegate->forgetPainted();
    QListView::setModel(model);
    // With no model, no connections are kept and the record stays empty.
    if (!model)
        return;
    // Rows no longer name what was painted in them.
    const auto forget = [this] { m_delegate->forgetPainted(); };
    m_modelConnections = {
        connect(model, &QAbstractItemModel::modelReset, this, forget),
        connect(model, &QAbstractItemModel::layoutChanged, this, forget),
        connect(model, &QAbstractItemModel::rowsInserted, this, forget),
        connect(model, &QAbstractItemModel::rowsRemoved, this, forget),
        connect(model, &QAbstractItemModel::rowsMoved, this, forget),
    };
}

// The mark is taken from the card that cardFor builds, so both paths give the same key, title,
// kind and origin.
MediaMarks::Mark LibraryCardView::markFor(const QModelIndex& index) {
    return cardFor(index).mark();
}

LibraryCard LibraryCardView::cardFor(const QModelIndex& index) {
    const QVariant stored = index.data(LibraryRoles::Card);
    if (stored.isValid())
        return stored.value<LibraryCard>();
    LibraryCard card;
    card.key = index.data(LibraryRoles::Key).toString();
    card.name = index.data(Qt::DisplayRole).toString();
    card.kind = index.data(LibraryRoles::Kind).toString();
    // Without a card role, the key is taken to name a local file.
    card.origin = MediaOrigin::file(card.key);
    card.subtitle = index.data(LibraryRoles::Subtitle).toString();
    const QVariant progress = index.data(LibraryRoles::Progress);
    // Progress is only set when the model gives one, so an unset role leaves the card's default.
    if (progress.isValid())
        card.progress = progress.toDouble();
    return card;
}

// Recorded rows can outlive the model's rows; index.isValid() drops any that no longer exist.
void LibraryCardView::updateRows(const QList<int>& rows) {
    if (!model())
        return;
    for (int row : rows) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        if (index.isValid())
            update(index);
    }
}

// Nothing is pruned up to 400 recorded rows. Past that, only rows whose rectangle meets the
// viewport are kept.
void LibraryCardView::pruneRecord() {
    if (m_delegate->paintedCount() <= paintedRecordLimit || !model())
        return;
    const QRect shown = viewport()->rect();
    m_delegate->prunePainted([this, shown](int row) {
        return visualRect(model()->index(row, modelColumn(), rootIndex())).intersects(shown);
    });
}

void LibraryCardView::hoverAt(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    // A point between or past the cards counts as leaving.
    if (!index.isValid()) {
        leave();
        return;
    }
    const QString key = index.data(LibraryRoles::Key).toString();
    m_hoverKey = key;
    LibraryHover::shared().setKey(key);
}

void LibraryCardView::leave() {
    if (!m_hoverKey)
        return;
    LibraryHover::shared().clearIf(*m_hoverKey);
    m_hoverKey.reset();
}

void LibraryCardView::mouseMoveEvent(QMouseEvent* event) {
    hoverAt(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void LibraryCardView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    // Only the left button records a press. The control is found inside that card's own rectangle,
    // so it is an invalid index with Control::none when the press misses every card.
    if (event->button() == Qt::LeftButton) {
        hoverAt(position);
        m_pressed = indexAt(position);
        m_pressedControl = LibraryCardDelegate::controlAt(m_pressed, visualRect(m_pressed), position);
    }
    QListView::mousePressEvent(event);
}

void LibraryCardView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    // The press is copied and cleared before any early return, so a stale press can never pair
    // with a later release.
    const QPersistentModelIndex pressed = m_pressed;
    const Control pressedControl = m_pressedControl;
    m_pressed = QPersistentModelIndex();
    m_pressedControl = Control::none;
    // A press and release on the same control of the same card is a click; sliding off cancels.
    if (!index.isValid() || index != pressed)
        return;
    // For example, a press on a rating button that is released on the play control of the same
    // card does nothing.
    if (LibraryCardDelegate::controlAt(index, visualRect(index), position) == pressedControl)
        act(index, pressedControl);
}

void LibraryCardView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click already played or opened the card; the second must not do it again.
    QListView::mouseDoubleClickEvent(event);
    // The release that follows a double click then meets an empty pressed index, which never
    // equals a valid index, so it does not act.
    m_pressed = QPersistentModelIndex();
    m_pressedControl = Control::none;
}

void LibraryCardView::act(const QModelIndex& index, Control control) {
    // Control::none means the press was on no control, so there is nothing to do.
    if (control == Control::none)
        return;
    // A folder tile opens for any control, including rating and hide, because this check comes
    // first.
    if (index.data(LibraryRoles::IsFolder).toBool()) {
        Q_EMIT folderRequested(index);
        return;
    }
    // A non-negative position means a rating control and indexes MediaMarks::allRatings().
    const int position = LibraryCardGeometry::ratingPosition(control);
    if (position >= 0) {
        // The current rating again clears it (MediaMarks::rate).
        MediaMarks::shared().rate(markFor(index), MediaMarks::allRatings().at(position));
        return;
    }
    if (control == Control::hide) {
        const MediaMarks::Mark mark = markFor(index);
        // Hide toggles, so pressing it on a hidden card unhides it.
        MediaMarks::shared().setHidden(mark, !MediaMarks::shared().isHidden(mark.key));
        return;
    }
    // Any other control, including the card body and its play control, asks to play.
    Q_EMIT playRequested(index);
}

void LibraryCardView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // The keypad flag is ignored, so keypad Enter counts as plain Enter.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        if (current.isValid())
            act(current, Control::card);
        // The key is accepted even with no current card, so the base view never handles it.
        event->accept();
        return;
    }
    const bool menuKey = event->key() == Qt::Key_Menu && plain;
    // Shift+F10 needs exactly Shift; with Ctrl added as well it falls through to the base view.
    if (menuKey || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        if (current.isValid())
            requestMenu(current, viewport()->mapToGlobal(visualRect(current).center()),
                        menuKey ? MenuSource::menuKey : MenuSource::other);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LibraryCardView::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse request opens the menu for the card under the pointer and makes it current. Any
    // other reason opens it at the centre of the current card.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            setCurrentIndex(index);
            requestMenu(index, event->globalPos(), MenuSource::other);
        }
    } else if (currentIndex().isValid()) {
        requestMenu(currentIndex(), viewport()->mapToGlobal(visualRect(currentIndex()).center()),
                    MenuSource::keyboardEvent);
    }
    // Accepted even over empty space, so the request does not travel on to the parent.
    event->accept();
}

void LibraryCardView::requestMenu(const QModelIndex& index, const QPoint& globalPos, MenuSource source) {
    // Mouse requests always emit and leave the last source alone. For example, a Menu key press at
    // 0 ms records menuKey and emits, and a keyboard context event at 40 ms is a different source
    // within 300 ms, so it is dropped and recorded. Another key press at 500 ms emits again, and
    // two Menu key presses in a row both emit because their source is the same.
    if (source != MenuSource::other) {
        // The same press reaching us the other way.
        const bool twin = m_menuSource != MenuSource::other && m_menuSource != source && m_menuAt.isValid() &&
                          m_menuAt.elapsed() < sameMenuKeyMs;
        m_menuSource = source;
        m_menuAt.start();
        if (twin)
            return;
    }
    Q_EMIT menuRequested(index, globalPos);
}

bool LibraryCardView::viewportEvent(QEvent* event) {
    // The pointer leaving the viewport clears this view's hover.
    if (event->type() == QEvent::Leave)
        leave();
    return QListView::viewportEvent(event);
}

void LibraryCardView::noteScroll() {
    // Cards scrolled into view wait for the scrolling to pause before asking for pictures: a
    // fling through thousands of cards asks for none of those it passes, and making pictures
    // (a frame grab is a whole ffmpeg run) never competes with the scrolling for the processor.
    m_delegate->setRequesting(false);
    m_settle.start();
}

void LibraryCardView::scrollContentsBy(int dx, int dy) {
    // Requests stop before the base view moves the cards, so none of the newly exposed cards ask
    // while scrolling.
    noteScroll();
    QListView::scrollContentsBy(dx, dy);
    // The wheel moves cards under a still pointer.
    if (m_hoverKey && viewport()->underMouse())
        hoverAt(viewport()->mapFromGlobal(QCursor::pos()));
    // Pruning after each scroll drops the rows that have just left the screen.
    pruneRecord();
}
