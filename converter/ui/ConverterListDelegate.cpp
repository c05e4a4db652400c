/*
 * Paints each row of the file list from the queue item the list model shows at the index, and
 * answers the row's height and tooltips. refreshFonts measures name, line and button heights for
 * the view's font. geometry hands those measures, the state's buttons and their sizes to
 * ConverterRow::layout. paint, sizeHint and toolTipAt all place things through geometry, so what
 * is drawn and what is hit-tested agree. The hovered, pressed and key-focus marks that the view
 * sets choose each button's look in paintButton, and button sizes, file icons and tinted symbols
 * are kept in mutable hashes filled on first use.
 */
#include "converter/ui/ConverterListDelegate.h"

#include "common/ui/FocusRingStyle.h"
#include "converter/ui/ConverterListModel.h"
#include "converter/ui/ConverterStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace {

using ConverterRow::Button;
using State = ConverterModel::Status::State;

// Icon size of the untitled buttons' symbols, used both when measuring the probe button and when
// painting, so the painted button matches its measured size.
constexpr QSize kSymbolSize(20, 20);
// Side of the done state's check mark; the status text then starts kCheckSize + 6 pixels further
// right.
constexpr int kCheckSize = 14;

// Null when the index belongs to another model or its row has left. paint returns early on null
// and geometry lays the row out as waiting with no buttons; paintStatus and fileIcon dereference
// the item and rely on paint having checked it.
const ConverterModel::Item* itemOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const ConverterListModel*>(index.model());
    return model ? model->itemAt(index.row()) : nullptr;
}

// The text cut into lines of `width`, at most `maxLines`; the last one shortened when more follows.
QStringList wrap(const QString& text, const QFont& font, int width, int maxLines) {
    const QFontMetrics metrics(font);
    // With one line allowed or no width, the result is the whole text elided to the width (clamped
    // at 0) as a single entry.
    if (maxLines <= 1 || width <= 0)
        return {metrics.elidedText(text, Qt::ElideRight, std::max(0, width))};
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaking anywhere lets a long word, such as a path without spaces, still wrap instead of
    // overflowing the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Once maxLines - 1 lines are taken, all text from this line on is joined onto one line
        // (simplified turns line breaks into spaces) and elided. With maxLines 3 and text needing
        // five lines, lines one and two are kept and the third ends in an ellipsis.
        if (lines.size() == maxLines - 1) {
            lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // At least one entry is returned, so a caller counting lines never gets zero.
    return lines.isEmpty() ? QStringList{QString()} : lines;
}

// The application style's own ring colour when that style is a FocusRingStyle, otherwise
// ConverterStyle's, so the row ring matches the rings of real controls.
QColor ringColor(const QPalette& palette) {
    if (const auto* style = qobject_cast<const FocusRingStyle*>(QApplication::style()))
        return style->ringColor(palette);
    return ConverterStyle::focusRing(palette);
}

} // namespace

// The view is the delegate's parent and the widget whose font, focus, style and viewport it reads.
ConverterListDelegate::ConverterListDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view) {}

void ConverterListDelegate::refreshFonts() const {
    const QFont font = m_view->font();
    // Measuring is skipped while the view's font is unchanged and measures exist; nameHeight stays
    // 0 only before the first measuring.
    if (font == m_font && m_measures.nameHeight > 0)
        return;
    m_font = font;
    m_caption = font;
    // The caption is 90 % of the font: a 13 pt font gives 11.7 pt, and a 12 px font gives
    // qRound(10.8) = 11 px, never below 1 px.
    if (font.pointSizeF() > 0)
        m_caption.setPointSizeF(font.pointSizeF() * 0.9);
    else
        m_caption.setPixelSize(std::max(1, qRound(font.pixelSize() * 0.9)));
    // Button sizes depend on m_font, so they are dropped here, after m_font is set and before
    // buttonSize is asked again below.
    m_buttonSizes.clear();
    // Lines as tall as a label of the font makes them, so rows keep the height they had as widgets.
    // The status lines' arrow and ellipsis may come from a taller fallback font.
    QLabel label(QStringLiteral("Xg"));
    label.setFont(m_font);
    // nameHeight uses the main font; lineHeight below uses the caption font.
    m_measures.nameHeight = label.sizeHint().height();
    label.setFont(m_caption);
    label.setText(QStringLiteral("Xg → …"));
    m_measures.lineHeight = label.sizeHint().height();
    int tallest = 0;
    // The tallest over every button, not only those one state shows, so buttonHeight is the same
    // for every row.
    for (Button button : ConverterRow::kAllButtons)
        tallest = std::max(tallest, buttonSize(button).height());
    m_measures.buttonHeight = tallest;
}

