#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The standard on/off settings row: a tinted icon, the title with an optional detail below it,
// and a switch. The row shows `isOn` and reports a flip through `set`; it keeps no setting itself.
// A click on the title, the detail or the icon flips the switch as a click on it does.
class ToolToggle : public QWidget {
    Q_OBJECT

public:
    ToolToggle(const QString& title, const QString& detail, const QString& symbol, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    QString title() const;
    QString detail() const;
    // Replaces the icon theme's picture of `symbol` with one drawn by the caller (a component
    // with its own bundled symbols).
    void setIcon(const QPixmap& pixmap);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The user flipped the switch.
    void set(bool on);

private:
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QCheckBox* m_switch = nullptr;
};
