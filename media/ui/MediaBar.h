#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class MediaPlayerController;
class MediaPlayerModel;
class QLabel;
class QSlider;
class QToolButton;

// The floating control bar: one row of controls on a glass panel, chosen by what is in view
// (video and audio get the transport, position, speed and volume; a picture its slideshow and
// rotation). It reads the model and calls the controller; every button gives the keyboard back to
// the stage afterwards. Dragging the bar (anywhere but its sliders and buttons) moves it; where it
// goes is the window's business, reported through `dragged`, `dragEnded` and `resetRequested`.
class MediaBar : public QWidget {
    Q_OBJECT

public:
    MediaBar(MediaPlayerController& controller, QWidget* parent = nullptr);

    QToolButton* adjustButton() const { return m_adjust; }
    // Scrolls over the bar on a picture go to the stage.
    std::function<void(QWheelEvent*)> passScroll;

    // "speaker.slash.fill" when muted or silent, "speaker.wave.3.fill" above 100 %, else
    // "speaker.wave.2.fill".
    static QString volumeSymbol(bool muted, double volume);

Q_SIGNALS:
    // The pointer moved by `translation` (window coordinates) since the drag began.
    void dragged(const QPointF& translation);
    void dragEnded();
    // A double click on the grip.
    void resetRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Drops the controls that do not fit the bar's width, always in the same order (the volume
    // slider, the speed, the skip buttons, the elapsed time), instead of letting them overlap;
    // those that fit again come back.
    void fitControls();
    QToolButton* button(const QString& name, double size, const QString& help);
    void refresh();
    void refreshTimes();
    void refreshVolume();
    void refreshSkips();

    QPointer<MediaPlayerController> m_controller;
    MediaPlayerModel* m_model;
    QWidget* m_grip = nullptr;
    // What fitControls() hid, for it to show again.
    QList<QWidget*> m_dropped;
    QToolButton* m_back = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_forward = nullptr;
    QLabel* m_elapsed = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_remaining = nullptr;
    QToolButton* m_speed = nullptr;
    QToolButton* m_mute = nullptr;
    QSlider* m_volume = nullptr;
    QToolButton* m_slideshow = nullptr;
    QToolButton* m_zoom = nullptr;
    QToolButton* m_adjust = nullptr;
    QToolButton* m_rotate = nullptr;
    QToolButton* m_fullScreen = nullptr;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};