ConverterRow::Measures ConverterListDelegate::measures() const {
    // Refreshed first so a change of the view's font is seen before the measures are returned.
    refreshFonts();
    return m_measures;
}

QFont ConverterListDelegate::captionFont() const {
    // Refreshed first so the caption follows the view's current font.
    refreshFonts();
    return m_caption;
}

QSize ConverterListDelegate::buttonSize(Button button) const {
    // Cached per button until refreshFonts clears the cache after a font change.
    if (const auto found = m_buttonSizes.constFind(int(button)); found != m_buttonSizes.constEnd())
        return *found;
    // As big as the push and tool buttons the rows had, asked of such buttons themselves.
    QSize size;
    const QString title = ConverterRow::title(button);
    // A titled button is measured as a push button with that title, an untitled one as an
    // auto-raised tool button with its symbol, the kinds paintButton draws.
    if (!title.isEmpty()) {
        QPushButton probe(title);
        probe.setFont(m_font);
        size = probe.sizeHint();
    } else {
        QToolButton probe;
        probe.setFont(m_font);
        probe.setAutoRaise(true);
        probe.setIconSize(kSymbolSize);
        probe.setIcon(ConverterStyle::symbolIcon(ConverterRow::symbol(button), Qt::gray));
        size = probe.sizeHint();
    }
    m_buttonSizes.insert(int(button), size);
    return size;
}

ConverterRow::Geometry ConverterListDelegate::geometry(const QRect& rect, const QModelIndex& index) const {
    refreshFonts();
    const ConverterModel::Item* item = itemOf(index);
    const State state = item ? item->status.state : State::waiting;
    const QList<Button> buttons = item ? ConverterRow::buttons(state) : QList<Button>();
    QList<QSize> sizes;
    for (Button button : buttons)
        sizes.append(buttonSize(button));
    // A failed row recovers its line count from the height the view gave it: the extra height over
    // a one-line row, in whole lines, plus one. With a one-line row of 60 and lineHeight 15, a
    // rect 90 high gives (90 - 60) / 15 + 1 = 3. The count is then capped by the state's maxLines.
    const int lines = state == State::failed
                          ? std::max(1, (rect.height() - ConverterRow::height(m_measures, 1)) /
                                                std::max(1, m_measures.lineHeight) +
                                            1)
                          : 1;
    return ConverterRow::layout(rect, m_measures, std::min(lines, ConverterRow::maxLines(state)), buttons,
                                sizes);
}

int ConverterListDelegate::statusLines(const QModelIndex& index) const {
    const ConverterModel::Item* item = itemOf(index);
    // States allowed only one line answer 1 without wrapping anything.
    if (!item || ConverterRow::maxLines(item->status.state) <= 1)
        return 1;
    refreshFonts();
    // A one-line row at the viewport's width, used only to learn how wide the status area is.
    const QRect row(0, 0, m_view->viewport()->width(), ConverterRow::height(m_measures, 1));
    const int width = geometry(row, index).status.width();
    // The failure message is wrapped with the caption font at that width, up to the state's line
    // limit.
    return int(
        wrap(item->status.message, m_caption, width, ConverterRow::maxLines(item->status.state)).size());
}

QSize ConverterListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    refreshFonts();
    // The width is a fixed 200; only the height follows the row's status line count.
    return QSize(200, ConverterRow::height(m_measures, statusLines(index)));
}

QColor ConverterListDelegate::statusColor(ConverterRow::Tone tone, const QPalette& palette) {
    switch (tone) {
    case ConverterRow::Tone::success:
        return ConverterStyle::success(palette);
    case ConverterRow::Tone::warning:
        return ConverterStyle::warning(palette);
    case ConverterRow::Tone::secondary:
        break;
    }
    // Tone::secondary, and any tone the switch does not list, falls through to the secondary text
    // colour.
    return ConverterStyle::secondaryText(palette);
}

void ConverterListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const ConverterModel::Item* item = itemOf(index);
    if (!item)
        return;
    const QPalette& palette = option.palette;
    const ConverterRow::Geometry places = geometry(option.rect, index);
    // Saved once here and restored at the end, so pen, brush, font and antialiasing do not leak
    // into the next row's painting.
    painter->save();
    ConverterStyle::paintPanel(*painter, places.panel, 12, palette);
    painter->setRenderHint(QPainter::Antialiasing);
    // The fill is inset by half a pixel so its antialiased edge stays inside the panel.
    const QRectF panel = QRectF(places.panel).adjusted(0.5, 0.5, -0.5, -0.5);
    if (option.state & QStyle::State_Selected) {
        QColor fill = ConverterStyle::accent(palette);
        // The accent tint is stronger on a dark palette (alpha 60) than on a light one (38).
        fill.setAlpha(ConverterStyle::isDark(palette) ? 60 : 38);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(panel, 12, 12);
    }
    // The row that has the keys is ringed as a focused control is, unless one of its buttons has them.
    const bool keys = m_view->hasFocus() && index == m_view->currentIndex();
    // When the key-focus mark names a button of this row, the ring is left off and paintButton
    // gives that button the focus look instead.
    if (keys && !(m_keyFocus.index == index && m_keyFocus.button)) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(ringColor(palette), 2));
        // Inset by one pixel so the 2-pixel pen stays inside the panel.
        painter->drawRoundedRect(QRectF(places.panel).adjusted(1, 1, -1, -1), 12, 12);
    }

    // The device pixel ratio lets icons render at device resolution; 1.0 when the painter has no
    // device.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(places.icon.topLeft(), fileIcon(index, palette, ratio));

    painter->setFont(m_font);
    painter->setPen(palette.color(QPalette::WindowText));
    const QString name = QFileInfo(item->url).fileName();
    // Eliding in the middle keeps both the start and the end of the name, with its extension.
    painter->drawText(places.name, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(m_font).elidedText(name, Qt::ElideMiddle, places.name.width()));

    paintStatus(painter, places.status, index, palette);
    // buttons and buttonRects are parallel lists: entry i of each belongs to the same button.
    for (qsizetype i = 0; i < places.buttons.size(); ++i)
        paintButton(painter, places.buttonRects.at(i), index, places.buttons.at(i), palette);
    painter->restore();
}

