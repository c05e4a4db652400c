#include "media/ui/MediaSideArrow.h"

#include "media/player/controller/MediaPlayerController.h"
#include "media/ui/MediaStyle.h"

#include <QPainter>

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
    const bool somewhere = m_forward ? index < count - 1 : index > 0;
    const bool shown = m_model->controlsVisible() && count >= 2;
    m_opacity = !shown ? 0 : (somewhere ? 1 : 0.25);
    setEnabled(somewhere && m_model->controlsVisible());
    // Fully transparent takes no clicks either.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_opacity == 0);
    update();
}

void MediaSideArrow::paintEvent(QPaintEvent*) {
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    MediaStyle::paintGlass(painter, rect(), 14);
    const QPixmap chevron =
        MediaStyle::symbol(m_forward ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left"), 20,
                           Qt::white, devicePixelRatioF());
    const QSizeF size = chevron.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), chevron);
}
