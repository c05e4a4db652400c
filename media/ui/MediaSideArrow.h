#pragma once

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

class MediaPlayerController;
class MediaPlayerModel;

// The previous or next arrow at the window's side: a 40 × 56 glass button. Invisible while the
// controls are hidden or the list has one entry; faint and disabled when there is nowhere to go.
class MediaSideArrow : public QAbstractButton {
    Q_OBJECT

public:
    MediaSideArrow(MediaPlayerController& controller, bool forward, QWidget* parent = nullptr);

    bool forward() const { return m_forward; }
    // 0, 0.25 or 1.
    double shownOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<MediaPlayerController> m_controller;
    MediaPlayerModel* m_model;
    bool m_forward;
    double m_opacity = 0;
    // The opacity drawn, which follows m_opacity over 0.2 s.
    double m_drawn = 0;
    QVariantAnimation* m_fade = nullptr;
};
