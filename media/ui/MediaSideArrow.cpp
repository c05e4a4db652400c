/*
 * Builds a previous or next arrow on the controller's model. The constructor wires a click to a
 * one-entry step and model changes to refresh. refresh computes a target opacity and the enabled
 * state, and a lazily created animation eases the drawn opacity toward that target. paintEvent
 * draws the glass and the chevron at the drawn opacity. The target and the drawn value are kept
 * apart, so a change in the middle of a fade starts from what is on screen.
 */
#include "media/ui/MediaSideArrow.h"

#include "media/player/controller/MediaPlayerController.h"
#include "media/ui/MediaStyle.h"

#include <QPainter>
#include <QVariantAnimation>

MediaSideArrow::MediaSideArrow(MediaPlayerController& controller, bool forward, QWidget* parent)
    : QAbstractButton(parent)
    , m_controller(&controller)
    , m_model(controller.model())
    , m_forward(forward) {
    setObjectName(forward ? QStringLiteral("nextArrow") : QStringLiteral("previousArrow"));
    setFixedSize(40, 56);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(forward ? QStringLiteral("Next file") : QStringLiteral("Previous file"));
    setAccessibleName(toolTip());
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_controller->step(m_forward ? 1 : -1);
        m_controller->refocus();
    });
    for (auto signal : {&MediaPlayerModel::indexChanged, &MediaPlayerModel::filesChanged,
                        &MediaPlayerModel::controlsVisibleChanged})
        connect(m_model, signal, this, &MediaSideArrow::refresh);
    refresh();
}

void MediaSideArrow::refresh() {
    const int count = int(m_model->files().size());
    const int index = m_model->index();
    // With 5 files, the forward arrow has somewhere to go at indexes 0 to 3, and the back arrow at
    // indexes 1 to 4.
    const bool somewhere = m_forward ? index < count - 1 : index > 0;
    const bool shown = m_model->controlsVisible() && count >= 2;
    const double opacity = !shown ? 0 : (somewhere ? 1 : 0.25);
    setEnabled(somewhere && m_model->controlsVisible());
    // Fully transparent takes no clicks either.
    setAttribute(Qt::WA_TransparentForMouseEvents, opacity == 0);
    // An unchanged target starts no new fade, so repeated refreshes leave a running fade alone.
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(200);
        m_fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_drawn = value.toDouble();
            update();
        });
    }
    m_fade->stop();
    // Starting from the drawn value rather than the old target keeps a reversed fade from jumping.
    m_fade->setStartValue(m_drawn);
    m_fade->setEndValue(m_opacity);
    m_fade->start();
}

void MediaSideArrow::paintEvent(QPaintEvent*) {
    // Nothing is drawn at zero opacity, which is also the state before the first fade has run.
    if (m_drawn <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_drawn);
    MediaStyle::paintGlass(painter, rect(), 14);
    const QPixmap chevron =
        MediaStyle::symbol(m_forward ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left"), 20,
                           Qt::white, devicePixelRatioF());
    const QSizeF size = chevron.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), chevron);
}