void ConverterListDelegate::paintStatus(QPainter* painter, const QRect& status, const QModelIndex& index,
                                        const QPalette& palette) const {
    const ConverterModel::Item* item = itemOf(index);
    const auto* model = qobject_cast<const ConverterListModel*>(index.model());
    const ConverterModel::Status& state = item->status;
    const int line = m_measures.lineHeight;
    const QColor accent = ConverterStyle::accent(palette);
    QColor track = accent;
    track.setAlpha(45);
    painter->setFont(m_caption);
    const QFontMetrics metrics(m_caption);
    int left = status.left();

    // The running states draw a spinner or a bar with a short text and return; the other states
    // fall through to the wrapped status text.
    if (ConverterRow::showsSpinner(state) || ConverterRow::showsBar(state)) {
        QRect bar;
        QString text;
        if (ConverterRow::showsBar(state)) {
            // The bar's rect leaves room for the percentage text's width.
            text = ConverterRow::percentText(state.fraction);
            bar = ConverterRow::barRect(status, line, metrics.horizontalAdvance(text));
        } else {
            // The spinner track has a fixed width and is centred vertically in the first line.
            text = QStringLiteral("Converting…");
            bar = QRect(status.left(), status.top() + (line - ConverterRow::kBarHeight) / 2,
                        ConverterRow::kSpinnerWidth, ConverterRow::kBarHeight);
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(track);
        painter->drawRoundedRect(bar, 3, 3);
        painter->setBrush(accent);
        if (ConverterRow::showsBar(state)) {
            // The fraction is clamped to 0..1 first: a 120-pixel bar at 0.42 fills int(50.4) = 50
            // pixels, and at 1.5 fills all 120.
            const int filled = int(bar.width() * qBound(0.0, state.fraction, 1.0));
            if (filled > 0)
                painter->drawRoundedRect(QRect(bar.left(), bar.top(), filled, bar.height()), 3, 3);
        } else {
            // A short piece going back and forth along the track while nothing is measured yet.
            const int piece = bar.width() / 3;
            const int span = bar.width() - piece;
            // The piece moves right for span steps and then back for span steps. With a 60-pixel
            // track: piece 20, span 40, and phase 50 gives step 50, so at = 80 - 50 = 30.
            const int step = m_phase % (2 * span);
            const int at = step < span ? step : 2 * span - step;
            painter->drawRoundedRect(QRect(bar.left() + at, bar.top(), piece, bar.height()), 3, 3);
        }
        // The text starts 8 pixels after a bar or 6 after a spinner.
        left = bar.right() + 1 + (ConverterRow::showsBar(state) ? 8 : 6);
        painter->setPen(ConverterStyle::secondaryText(palette));
        painter->drawText(QRect(left, status.top(), std::max(0, status.right() + 1 - left), line),
                          Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }

    if (state.state == State::done) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Rendered at the device ratio so the mark stays sharp on high-density screens.
        const QPixmap check = ConverterStyle::symbol(QStringLiteral("checkmark.circle.fill"),
                                                     ConverterStyle::success(palette), kCheckSize, ratio);
        painter->drawPixmap(QPoint(left, status.top() + (line - kCheckSize) / 2), check);
        left += kCheckSize + 6;
    }
    const QRect box(left, status.top(), std::max(0, status.right() + 1 - left), status.height());
    // As many lines as whole line heights fit in the box, at least one. The text is the row's
    // status text from the source model, empty when the model is not a ConverterListModel.
    const QStringList lines = wrap(model ? ConverterRow::statusText(model->source(), *item) : QString(),
                                   m_caption, box.width(), std::max(1, box.height() / std::max(1, line)));
    // One colour for all the lines, chosen by the state's tone.
    painter->setPen(statusColor(ConverterRow::tone(state.state), palette));
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter->drawText(QRect(box.left(), box.top() + int(i) * line, box.width(), line),
                          Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
}

QIcon ConverterListDelegate::symbolIcon(Button button, const QPalette& palette) const {
    const QColor color = ConverterStyle::secondaryText(palette);
    // Keyed by symbol and ARGB colour, so after a palette change a new tint is made rather than
    // the old one reused.
    const QString key = ConverterRow::symbol(button) + QLatin1Char('|') + color.name(QColor::HexArgb);
    if (const auto found = m_symbols.constFind(key); found != m_symbols.constEnd())
        return *found;
    const QIcon icon = ConverterStyle::symbolIcon(ConverterRow::symbol(button), color);
    m_symbols.insert(key, icon);
    return icon;
}

void ConverterListDelegate::paintButton(QPainter* painter, const QRect& rect, const QModelIndex& index,
                                        Button button, const QPalette& palette) const {
    QStyle* style = m_view->style();
    QStyle::State state = QStyle::State_Enabled;
    if (m_view->isActiveWindow())
        state |= QStyle::State_Active;
    // A held button looks pressed only while the pointer is still over it; dragging off it shows
    // it raised again.
    const bool pressed = m_pressed.on(index, button) && m_hovered.on(index, button);
    if (m_hovered.on(index, button))
        state |= QStyle::State_MouseOver;
    // The focus look needs the view focused and this row current, so a mark left on another row
    // draws nothing.
    if (m_keyFocus.on(index, button) && m_view->hasFocus() && index == m_view->currentIndex())
        state |= QStyle::State_HasFocus;
    // Drawn without the view as their widget: the style would take them for the list's items.
    if (!ConverterRow::title(button).isEmpty()) {
        QStyleOptionButton option;
        option.initFrom(m_view);
        option.palette = palette;
        // Metrics of m_font, the same font the button was measured with in buttonSize.
        option.fontMetrics = QFontMetrics(m_font);
        option.rect = rect;
        option.text = ConverterRow::title(button);
        option.state = state | (pressed ? QStyle::State_Sunken : QStyle::State_Raised);
        painter->save();
        painter->setFont(m_font);
        style->drawControl(QStyle::CE_PushButton, &option, painter, nullptr);
        painter->restore();
        return;
    }
    QStyleOptionToolButton option;
    option.initFrom(m_view);
    option.palette = palette;
    option.rect = rect;
    option.icon = symbolIcon(button, palette);
    option.iconSize = kSymbolSize;
    option.toolButtonStyle = Qt::ToolButtonIconOnly;
    option.subControls = QStyle::SC_ToolButton;
    // While pressed, the tool button's sub-control is marked active so the style draws it held
    // down.
    option.activeSubControls = pressed ? QStyle::SC_ToolButton : QStyle::SC_None;
    // Auto-raise draws the button flat until hovered, matching the auto-raised probe it was
    // measured with.
    option.state = state | QStyle::State_AutoRaise | (pressed ? QStyle::State_Sunken : QStyle::State_Raised);
    style->drawComplexControl(QStyle::CC_ToolButton, &option, painter, nullptr);
}

QPixmap ConverterListDelegate::fileIcon(const QModelIndex& index, const QPalette& palette,
                                        qreal ratio) const {
    const ConverterModel::Item* item = itemOf(index);
    // The key holds the icon names, the kind's symbol, the device ratio and the accent colour, so
    // the same type at another ratio or palette gets its own pixmap.
    const QString key = item->iconName + QLatin1Char('|') + item->genericIconName + QLatin1Char('|') +
                        item->kind.symbol() + QLatin1Char('|') + QString::number(ratio) + QLatin1Char('|') +
                        ConverterStyle::accent(palette).name();
    if (const auto found = m_icons.constFind(key); found != m_icons.constEnd())
        return *found;
    // The type's icon names were found when the file was added, off the main thread.
    QIcon icon;
    // The type's specific icon name is tried first, then its generic one.
    if (!item->iconName.isEmpty())
        icon = QIcon::fromTheme(item->iconName);
    if (icon.isNull() && !item->genericIconName.isEmpty())
        icon = QIcon::fromTheme(item->genericIconName);
    QPixmap pixmap;
    if (!icon.isNull()) {
        // The theme icon is rendered at kIconSize square for the device ratio.
        pixmap = icon.pixmap(QSize(ConverterRow::kIconSize, ConverterRow::kIconSize), ratio);
    } else {
        // No theme icon for this type: the kind's own symbol, centred in the icon's square.
        pixmap = QPixmap(QSize(ConverterRow::kIconSize, ConverterRow::kIconSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.drawPixmap(QPoint(2, 2), ConverterStyle::symbol(item->kind.symbol(),
                                                                ConverterStyle::accent(palette), 24, ratio));
    }
    m_icons.insert(key, pixmap);
    return pixmap;
}

QString ConverterListDelegate::toolTipAt(const QRect& rect, const QModelIndex& index,
                                         const QPoint& point) const {
    const ConverterModel::Item* item = itemOf(index);
    if (!item)
        return {};
    // The same geometry as paint, so each tip belongs to what is drawn under the pointer.
    const ConverterRow::Geometry places = geometry(rect, index);
    // Buttons come first, then a failed row's status area (its message may have been cut to a few
    // lines), then the name or icon for the full file name.
    if (const auto button = places.buttonAt(point))
        return ConverterRow::help(*button);
    if (item->status.state == State::failed && places.status.contains(point))
        return item->status.message;
    if (places.name.contains(point) || places.icon.contains(point))
        return QFileInfo(item->url).fileName();
    return {};
}

bool ConverterListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = toolTipAt(option.rect, index, event->pos());
    if (text.isEmpty()) {
        // With nothing to show, a tip still up from another spot is hidden and the event is
        // ignored.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    // Bound to the row's rect in the viewport, so the tip closes when the pointer leaves the row.
    QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    return true;
}

void ConverterListDelegate::setHovered(const QModelIndex& index, std::optional<Button> button) {
    // Only stored: the index is persistent, so the mark follows the row when rows move and stops
    // matching once it leaves; repainting is the caller's task.
    m_hovered = {index, button};
}

void ConverterListDelegate::setPressed(const QModelIndex& index, std::optional<Button> button) {
    // Stored the same way as the hover mark; a button looks pressed only while both marks name it.
    m_pressed = {index, button};
}

void ConverterListDelegate::setKeyFocus(const QModelIndex& index, std::optional<Button> button) {
    // Stored the same way; a mark without a button means the row itself has the keys and gets the
    // ring.
    m_keyFocus = {index, button};
}
