/*
 * Animates the wheel: an 80 ms timer moves the head one tick and repaints, and each paint draws
 * every tick around the centre, rotating one step at a time. Each tick's opacity depends on how
 * far it lies behind the head. Showing starts the timer and hiding stops it.
 */
#include "network/ui/editor/BusySpinner.h"

#include <QPainter>

BusySpinner::BusySpinner(int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size) {
    setFixedSize(size, size);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_head = (m_head + 1) % kTicks;
        update();
    });
}

QSize BusySpinner::sizeHint() const {
    return {m_size, m_size};
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = m_size / 2.0 - 1;
    const qreal inner = outer * 0.5;
    QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < kTicks; ++i) {
        // The head is darkest; the ticks behind it fade out.
        const int behind = (m_head - i + kTicks) % kTicks;
        // Alpha runs from 1.0 at the head down to 0.25 for the tick eleven steps behind: 1 - 0.75
        // * 11 / 11. The arithmetic is in floating point, so the ticks in between fade evenly.
        color.setAlphaF(1.0 - 0.75 * behind / (kTicks - 1));
        painter.setPen(QPen(color, qMax(1.5, m_size / 10.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        painter.rotate(360.0 / kTicks);
    }
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}
