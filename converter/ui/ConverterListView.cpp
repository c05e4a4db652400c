/*
 * Shows the converter's queue as a QListView over ConverterListModel, with each row and its
 * buttons painted by ConverterListDelegate instead of child widgets. Mouse and key input ends in
 * activate. activate checks which buttons the row offers now, then tells ConverterModel to cancel,
 * remove or requeue the item, or hands the output path to FileReveal. The view tracks three button
 * states apart: the one the keys are on (m_keyRow, m_keyButton), the one under the pointer
 * (m_hovered) and the one held down (m_pressedRow, m_pressedButton). It passes each to the
 * delegate and repaints only the rows involved. A 60 ms timer repaints visible rows that show
 * spinners and stops itself when none is left.
 */
#include "converter/ui/ConverterListView.h"

#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterListDelegate.h"
#include "converter/ui/ConverterListModel.h"
#include "converter/ui/FileReveal.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

using ConverterRow::Button;
using ItemState = ConverterModel::Status::State;

namespace {

// True for Return or keypad Enter with no modifier besides the keypad flag, so Shift+Return or
// Ctrl+Enter are left to other handlers.
bool isReturn(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Delete and Backspace both count, under the same modifier rule as isReturn.
bool isDelete(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

ConverterListView::ConverterListView(ConverterModel& model, QWidget* parent)
    : QListView(parent)
    , m_source(model) {
    setObjectName(QStringLiteral("fileView"));
    setAccessibleName(QStringLiteral("Files"));
    // One QAction per button in kAllButtons, stored under the button's int value, and each starts
    // disabled until refreshActions enables the ones the current row offers. A button with no
    // title uses its help text as the label. The lambda reads currentIndex when triggered, not
    // when built, so the action works on whichever row is current at that moment.
    for (Button button : ConverterRow::kAllButtons) {
        const QString title = ConverterRow::title(button);
        auto* action = new QAction(title.isEmpty() ? ConverterRow::help(button) : title, this);
        action->setObjectName(ConverterRow::objectName(button));
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, button] { activate(currentIndex(), button); });
        addAction(action);
        m_actions.insert(int(button), action);
    }
    m_model = new ConverterListModel(model, this);
    m_delegate = new ConverterListDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    // Every row has one height unless a failure's message needs more lines (refreshHeights).
    setUniformItemSizes(m_model->tallRows() == 0);
    // Adjust lays the rows out again on each resize, which the wrapped failure messages depend on.
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // The panel behind the list shows through between the rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    connect(m_model, &ConverterListModel::heightsChanged, this, &ConverterListView::refreshHeights);
    // A changed row may have begun converting, so the spinner timer wakes; tickSpinners stops it
    // again if no visible row needs it.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        refreshActions();
        if (!m_spinner.isActive())
            m_spinner.start();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ConverterListView::refreshActions);
    m_spinner.setObjectName(QStringLiteral("rowSpinners"));
    m_spinner.setInterval(60);
    connect(&m_spinner, &QTimer::timeout, this, &ConverterListView::tickSpinners);
    // Rows scrolled into view may have a spinner to turn.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_spinner.isActive())
            m_spinner.start();
    });
}

// The key focus counts only while it sits on the current row and that row, in its present state,
// still offers the button; otherwise the keys are on the row itself. Example: keys on stop of a
// converting row that then finishes give none, because a done row no longer lists stop.
std::optional<Button> ConverterListView::keyButton() const {
    const QModelIndex current = currentIndex();
    if (!m_keyButton || !current.isValid() || m_keyRow != current)
        return std::nullopt;
    const ConverterModel::Item* item = m_model->itemAt(current.row());
    if (!item || !ConverterRow::buttons(item->status.state).contains(*m_keyButton))
        return std::nullopt;
    return m_keyButton;
}

QRect ConverterListView::buttonRect(const QModelIndex& index, Button button) const {
    if (!index.isValid())
        return {};
    // The delegate lays out the buttons for this row's rectangle and index, and rectOf picks out
    // the one asked for.
    return m_delegate->geometry(visualRect(index), index).rectOf(button);
}

void ConverterListView::activate(const QModelIndex& index, Button button) {
    const ConverterModel::Item* item = index.isValid() ? m_model->itemAt(index.row()) : nullptr;
    // Only what the row offers now: a late click on a row that moved on does nothing.
    if (!item || !ConverterRow::buttons(item->status.state).contains(button))
        return;
    // The id and output path are copied out first, so the switch never reads through item once the
    // model has been asked to change.
    const QUuid id = item->id;
    const QString output = item->status.output;
    switch (button) {
    case Button::stop:
        m_source.cancel(id);
        break;
    case Button::remove:
        m_source.remove(id);
        break;
    case Button::again:
        m_source.requeue(id);
        break;
    case Button::open:
        FileReveal::open(output);
        break;
    case Button::reveal:
        FileReveal::showInFolder(output);
        break;
    }
}

