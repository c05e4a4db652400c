#pragma once

#include "converter/ui/ConverterRow.h"

#include <QHash>
#include <QListView>
#include <QTimer>

#include <optional>

class ConverterListDelegate;
class ConverterListModel;
class ConverterModel;
class QAction;

// The converter's file list: one view over ConverterListModel, its rows painted by
// ConverterListDelegate, so a folder of thousands of files costs no widget per file. A click on
// a row's button does what the button says (open, show in folder, stop, remove, convert again);
// the pointer lights the button under it.
//
// Keys: the arrows, Home, End and the page keys move among the rows, with Shift for a range and
// Ctrl for one more; Left and Right step through the current row's buttons (a ring shows which),
// Space or Return presses it; Return on a finished row opens its output; Delete removes the
// selected rows that still wait. The row's actions are also in its context menu (the menu key,
// Shift+F10, a right click) and among the view's actions, each with its name. Main thread.
class ConverterListView : public QListView {
    Q_OBJECT

public:
    explicit ConverterListView(ConverterModel& model, QWidget* parent = nullptr);

    ConverterListModel* listModel() const { return m_model; }
    ConverterListDelegate* rowDelegate() const { return m_delegate; }

    // The current row's button the keys are on, or none (the row itself).
    std::optional<ConverterRow::Button> keyButton() const;
    // Where a row's button is, in the viewport; empty when the row does not offer it.
    QRect buttonRect(const QModelIndex& index, ConverterRow::Button button) const;
    // Does what the row's button does.
    void activate(const QModelIndex& index, ConverterRow::Button button);
    // Takes the selected rows that wait out of the list; converting and finished rows stay.
    void removeSelectedWaiting();
    // The view's action for a button's deed on the current row ("Open", "Show in Folder", …).
    QAction* action(ConverterRow::Button button) const { return m_actions.value(int(button)); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Hit {
        QModelIndex index;
        std::optional<ConverterRow::Button> button;
    };
    Hit hitAt(const QPoint& point) const;
    // Whether Return is this view's: a button has the keys, or the current row is done.
    bool takesReturn() const;
    void setKeyButton(std::optional<ConverterRow::Button> button);
    void setHovered(const Hit& hit);
    void refreshActions();
    void refreshHeights();
    void tickSpinners();
    void updateRow(const QModelIndex& index);

    ConverterModel& m_source;
    ConverterListModel* m_model = nullptr;
    ConverterListDelegate* m_delegate = nullptr;
    QHash<int, QAction*> m_actions;
    QPersistentModelIndex m_keyRow;
    std::optional<ConverterRow::Button> m_keyButton;
    Hit m_hovered;
    QPersistentModelIndex m_pressedRow;
    std::optional<ConverterRow::Button> m_pressedButton;
    QTimer m_spinner;
    int m_phase = 0;
};
