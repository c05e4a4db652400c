/*
 * Draws each list row by hand. The style paints only the row background (selection and hover) with
 * text and icon removed. The painter then draws a 16-pixel symbol, an optional right-aligned size
 * caption, and the name elided into the space that remains. sizeHint gives every row the same
 * height: the taller of the symbol and the font, plus 10.
 */
#include "network/ui/sftp/SFTPEntryDelegate.h"

#include "common/ui/Symbols.h"
#include "network/ui/sftp/SFTPEntryListModel.h"

#include <QApplication>
#include <QPainter>

namespace {

constexpr int kSymbolSize = 16;
constexpr int kMargin = 8;
constexpr int kGap = 8;

QFont captionFont(const QFont& base) {
    QFont font = base;
    // The caption is 85% of the base size with a floor of 6 points, so a 10 pt font gives 8.5 pt.
    // A pixel-sized font reports -1 here, so it gets 6 points.
    font.setPointSizeF(qMax(6.0, base.pointSizeF() * 0.85));
    return font;
}

} // namespace

SFTPEntryDelegate::SFTPEntryDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

void SFTPEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Text and icon are stripped so the style paints only the background; otherwise the name would
    // be drawn twice.
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor muted = text;
    muted.setAlphaF(0.6);
    const bool folder = index.data(SFTPEntryListModel::IsFolderRole).toBool();
    // A folder's symbol uses the active Highlight colour, or the text colour on a selected row so
    // it stays visible over the highlight. Files always use the 60% muted text colour.
    const QColor symbolColor =
        folder ? (selected ? text : palette.color(QPalette::Active, QPalette::Highlight)) : muted;
    // Symbols are rendered at the device's pixel ratio so they stay sharp on high-DPI screens. The
    // ratio is 1.0 when the painter has no device.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    painter->save();
    const QRect row = option.rect.adjusted(kMargin, 0, -kMargin, 0);
    // The symbol is centred vertically and nudged down 1 pixel. With a row centre at y=15, its top
    // is 15-8+1 = 8.
    const QRect symbol(row.left(), row.center().y() - kSymbolSize / 2 + 1, kSymbolSize, kSymbolSize);
    painter->drawPixmap(symbol,
                        Symbols::pixmap(folder ? QStringLiteral("folder.fill") : QStringLiteral("doc"),
                                        kSymbolSize, symbolColor, ratio));

    int right = row.right();
    const QString size = index.data(SFTPEntryListModel::SizeTextRole).toString();
    // Folders have empty size text, so the name takes the full width.
    if (!size.isEmpty()) {
        const QFont caption = captionFont(option.font);
        const int width = QFontMetrics(caption).horizontalAdvance(size);
        painter->setFont(caption);
        painter->setPen(muted);
        painter->drawText(QRect(right - width, row.top(), width, row.height()),
                          Qt::AlignVCenter | Qt::AlignRight, size);
        // The name's right edge moves left by the caption width plus the gap.
        right -= width + kGap;
    }
    // With row.left() at 8, the symbol spans x 8 to 23, and the name starts at 23+1+8 = 32 and
    // runs to `right`.
    const QRect nameRect(symbol.right() + 1 + kGap, row.top(), right - symbol.right() - kGap, row.height());
    painter->setFont(option.font);
    painter->setPen(text);
    const QString name =
        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, nameRect.width());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, name);
    painter->restore();
}

QSize SFTPEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The index is ignored, so every row gets the same height, which matches setUniformItemSizes.
    // A font height of 17 gives 27 pixels. The width of 200 is nominal.
    return QSize(200, qMax(kSymbolSize, option.fontMetrics.height()) + 10);
}
