/*
 * Wraps a fresh copy of the current application style and draws a 2-pixel rounded ring over the
 * focused control after the base style has painted it. drawControl and drawComplexControl let the
 * base style paint first, then call paintRing for a fixed set of elements. drawPrimitive drops the
 * base style's focus frame everywhere except in item views. paintRing draws only when the option
 * carries State_HasFocus, and picks its colour from how light the palette's window colour is.
 */
#include "common/ui/FocusRingStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

// The base is a new style object of the current style's kind, which the proxy owns, rather than
// the application's existing style object.
FocusRingStyle::FocusRingStyle(const QColor& light, const QColor& dark)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    , m_light(light)
    , m_dark(dark) {}

void FocusRingStyle::install(const QColor& light, const QColor& dark) {
    // Returns when the application style is already a FocusRingStyle, so repeated calls never
    // stack proxies.
    if (qobject_cast<FocusRingStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new FocusRingStyle(light, dark));
}

QColor FocusRingStyle::ringColor(const QPalette& palette) const {
    // A window lightness of 40 (a dark palette) gives m_dark; 200 gives m_light.
    return palette.color(QPalette::Window).lightness() < 128 ? m_dark : m_light;
}

QRectF FocusRingStyle::ringRect(const QRect& rect) {
    // A QRect(0, 0, 100, 30) gives a path from (1, 1) to (99, 29), so the 2-pixel pen centred on
    // it covers pixels 0 to 100 and stays inside the control.
    return QRectF(rect).adjusted(1, 1, -1, -1);
}

void FocusRingStyle::paintRing(const QStyleOption* option, QPainter* painter) const {
    if (!(option->state & State_HasFocus))
        return;
    // Saving and restoring keeps the hint, brush and pen from leaking into whatever the caller
    // paints next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(ringColor(option->palette), 2));
    painter->drawRoundedRect(ringRect(option->rect), 4, 4);
    painter->restore();
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        // A list's current row keeps a frame of its own, in the ring's colour; everywhere else
        // the ring around the whole control replaces the thin frame around its text.
        if (qobject_cast<const QAbstractItemView*>(widget) ||
            (widget && qobject_cast<const QAbstractItemView*>(widget->parentWidget())))
            paintRing(option, painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    switch (element) {
    case CE_PushButton:
    case CE_CheckBox:
    case CE_RadioButton:
        paintRing(option, painter);
        break;
    default:
        break;
    }
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    switch (control) {
    case CC_ComboBox:
    case CC_Slider:
    case CC_ToolButton:
    case CC_SpinBox:
        paintRing(option, painter);
        break;
    default:
        break;
    }
}
