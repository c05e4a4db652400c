#pragma once

#include <QColor>
#include <QProxyStyle>

// The application's style with one change: the control that has the keyboard focus is ringed in
// the accent colour (2 pixels, rounded) instead of the desktop style's thin outline or dotted
// frame around a check box's text. The ring surrounds the whole control, check boxes and radio
// buttons included, so every focused control looks alike and never like a selected one (the
// selection is a fill). Main thread.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT

public:
    // `light` on light palettes, `dark` on dark ones; the style it wraps is the current one.
    FocusRingStyle(const QColor& light, const QColor& dark);

    // Wraps the application's style, once.
    static void install(const QColor& light, const QColor& dark);

    QColor ringColor(const QPalette& palette) const;
    // The ring's place inside a control's rectangle.
    static QRectF ringRect(const QRect& rect);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    void paintRing(const QStyleOption* option, QPainter* painter) const;

    QColor m_light;
    QColor m_dark;
};
