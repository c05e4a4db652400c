#pragma once

#include <QWidget>

// One band of the equaliser: a vertical slider 20 points wide whose knob sits at the band's gain.
// Dragging anywhere on it (from the first point of contact) asks for the gain under the pointer
// through `set`; a double click asks for 0. From the keyboard, Up and Down step half a decibel,
// Page Up and Page Down three, Home and End go to the ends and 0 or Delete puts it back to 0. It
// shows what it is given and keeps no gain itself.
class EQBandSlider : public QWidget {
    Q_OBJECT

public:
    explicit EQBandSlider(int height = 96, QWidget* parent = nullptr);

    float value() const { return m_value; }
    void setValue(float db);
    bool dimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);
    // "+2.5 dB", "0 dB", "−12 dB".
    static QString valueText(float db);

Q_SIGNALS:
    void set(float db);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ask(double y);

    float m_value = 0;
    bool m_dimmed = false;
};
