#pragma once

#include "media/entries/MediaEntry.h"
#include "media/player/controller/MediaPlayerModel.h"
#include "media/player/controller/PlayerScrub.h"
#include "media/player/controller/PlayerSound.h"
#include "media/player/engine/MediaPlaybackEngine.h"
#include "media/transcode/PlaybackTranscoder.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class MediaStage;
class MediaPlayerWindow;
class PlayerEntryPlayback;
class PlayerPictures;

// The controller of one player window and the only writer of its model: it loads the entry in
// view (a picture, or video and sound through the engine, directly or through the transcoder's
// stream), restores and records resume points, writes the watch history when an entry is left,
// applies the end-of-item rule, steps through the list, runs the slideshow, and carries out every
// operation of the controls and the keyboard. It knows its window and stage only through the
// MediaPlayerWindow and MediaStage interfaces, which the views attach; without them it runs
// headless. Main thread only; every asynchronous answer (engine check, transcoder, seek, trash,
// timers) first checks that its entry is still the one in view, and a late answer changes
// nothing.
class MediaPlayerController : public QObject {
    Q_OBJECT

public:
    // A scroll event from the stage or the control bar.
    struct Scroll {
        // Horizontal and vertical deltas (pixels for trackpads, degrees/8 for wheels).
        QPointF delta;
        // Trackpad (pixel) deltas rather than a classic wheel.
        bool precise = false;
        // Natural scrolling: the device already reverses the direction.
        bool inverted = false;
    };

    // Builds the state for the list at `index` and applies the stored audio settings; nothing is
    // loaded until start().
    MediaPlayerController(const QList<MediaEntry>& entries, int index, QObject* parent = nullptr);
    // Leaves the entry (history and resume point written) unless the window already closed.
    ~MediaPlayerController() override;

    MediaPlayerModel* model() const { return m_model; }

    // The views attach themselves before start(); either may be null (headless). The controller
    // does not own them and must outlive neither: the window calls windowClosed() when it goes.
    void attach(MediaStage* stage, MediaPlayerWindow* window);
    MediaStage* stage() const { return m_stage; }
    MediaPlayerWindow* window() const { return m_window; }
    // Loads the entry in view.
    void start();

    // Called once when the window has closed (set by the registry).
    std::function<void()> onClose;

    // --- Entries, playback, slideshow
    void togglePlay();
    void toggleSlideshow();
    void step(int count);
    // --- Seeking
    void seekBy(double seconds);
    void seekTo(double seconds);
    void beginScrub();
    void scrubTo(double seconds);
    void endScrub();
    void scrollSeek(const Scroll& scroll);
    void frameStep(int frames);
    // --- Sound and speed
    void setVolume(double volume, bool announce);
    void toggleMute();
    void setRate(double rate);
    void stepRate(bool faster);
    void setKeepPitch(bool on);
    void setEQ(bool on);
    void setEQBand(int band, double db);
    // A preset of PlayerAudioEffects::presets() by name; an unknown name does nothing.
    void applyPreset(const QString& name);
    // "Volume 150 % (boost)".
    QString volumeText() const;
    // Hands volume and equaliser to the engine and the effects element.
    void applyAudio();
    // --- Rotation, zoom, window
    void rotateBy(int degrees);
    void setRotation(int degrees);
    void toggleFullScreen();
    void resetZoom();
    void zoomBy(double factor);
    // From the stage: its zoom changed.
    void zoomChanged(double zoom);
    // From the stage: the picture is zoomed in on `region` (normalised to it), which covers
    // `pixels` on screen; the stage's showDetail gets that part at full detail.
    void pictureDetailWanted(const QRectF& region, const QSize& pixels);
    // From the adjust panel.
    void setShowAdjust(bool open);
    // --- Files
    void trashCurrent();
    void revealInFinder();
    // --- Feedback and focus
    void showToast(const QString& text);
    void showControls();
    void refocus();
    // --- Window events
    void windowClosed();
    void fullScreenChanged(bool fullScreen);

    // A key press on the stage (Qt::Key, modifiers, typed text); false when the keyboard map does
    // not handle it.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);

