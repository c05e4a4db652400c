#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class EQBandSlider;
class MediaPlayerController;
class MediaPlayerModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

// The panel for speed, volume, the equaliser and rotation, a popup attached to the bar's adjust
// button while the model's `showAdjust` is set. Closing it by clicking elsewhere clears the flag
// through the controller. Sections: "Speed", "Volume", the equaliser and (video only) "Rotate".
class MediaAdjustPanel : public QFrame {
    Q_OBJECT

public:
    MediaAdjustPanel(MediaPlayerController& controller, QWidget* parent = nullptr);

    // Shows the panel next to `anchor` (above it when there is no room below).
    void popUp(QWidget* anchor);

    // "1.5×"; "150 % boost".
    static QString speedValue(double rate);
    static QString volumeValue(double volume);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Capsule buttons: the accent colour when on, faint white when off.
    static QString chipStyle();
    static void styleChip(QPushButton* chip);
    QPushButton* chip(const QString& text, const QString& name);
    void refresh();

    QPointer<MediaPlayerController> m_controller;
    MediaPlayerModel* m_model;
    QLabel* m_speedValue = nullptr;
    QSlider* m_speed = nullptr;
    QList<QPair<QPushButton*, double>> m_speedChips;
    QCheckBox* m_keepPitch = nullptr;
    QLabel* m_volumeValue = nullptr;
    QSlider* m_volume = nullptr;
    QList<QPair<QPushButton*, double>> m_volumeChips;
    QLabel* m_volumeCaption = nullptr;
    QCheckBox* m_eqOn = nullptr;
    QToolButton* m_preset = nullptr;
    QList<EQBandSlider*> m_bands;
    QWidget* m_rotateSection = nullptr;
    QLabel* m_rotateValue = nullptr;
};