// Only rows whose status is waiting are collected; first tracks the lowest such row, since
// selectedIndexes comes in no promised order.
void ConverterListView::removeSelectedWaiting() {
    QList<QUuid> ids;
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        const ConverterModel::Item* item = m_model->itemAt(index.row());
        if (item && item->status.isWaiting()) {
            ids.append(item->id);
            first = first < 0 ? index.row() : std::min(first, index.row());
        }
    }
    if (ids.isEmpty())
        return;
    // All ids are gathered before any removal, because each removal shifts the rows that the
    // selected indexes point at.
    for (const QUuid& id : std::as_const(ids))
        m_source.remove(id);
    // The keys stay in the list, on the row that took the first removed one's place.
    if (m_model->rowCount() > 0) {
        // Example: waiting rows 3 and 5 selected in a list of 5, so first is 3; three rows remain,
        // and min(3, 2) makes row 2 current.
        const QModelIndex next = m_model->index(std::min(first, m_model->rowCount() - 1));
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    }
}

bool ConverterListView::takesReturn() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return false;
    if (keyButton())
        return true;
    // Without a key button, Return belongs to the view only on a done row, where it opens the
    // output.
    const ConverterModel::Item* item = m_model->itemAt(current.row());
    return item && item->status.state == ItemState::done;
}

bool ConverterListView::event(QEvent* event) {
    // ShortcutOverride arrives before the key press; accepting it keeps window shortcuts from
    // firing and lets the press reach keyPressEvent. Delete is always claimed here, even when
    // nothing selected is waiting.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return here is the row's (its button, or opening what it made), not the window's Convert.
        if ((isReturn(key) && takesReturn()) || isDelete(key)) {
            event->accept();
            return true;
        }
    }
    return QListView::event(event);
}

void ConverterListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const ConverterModel::Item* item = current.isValid() ? m_model->itemAt(current.row()) : nullptr;
    const QList<Button> buttons = item ? ConverterRow::buttons(item->status.state) : QList<Button>();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Left and Right walk the buttons the current row offers. Example with [open, reveal, remove]:
    // from the row itself (at = -1) Right goes to open, and two more Rights stop at remove. Left
    // from open (at = 0) puts the keys back on the row.
    if (plain && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) && !buttons.isEmpty()) {
        const std::optional<Button> on = keyButton();
        const qsizetype at = on ? buttons.indexOf(*on) : -1;
        if (event->key() == Qt::Key_Right)
            setKeyButton(buttons.at(std::min(at + 1, buttons.size() - 1)));
        else
            setKeyButton(at > 0 ? std::optional<Button>(buttons.at(at - 1)) : std::nullopt);
        event->accept();
        return;
    }
    // Space presses only when a button has the keys, while Return also opens a done row's output.
    // Anything else is ignored so it travels on to the parent.
    if (isReturn(event) || (plain && event->key() == Qt::Key_Space && keyButton())) {
        if (const std::optional<Button> on = keyButton()) {
            activate(current, *on);
            event->accept();
            return;
        }
        if (isReturn(event) && item && item->status.state == ItemState::done) {
            activate(current, Button::open);
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    if (isDelete(event)) {
        removeSelectedWaiting();
        event->accept();
        return;
    }
    // Shift+F10 builds a keyboard context menu event at the current row's centre, in viewport and
    // global coordinates, and sends it through contextMenuEvent like the menu key.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, visualRect(current).center(),
                               viewport()->mapToGlobal(visualRect(current).center()));
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// The button is looked up only when the point lies on a row; elsewhere both fields stay empty.
ConverterListView::Hit ConverterListView::hitAt(const QPoint& point) const {
    Hit hit;
    hit.index = indexAt(point);
    if (hit.index.isValid())
        hit.button = m_delegate->geometry(visualRect(hit.index), hit.index).buttonAt(point);
    return hit;
}

void ConverterListView::mousePressEvent(QMouseEvent* event) {
    const Hit hit = hitAt(event->position().toPoint());
    // A left press on a button only arms it. The base class is skipped, so the selection and
    // current row stay as they were. m_pressedRow is persistent, so it follows the row if rows
    // above it go away before release.
    if (event->button() == Qt::LeftButton && hit.button) {
        m_pressedRow = hit.index;
        m_pressedButton = hit.button;
        m_delegate->setPressed(hit.index, hit.button);
        setHovered(hit);
        updateRow(hit.index);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ConverterListView::mouseMoveEvent(QMouseEvent* event) {
    setHovered(hitAt(event->position().toPoint()));
    // While a button is held the base class is kept out, so dragging does not extend a selection.
    if (m_pressedButton) {
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void ConverterListView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressedButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const Hit hit = hitAt(event->position().toPoint());
    const QModelIndex pressed = m_pressedRow;
    const Button button = *m_pressedButton;
    // The pressed state is cleared and the row repainted before activate runs, since activate may
    // remove the row.
    m_pressedRow = QPersistentModelIndex();
    m_pressedButton.reset();
    m_delegate->setPressed({}, std::nullopt);
    updateRow(pressed);
    event->accept();
    // A press dragged off its button and let go elsewhere does nothing, as with a real button.
    if (event->button() == Qt::LeftButton && hit.index == pressed && hit.button == button)
        activate(pressed, button);
}

void ConverterListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Two quick clicks on a button are two clicks.
    if (hitAt(event->position().toPoint()).button) {
        // Sent on as a press, the second click arms the button again, and its release triggers it.
        mousePressEvent(event);
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void ConverterListView::leaveEvent(QEvent* event) {
    // Leaving the view drops the hover highlight and the pointing cursor.
    setHovered({});
    QListView::leaveEvent(event);
}

void ConverterListView::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex index = currentIndex();
    // A right click acts on the row under the pointer. An unselected row becomes the whole
    // selection, while a selected one only becomes current, so a multiple selection survives. The
    // menu key and Shift+F10 use the current row.
    if (event->reason() == QContextMenuEvent::Mouse) {
        index = indexAt(event->pos());
        if (index.isValid() && !selectionModel()->isSelected(index))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        else if (index.isValid())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    const ConverterModel::Item* item = index.isValid() ? m_model->itemAt(index.row()) : nullptr;
    if (!item)
        return;
    // The menu shows the view's own actions, so they are refreshed first for their enabled state
    // and per-file tooltips; the menu deletes itself on close, and the actions stay with the view.
    refreshActions();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (Button button : ConverterRow::buttons(item->status.state))
        menu->addAction(action(button));
    menu->popup(event->globalPos());
    event->accept();
}

void ConverterListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // Moving to another row puts the keys back on the row itself and clears the spoken button
    // name.
    m_keyButton.reset();
    m_keyRow = current;
    m_delegate->setKeyFocus(current, std::nullopt);
    setAccessibleDescription(QString());
    // Both rows repaint: the old one loses its focus ring and the new one gains it.
    updateRow(previous);
    updateRow(current);
    refreshActions();
}

void ConverterListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A failure's message wraps anew at the new width.
    if (m_model->tallRows() > 0)
        scheduleDelayedItemsLayout();
}

// The key button is tied to the row that is current now, and the delegate draws the ring there.
void ConverterListView::setKeyButton(std::optional<Button> button) {
    const QModelIndex current = currentIndex();
    m_keyRow = current;
    m_keyButton = button;
    m_delegate->setKeyFocus(current, button);
    updateRow(current);
    // A screen reader hears which button of which file the keys are on.
    const ConverterModel::Item* item = current.isValid() ? m_model->itemAt(current.row()) : nullptr;
    setAccessibleDescription(button && item ? ConverterRow::accessibleName(*button, *item) : QString());
}

void ConverterListView::setHovered(const Hit& hit) {
    // Moves that stay on the same row and button return early, so small pointer moves repaint
    // nothing.
    if (hit.index == m_hovered.index && hit.button == m_hovered.button)
        return;
    const QModelIndex before = m_hovered.index;
    m_hovered = hit;
    m_delegate->setHovered(hit.index, hit.button);
    updateRow(before);
    updateRow(hit.index);
    // The pointing hand shows only over a button.
    if (hit.button)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void ConverterListView::refreshActions() {
    const QModelIndex current = currentIndex();
    const ConverterModel::Item* item = current.isValid() ? m_model->itemAt(current.row()) : nullptr;
    const QList<Button> offered = item ? ConverterRow::buttons(item->status.state) : QList<Button>();
    // Actions for buttons the row does not offer are disabled, and every action is disabled when
    // there is no current row.
    for (Button button : ConverterRow::kAllButtons) {
        QAction* act = action(button);
        if (!act)
            continue;
        act->setEnabled(offered.contains(button));
        // Each says which file it acts on.
        act->setToolTip(item && offered.contains(button) ? ConverterRow::accessibleName(button, *item)
                                                         : ConverterRow::help(button));
    }
}

void ConverterListView::refreshHeights() {
    // Uniform sizes let the list skip measuring each row, so they stay on only while no row needs
    // extra height; the layout is then redone on a later turn.
    setUniformItemSizes(m_model->tallRows() == 0);
    scheduleDelayedItemsLayout();
}

void ConverterListView::tickSpinners() {
    // Each tick moves the shared phase by 2 for every spinner the delegate draws.
    m_phase += 2;
    m_delegate->setSpinnerPhase(m_phase);
    bool any = false;
    const QRect shown = viewport()->rect();
    // Walks down from the top visible row and stops past the viewport's bottom, at the end of the
    // list, or after 200 rows. Only rows whose status shows a spinner are repainted.
    QModelIndex index = indexAt(shown.topLeft());
    for (int guard = 0; index.isValid() && guard < 200; ++guard) {
        const QRect rect = visualRect(index);
        if (rect.top() > shown.bottom())
            break;
        const ConverterModel::Item* item = m_model->itemAt(index.row());
        if (item && ConverterRow::showsSpinner(item->status)) {
            any = true;
            viewport()->update(rect);
        }
        index = m_model->index(index.row() + 1);
    }
    // Asleep until a row changes again.
    if (!any)
        m_spinner.stop();
}

// An invalid index, such as a previous row that was none, is skipped.
void ConverterListView::updateRow(const QModelIndex& index) {
    if (index.isValid())
        viewport()->update(visualRect(index));
}
