#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning wheel for "something is running": twelve ticks fading behind a turning
// head. It turns only while shown. Main thread.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(int size = 16, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Whether its timer runs (tests).
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr int kTicks = 12;

    int m_size;
    int m_head = 0;
    QTimer m_timer;
};
