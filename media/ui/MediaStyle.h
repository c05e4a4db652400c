#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// The player's look: its symbols (the icon theme's picture, else our bundled drawing, tinted to
// one colour so they read on the dark glass) and the glass panel behind floating controls.
namespace MediaStyle {

// The icon theme's name standing for a symbol ("play.fill" → "media-playback-start").
QString themeName(const QString& symbol);
// The symbol at `size` points in `color`; "goforward.10" draws the plain arrow with the number.
QPixmap symbol(const QString& name, int size, const QColor& color, qreal ratio = 1.0);
QIcon icon(const QString& name, int size, const QColor& color = Qt::white);

QColor accent();
// The keyboard focus ring on the dark controls: the accent, lighter so that it stands apart from
// the accent fill of a chip that is on.
QColor focusRing();
inline QColor secondary() {
    return QColor(255, 255, 255, 150);
}

// `homeGlass(radius:)`: a rounded translucent dark panel with a 12 % white border.
void paintGlass(QPainter& painter, const QRectF& rect, qreal radius);
// Dark palette for the floating controls, whatever the desktop's colours.
void makeDark(QWidget* widget);

} // namespace MediaStyle
