/*
 * Supplies the player's shared look. Symbol, theme-name and icon requests are forwarded to the
 * common Symbols helpers. The file also fixes the accent and focus colours, paints the translucent
 * glass panel and gives the floating controls a dark palette.
 */
#include "media/ui/MediaStyle.h"

#include "common/ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace MediaStyle {

QString themeName(const QString& symbol) {
    return Symbols::themeName(symbol);
}

QPixmap symbol(const QString& name, int size, const QColor& color, qreal ratio) {
    return Symbols::pixmap(name, size, color, ratio);
}

QIcon icon(const QString& name, int size, const QColor& color) {
    return Symbols::icon(name, size, color);
}

QColor accent() {
    return QColor(0xA7, 0x8B, 0xFA);
}

QColor focusRing() {
    // QColor::lighter with a factor of 135 raises the accent's brightness by 35 %, clamped at full
    // brightness.
    return accent().lighter(135);
}

void paintGlass(QPainter& painter, const QRectF& rect, qreal radius) {
    // Saving and restoring the painter leaves the caller's render hints, pen and brush as they
    // were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border stroke on whole pixels inside `rect`, so
    // the outer half of the stroke is not clipped at the edge.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    painter.fillPath(path, QColor(28, 28, 32, 205));
    // An alpha of 31 out of 255 is the 12 % white border, and the fill's 205 keeps the panel
    // slightly see-through.
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));
    painter.drawPath(path);
    painter.restore();
}

void makeDark(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(28, 28, 32));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Button, QColor(60, 60, 66));
    palette.setColor(QPalette::Base, QColor(40, 40, 46));
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::PlaceholderText, secondary());
    // Disabled colours are set only for button and window text. The other disabled roles keep
    // whatever the widget's palette already had.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 90));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 90));
    widget->setPalette(palette);
}

} // namespace MediaStyle