    // "1:05", "1:02:03".
    static QString clock(double seconds);

    // For tests and benchmarks: the engine of the entry in view (none for pictures), the
    // transcoder while one runs, the converted stream's playlist.
    MediaPlaybackEngine* engine() const;
    // Tests: a tolerant seek of the scrub has not landed yet.
    bool seekInFlight() const { return m_scrub.seekInFlight(); }
    // Frames handed to the stage for the entry in view.
    quint64 framesPresented() const;
    PlaybackTranscoder* transcoder() const;
    std::optional<QString> streamPlaylist() const;
    // Tests: how long a source may take to open before the player says it waits, and before it
    // gives up (process-wide).
    static void setOpenTimeLimitsForTesting(int slowMs, int limitMs);
    // Tests: the pictures' loader.
    PlayerPictures* pictures() const { return m_pictures; }
    // Tests: an audio sink launch line for every engine this controller creates.
    void setAudioSinkForTesting(const QString& description) { m_audioSinkForTesting = description; }
    std::shared_ptr<PlayerAudioEffects> audioEffects() const { return m_sound.effects(); }

Q_SIGNALS:
    // The entry in view was loaded (pictures: shown or failed; media: the engine started).
    void loaded();
    // The engine answered its check for the entry in view and playback started (or failed).
    void started();
    // Every exact seek that finished, with its position (tests and benchmarks wait for it).
    void seekFinished(double seconds);

private:
    // The playback of `entry`: the current one, or a new one in its place.
    PlayerEntryPlayback& playbackFor(const MediaEntry& entry);
    // The transcoder's answer for the stream being played; none for direct playback.
    const std::optional<PlaybackTranscoder::Ready>& known() const;
    // How far the converted stream being played reaches; none for direct playback.
    std::optional<double> converted() const;
    void load();
    // The entry's source is there (or is a server's): show or start it, through the transcoder
    // when `convert`.
    void openSource(const MediaEntry& entry, bool convert);
    void watchOpening();
    void openTakesLong();
    // The entry cannot be shown: `text` in the failure overlay, nothing left running for it.
    void openFailed(const QString& text);
    // A runtime error after the start.
    void playbackBroke(const QString& error);
    void showPicture(const MediaEntry& entry);
    void playConverted(const MediaEntry& entry);
    void startPlayer(const QUrl& url, const MediaEntry& entry, bool fallback,
                     std::optional<PlaybackTranscoder::Ready> known);
    void engineChecked(const MediaPlaybackEngine::Check& check);
    void playFailed();
    void startAt(quint64 generation);
    void resumeWait(quint64 generation, double stored, int waited);
    void decideStart(quint64 generation);
    void beginPlayback(double at, std::optional<QString> toast);
    void seekExact(double seconds, std::function<void()> landed);
    void endOfItem();
    void tearDownPlayer();
    void releasePlayer();
    void scheduleSlide();
    // Sends the scrub's tolerant seek to `target`; its landing sends the newest waiting one.
    void scrubSeek(double target);
    void tick();
    void hideControlsNow();
    void sizeWindow(const QSize& size);
    void closeWindow();
    void trashAnswered(const MediaEntry& entry, bool ok);
    double playerTime() const;

    MediaPlayerModel* m_model;
    PlayerPictures* m_pictures;
    MediaStage* m_stage = nullptr;
    MediaPlayerWindow* m_window = nullptr;
    PlayerSound m_sound;
    // What is built for the video or song being played; null otherwise.
    PlayerEntryPlayback* m_playback = nullptr;
    // Bumped by every load and teardown: answers about an entry left change nothing.
    quint64 m_generation = 0;
    QTimer m_tick;
    QTimer m_hideTimer;
    QTimer m_toastTimer;
    QTimer m_slideTimer;
    QTimer m_scrollEndTimer;
    // Watches the entry being opened (see openTakesLong()).
    QTimer m_openWatch;
    bool m_openSlow = false;
    bool m_sizedOnce = false;
    PlayerScrub m_scrub;
    bool m_closed = false;
    QString m_audioSinkForTesting;
};
