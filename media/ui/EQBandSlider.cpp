/*
 * Paints one equaliser band and turns pointer and key input into requested gains. Input never
 * changes m_value: every handler emits set, and the shown gain changes only when the owner calls
 * setValue. setValue also updates the accessible description and notifies assistive tools. The
 * geometry shared with the hit test comes from EQBandGeometry, so drawing and pointer mapping
 * agree.
 */
#include "media/ui/EQBandSlider.h"

#include "media/ui/EQBandGeometry.h"
#include "media/ui/MediaStyle.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

EQBandSlider::EQBandSlider(int height, QWidget* parent)
    : QWidget(parent) {
    // The width stays at 20 points; the height is chosen by the caller.
    setFixedSize(20, height);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The description reads "0 dB" from the start, before any setValue call.
    setAccessibleDescription(valueText(m_value));
}

QString EQBandSlider::valueText(float db) {
    // Rounds to the nearest half decibel: 2.26 → 4.52 → 5 → 2.5, giving "+2.5 dB"; −0.2 rounds to
    // zero and reads "0 dB".
    const double rounded = std::round(double(db) * 2) / 2;
    if (rounded == 0)
        return QStringLiteral("0 dB");
    // Negative gains use the typographic minus sign, not a hyphen.
    return (rounded > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) +
           QString::number(std::abs(rounded)) + QStringLiteral(" dB");
}

void EQBandSlider::setValue(float db) {
    // Exact float comparison: repeating the same value skips the accessibility event and the
    // repaint.
    if (m_value == db)
        return;
    m_value = db;
    setAccessibleDescription(valueText(db));
    // The value-change event is only built while an assistive tool is listening.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, double(db));
        QAccessible::updateAccessibility(&change);
    }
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
    // knobY clamps to ±12, so an out-of-range value still draws the knob inside the slider.
    const double knob = EQBandGeometry::knobY(m_value, h);

    // The faint 4-point track runs the full height; the 10-point tick below it marks 0 dB at the
    // centre.
    painter.fillRect(QRectF(centreX - 2, 0, 4, h), QColor(255, 255, 255, 31));
    painter.fillRect(QRectF(centreX - 5, half - 0.5, 10, 1), QColor(255, 255, 255, 64));
    QColor fill = MediaStyle::accent();
    if (m_dimmed)
        fill.setAlphaF(0.35);
    // The fill runs from the centre to the knob in either direction: min picks the upper end and
    // abs the length, so at 0 dB it has zero height.
    painter.fillRect(QRectF(centreX - 2, std::min(half, knob), 4, std::abs(knob - half)), fill);

    const QRectF knobRect(centreX - 5.5, knob - 5.5, 11, 11);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 84));
    // The shadow sits one point lower and half a point larger than the knob on every side.
    painter.drawEllipse(knobRect.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(m_dimmed ? QColor(255, 255, 255, 128) : QColor(Qt::white));
    painter.drawEllipse(knobRect);
    // The focus ring is drawn only while focused; the focus handlers below repaint so it appears
    // and disappears.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(MediaStyle::focusRing(), 2));
        painter.drawEllipse(knobRect.adjusted(-2.5, -2.5, 2.5, 2.5));
    }
}

void EQBandSlider::keyPressEvent(QKeyEvent* event) {
    // Steps start from the value last given through setValue, because the slider keeps no gain of
    // its own.
    const float value = m_value;
    std::optional<float> next;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        next = value + 0.5f;
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        next = value - 0.5f;
        break;
    case Qt::Key_PageUp:
        next = value + 3;
        break;
    case Qt::Key_PageDown:
        next = value - 3;
        break;
    case Qt::Key_End:
        next = 12;
        break;
    case Qt::Key_Home:
        next = -12;
        break;
    case Qt::Key_0:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        next = 0;
        break;
    default:
        // Keys not listed here go to QWidget, so they can still reach other handlers.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The clamp keeps any step inside ±12: at +11.75, Page Up asks 14.75 and emits 12.
    Q_EMIT set(std::clamp(*next, -12.0f, 12.0f));
}

void EQBandSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void EQBandSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void EQBandSlider::ask(double y) {
    // valueAt already limits the result to ±12, so a drag past either end asks for the end value.
    Q_EMIT set(float(EQBandGeometry::valueAt(y, height())));
}

void EQBandSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        ask(event->position().y());
}

void EQBandSlider::mouseMoveEvent(QMouseEvent* event) {
    // Moves count only while the left button is held, which continues a press made on the slider.
    if (event->buttons() & Qt::LeftButton)
        ask(event->position().y());
}

void EQBandSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Q_EMIT set(0);
}
