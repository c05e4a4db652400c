/*
 * push() keeps only the newest frame and queues at most one flush to the context's thread. flush()
 * takes that frame out under the lock and presents it after releasing the lock.
 */
#include "media/player/controller/PlayerFrameRelay.h"

#include <QMetaObject>

PlayerFrameRelay::PlayerFrameRelay(QObject* context, Present present)
    : m_context(context)
    , m_present(std::move(present)) {}

void PlayerFrameRelay::push(const MediaVideoFrame& frame) {
    std::lock_guard lock(m_lock);
    if (m_stopped)
        return;
    m_latest = frame;
    QObject* context = m_context.data();
    if (m_scheduled || !context)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        context, [self = shared_from_this()] { self->flush(); }, Qt::QueuedConnection);
}

void PlayerFrameRelay::stop() {
    std::lock_guard lock(m_lock);
    m_stopped = true;
    m_context = nullptr;
    m_latest.reset();
}

void PlayerFrameRelay::flush() {
    std::optional<MediaVideoFrame> frame;
    {
        std::lock_guard lock(m_lock);
        m_scheduled = false;
        frame.swap(m_latest);
    }
    if (frame && !m_stopped) {
        ++m_presented;
        m_present(*frame);
    }
}
