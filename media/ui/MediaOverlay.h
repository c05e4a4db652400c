#pragma once

#include <QWidget>

class GlassFrame;
class MediaPlayerModel;
class QLabel;
class QPropertyAnimation;

// The centred messages over the stage: the toast, the "preparing" box with its spinner and the
// failure box. Never takes a click: everything reaches the stage underneath.
class MediaOverlay : public QWidget {
    Q_OBJECT

public:
    MediaOverlay(MediaPlayerModel& model, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // Gives every text the size it needs at the width the window leaves, wrapped into lines.
    void fitTexts();

    MediaPlayerModel& m_model;
    GlassFrame* m_toast = nullptr;
    QLabel* m_toastText = nullptr;
    QPropertyAnimation* m_toastFade = nullptr;
    GlassFrame* m_preparing = nullptr;
    QLabel* m_preparingText = nullptr;
    GlassFrame* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QLabel* m_failureNext = nullptr;
};
