#pragma once

#include "converter/ui/ConverterRow.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

class QAbstractItemView;

// Paints a row of the converter's file list, as the row widgets looked: the file's icon, its name
// shortened in the middle, the status line (spinner and "Converting…", the progress bar and
// "N %", "Saved as …" with its check mark, the failure in orange on up to three lines, "Stopped",
// the waiting size line) and the row's buttons drawn by the application's style, with their
// hover, pressed and keyboard-focus looks. Where things sit comes from ConverterRow; which button
// is hovered, held or has the keys is told by the view. Reads the rows through
// ConverterListModel. Main thread.
class ConverterListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ConverterListDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the parts of the row at `index` sit when it is drawn in `rect`.
    ConverterRow::Geometry geometry(const QRect& rect, const QModelIndex& index) const;
    // The help shown at `point` of the row drawn in `rect`: a button's help, a failure's whole
    // message, or the file's name.
    QString toolTipAt(const QRect& rect, const QModelIndex& index, const QPoint& point) const;
    // How many lines the row's status line takes at the view's width.
    int statusLines(const QModelIndex& index) const;
    ConverterRow::Measures measures() const;

    static QColor statusColor(ConverterRow::Tone tone, const QPalette& palette);

    // The button under the pointer, the one held down and the one the keyboard is on (none for
    // the row itself); each is drawn so.
    void setHovered(const QModelIndex& index, std::optional<ConverterRow::Button> button);
    void setPressed(const QModelIndex& index, std::optional<ConverterRow::Button> button);
    void setKeyFocus(const QModelIndex& index, std::optional<ConverterRow::Button> button);
    // Steps the mini spinners of rows that have just started.
    void setSpinnerPhase(int phase) { m_phase = phase; }

private:
    struct Mark {
        QPersistentModelIndex index;
        std::optional<ConverterRow::Button> button;
        bool on(const QModelIndex& at, ConverterRow::Button which) const {
            return button == which && index.isValid() && index == at;
        }
    };

    QSize buttonSize(ConverterRow::Button button) const;
    QFont captionFont() const;
    void refreshFonts() const;
    void paintStatus(QPainter* painter, const QRect& status, const QModelIndex& index,
                     const QPalette& palette) const;
    void paintButton(QPainter* painter, const QRect& rect, const QModelIndex& index,
                     ConverterRow::Button button, const QPalette& palette) const;
    QPixmap fileIcon(const QModelIndex& index, const QPalette& palette, qreal ratio) const;
    QIcon symbolIcon(ConverterRow::Button button, const QPalette& palette) const;

    QAbstractItemView* m_view;
    Mark m_hovered;
    Mark m_pressed;
    Mark m_keyFocus;
    int m_phase = 0;
    // Measured for the view's font; measured again when it changes.
    mutable QFont m_font;
    mutable QFont m_caption;
    mutable ConverterRow::Measures m_measures;
    mutable QHash<int, QSize> m_buttonSizes;
    // The file type icons and tinted symbols every row shares.
    mutable QHash<QString, QPixmap> m_icons;
    mutable QHash<QString, QIcon> m_symbols;
};
