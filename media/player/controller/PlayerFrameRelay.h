#pragma once

#include "media/player/stage/MediaVideoFrame.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Carries video frames from GStreamer's streaming thread to the main thread: only the newest
// frame waits, and at most one delivery is queued, so a busy main thread drops frames instead of
// piling them up. stop() (main thread) ends delivery for good.
class PlayerFrameRelay : public std::enable_shared_from_this<PlayerFrameRelay> {
public:
    using Present = std::function<void(const MediaVideoFrame& frame)>;
    PlayerFrameRelay(QObject* context, Present present);

    // Any thread.
    void push(const MediaVideoFrame& frame);
    // Main thread.
    void stop();
    // Frames handed to the main thread so far.
    quint64 presented() const { return m_presented; }

private:
    void flush();

    std::mutex m_lock;
    QPointer<QObject> m_context; // guarded by m_lock
    std::optional<MediaVideoFrame> m_latest;
    bool m_scheduled = false;
    Present m_present;
    std::atomic<bool> m_stopped{false};
    std::atomic<quint64> m_presented{0};
};
