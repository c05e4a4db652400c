#include "media/ui/EQBandSlider.h"

#include "media/ui/EQBandGeometry.h"
#include "media/ui/MediaStyle.h"

#include <QMouseEvent>
#include <QPainter>

EQBandSlider::EQBandSlider(int height, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(20, height);
    setCursor(Qt::PointingHandCursor);
}

void EQBandSlider::setValue(float db) {
    if (m_value == db)
        return;
    m_value = db;
    update();
}

void EQBandSlider::setDimmed(bool dimmed) {
    if (m_dimmed == dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void EQBandSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double centreX = w / 2;
    const double half = h / 2;
    const double knob = EQBandGeometry::knobY(m_value, h);

    painter.fillRect(QRectF(centreX - 2, 0, 4, h), QColor(255, 255, 255, 31));
    painter.fillRect(QRectF(centreX - 5, half - 0.5, 10, 1), QColor(255, 255, 255, 64));
    QColor fill = MediaStyle::accent();
    if (m_dimmed)
        fill.setAlphaF(0.35);
    painter.fillRect(QRectF(centreX - 2, std::min(half, knob), 4, std::abs(knob - half)), fill);

    const QRectF knobRect(centreX - 5.5, knob - 5.5, 11, 11);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 84));
    painter.drawEllipse(knobRect.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(m_dimmed ? QColor(255, 255, 255, 128) : QColor(Qt::white));
    painter.drawEllipse(knobRect);
}

void EQBandSlider::ask(double y) {
    Q_EMIT set(float(EQBandGeometry::valueAt(y, height())));
}

void EQBandSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        ask(event->position().y());
}

void EQBandSlider::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        ask(event->position().y());
}

void EQBandSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Q_EMIT set(0);
}
