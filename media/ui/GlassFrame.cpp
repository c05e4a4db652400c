/*
 * Paints a frame as the shared glass panel with the corner radius it was built with, on a
 * translucent background with the dark palette.
 */
#include "media/ui/GlassFrame.h"

#include "media/ui/MediaStyle.h"

#include <QPainter>

GlassFrame::GlassFrame(qreal radius, QWidget* parent)
    : QFrame(parent)
    , m_radius(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    MediaStyle::makeDark(this);
}

void GlassFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    MediaStyle::paintGlass(painter, rect(), m_radius);
}
