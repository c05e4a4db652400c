/*
 * Draws one selectable card for a conversion target: a bold title, up to two wrapped lines of
 * detail and, on the chosen card, a size line pinned to the bottom. The tile is painted inside a
 * kRing-wide margin left free for the focus ring. sizeHint adds that margin, the padding and the
 * text lines into one fixed height. Hover, check and focus change only colors and the ring, and
 * each change repaints through update().
 */
#include "converter/ui/FormatButton.h"

#include "converter/ui/ConverterStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QTextLayout>

namespace {

constexpr int kPadding = 10;
// Room outside the tile for the keyboard's focus ring.
constexpr int kRing = 3;

QFont titleFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont smallFont(const QFont& base) {
    QFont font = base;
    // The detail and size lines use 85% of the base point size, so 10 pt becomes 8.5 pt.
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

// Up to `lines` lines of `text` wrapped into `width`, the last one elided.
QStringList wrapped(const QString& text, const QFont& font, int width, int lines) {
    QStringList result;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Stops at `lines` entries or when the layout runs out of text, so a short detail gives a
    // single line.
    while (result.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // When the last allowed line still leaves text after it, the whole remainder from that
        // line's start is elided into one line. With lines = 2 and three lines' worth of text, the
        // second entry ends in an ellipsis.
        if (result.size() == lines - 1 && line.textStart() + line.textLength() < text.size())
            result.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
        else
            result.append(part.trimmed());
    }
    layout.endLayout();
    return result;
}

} // namespace

FormatButton::FormatButton(const QString& targetId, const QString& title, const QString& detail,
                           QWidget* parent)
    : QAbstractButton(parent)
    , m_targetId(targetId)
    , m_title(title)
    , m_detail(detail) {
    setObjectName(QStringLiteral("format-") + targetId);
    setCheckable(true);
    // One of many: a screen reader hears a radio button, and the arrow keys move to the card in
    // that direction (the one below for Down), taking the choice along as radio buttons do.
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setAccessibleDescription(detail);
    setToolTip(detail);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FormatButton::setSizeLine(const QString& line) {
    // An unchanged line skips the accessible-name update and the repaint.
    if (line == m_sizeLine)
        return;
    m_sizeLine = line;
    // Screen readers hear the size line together with the title, as "title, line".
    setAccessibleName(line.isEmpty() ? m_title : m_title + QStringLiteral(", ") + line);
    update();
}

QSize FormatButton::sizeHint() const {
    const QFontMetrics title(titleFont(font()));
    const QFontMetrics small(smallFont(font()));
    // Sums the ring, the padding, the title, a 4-point gap, two detail line spacings, another gap
    // and one size line. Every card gets the same height whether or not it shows a size line.
    const int height =
        kRing * 2 + kPadding * 2 + title.height() + 4 + small.lineSpacing() * 2 + 4 + small.height();
    return QSize(190, height);
}

QSize FormatButton::minimumSizeHint() const {
    // A narrower minimum than the 190-point hint lets a grid squeeze cards down to 170 wide.
    return QSize(170, sizeHint().height());
}

void FormatButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FormatButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FormatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool dark = ConverterStyle::isDark(pal);
    const QColor accent = ConverterStyle::accent(pal);
    // The tile is inset by kRing on every side, so the focus ring drawn near the widget's edge
    // never overlaps it.
    const QRectF box = QRectF(rect()).adjusted(kRing, kRing, -kRing, -kRing);

    QColor fill =
        dark ? QColor(255, 255, 255, m_hovered ? 22 : 12) : QColor(255, 255, 255, m_hovered ? 235 : 200);
    QColor border = dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 28);
    qreal borderWidth = 1;
    // A checked card replaces the neutral fill and hairline with a translucent accent fill and a
    // 2-point accent border.
    if (isChecked()) {
        fill = accent;
        fill.setAlpha(dark ? 60 : 30);
        border = accent;
        borderWidth = 2;
    }
    QPainterPath path;
    // The path is inset by half the border width so that the stroke, which is centered on the
    // path, stays inside box.
    path.addRoundedRect(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2),
                        10, 10);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(path);
    // The keyboard's place is a ring around the tile, apart from the chosen tile's fill and frame.
    if (hasFocus()) {
        QPainterPath ring;
        // The 1-point inset keeps the 2-point pen fully inside the widget, and radius 12 follows
        // the tile's radius-10 corners from outside.
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        painter.setPen(QPen(ConverterStyle::focusRing(pal), 2));
        painter.drawPath(ring);
    }

    // The text keeps its place from before the ring had room of its own, so the size line fits.
    const int width = rect().width() - kPadding * 2;
    const int left = kPadding;
    int y = kPadding + kRing;
    const QFont title = titleFont(font());
    const QFont small = smallFont(font());
    painter.setFont(title);
    painter.setPen(isChecked() ? (dark ? accent.lighter(115) : accent.darker(115))
                               : pal.color(QPalette::WindowText));
    const QFontMetrics titleMetrics(title);
    painter.drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, width));
    y += titleMetrics.height() + 4;

    painter.setFont(small);
    painter.setPen(ConverterStyle::secondaryText(pal));
    const QFontMetrics smallMetrics(small);
    // At most two detail lines are drawn, each advancing y by the line spacing.
    for (const QString& line : wrapped(m_detail, small, width, 2)) {
        painter.drawText(QRect(left, y, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += smallMetrics.lineSpacing();
    }
    if (!m_sizeLine.isEmpty()) {
        QFont strong = small;
        strong.setWeight(QFont::DemiBold);
        painter.setFont(strong);
        painter.setPen(dark ? accent.lighter(110) : accent);
        // The size line is placed from the bottom edge, so it keeps its spot however many detail
        // lines were drawn.
        const int bottom = rect().height() - kPadding - kRing - smallMetrics.height();
        painter.drawText(QRect(left, bottom, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(strong).elidedText(m_sizeLine, Qt::ElideRight, width));
    }
}
