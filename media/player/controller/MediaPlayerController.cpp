/*
 * Drives one player over a list of entries. load() first tears down whatever served the previous
 * entry, resets the model, checks a local path on a pool thread and then opens the entry as a
 * picture, directly in a playback engine, or through the transcoder. A generation counter, raised
 * by every tear-down and failure, together with comparisons against the model's current entry,
 * lets late answers from threads, timers, seeks and the transcoder be dropped. The engine and
 * transcoder for an entry live in a PlayerEntryPlayback that is replaced when the entry changes
 * and deleted later. Engine signals then drive duration, resume, end-of-item and failure handling,
 * while the rest maps keys, scrolling, sound, zoom, rotation and file commands onto the model,
 * stage and window.
 */
#include "media/player/controller/MediaPlayerController.h"

#include "common/Log.h"
#include "common/MediaApp.h"
#include "converter/ffmpeg/FFmpeg.h"
#include "media/entries/LocalPath.h"
#include "media/player/MediaPlayer.h"
#include "media/player/controller/PlayerEntryPlayback.h"
#include "media/player/controller/PlayerPictures.h"
#include "media/player/files/PlayerFiles.h"
#include "media/player/files/PlayerSource.h"
#include "media/player/files/RecentFiles.h"
#include "media/player/logic/PlayerKeys.h"
#include "media/player/logic/PlayerRules.h"
#include "media/player/stage/MediaPlayerWindow.h"
#include "media/player/stage/MediaStage.h"
#include "media/settings/MediaPlayerSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThreadPool>

#include <cmath>

namespace {

// tick() polls the engine's position, duration and playing state every 250 ms while an engine
// runs.
constexpr int kTickMs = 250;
// Controls hide 2.5 s after the latest showControls, if hideControlsNow allows it.
constexpr int kHideMs = 2500;
constexpr int kToastMs = 1100;
constexpr int kScrollEndMs = 300;
constexpr int kResumePollMs = 500;
// resumeWait gives up after this many polls, each kResumePollMs apart.
constexpr int kResumePolls = 60; // 30 s
// A source that has not opened after this long shows that the player is waiting for it ...
int slowOpenMs = 3000;
// ... and after this long it fails: a disk or a share that stopped answering never answers.
int openLimitMs = 20000;

// "clip.mkv" gives "MKV"; a name without a suffix gives an empty string.
QString upperExtension(const QString& name) {
    return QFileInfo(name).suffix().toUpper();
}

} // namespace

// The model gets the list and index at once; nothing is loaded until start().
MediaPlayerController::MediaPlayerController(const QList<MediaEntry>& entries, int index, QObject* parent)
    : QObject(parent)
    , m_model(new MediaPlayerModel(this))
    , m_pictures(new PlayerPictures(this))
    , m_sound(*m_model) {
    m_model->setFiles(entries);
    m_model->setIndex(index);

    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &MediaPlayerController::tick);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &MediaPlayerController::hideControlsNow);
    m_toastTimer.setSingleShot(true);
    connect(&m_toastTimer, &QTimer::timeout, this, [this] { m_model->setToast(std::nullopt); });
    m_slideTimer.setSingleShot(true);
    // The timeout is ignored when the slideshow was switched off meanwhile.
    connect(&m_slideTimer, &QTimer::timeout, this, [this] {
        if (!m_model->slideshow())
            return;
        // At the last picture the index is set to -1 so step(1) lands on 0: with five files, index
        // 4 becomes -1 and step(1) targets 0, wrapping the slideshow.
        if (m_model->index() == m_model->files().size() - 1)
            m_model->setIndex(-1);
        step(1);
    });
    m_scrollEndTimer.setSingleShot(true);
    connect(&m_scrollEndTimer, &QTimer::timeout, this, &MediaPlayerController::endScrub);
    m_openWatch.setSingleShot(true);
    connect(&m_openWatch, &QTimer::timeout, this, &MediaPlayerController::openTakesLong);
}

// These are file-scope values, so the new limits apply to every controller in the process.
void MediaPlayerController::setOpenTimeLimitsForTesting(int slowMs, int limitMs) {
    slowOpenMs = slowMs;
    openLimitMs = limitMs;
}

MediaPlayerController::~MediaPlayerController() {
    // windowClosed sets m_closed after its own tear-down, so the resume point and history are
    // written only once.
    if (!m_closed) {
        m_closed = true;
        tearDownPlayer();
    }
}

// Both may stay null (headless); every use of m_stage and m_window below checks them first.
void MediaPlayerController::attach(MediaStage* stage, MediaPlayerWindow* window) {
    m_stage = stage;
    m_window = window;
}

void MediaPlayerController::start() {
    load();
}

quint64 MediaPlayerController::framesPresented() const {
    return m_playback ? m_playback->framesPresented() : 0;
}

MediaPlaybackEngine* MediaPlayerController::engine() const {
    return m_playback ? m_playback->engine() : nullptr;
}

PlaybackTranscoder* MediaPlayerController::transcoder() const {
    return m_playback ? m_playback->transcoder() : nullptr;
}

std::optional<QString> MediaPlayerController::streamPlaylist() const {
    return m_playback ? m_playback->streamPlaylist() : std::nullopt;
}

std::optional<double> MediaPlayerController::converted() const {
    const auto playlist = streamPlaylist();
    return playlist ? std::optional<double>(PlaybackTranscoder::available(*playlist)) : std::nullopt;
}

const std::optional<PlaybackTranscoder::Ready>& MediaPlayerController::known() const {
    // A static empty optional lets the reference stay valid when there is no playback.
    static const std::optional<PlaybackTranscoder::Ready> none;
    return m_playback ? m_playback->known : none;
}

PlayerEntryPlayback& MediaPlayerController::playbackFor(const MediaEntry& entry) {
    // A different entry gets a fresh playback; the old one is deleted later because the caller may
    // be running inside one of its signals.
    if (!m_playback || m_playback->entry() != entry) {
        if (m_playback)
            m_playback->deleteLater();
        m_playback = new PlayerEntryPlayback(entry, this);
    }
    return *m_playback;
}

// ---------------------------------------------------------------------------------------------
// Loading and leaving entries

void MediaPlayerController::load() {
    // Tear-down comes first: it saves the resume point and history for the entry being left and
    // raises the generation, so answers still pending for it are dropped.
    tearDownPlayer();
    const auto entry = m_model->entry();
    // With no current entry (an empty list) nothing loads and the controls are not shown.
    if (!entry)
        return;
    m_model->setKind(entry->kind);
    m_model->setFailed(std::nullopt);
    m_model->setCurrent(0);
    m_model->setDuration(0);
    m_model->setEffectsAvailable(true);
    if (m_stage)
        m_stage->resetZoom(false);
    // The rotation is stored per entry key and applied without animation.
    const int rotation = MediaPlayerSettings::rotation(entry->key);
    m_model->setRotation(rotation);
    if (m_stage)
        m_stage->setRotation(rotation, false);
    if (m_window) {
        m_window->setTitles(entry->name, m_model->position());
        m_window->setRepresentedFile(entry->local ? entry->url : QUrl());
    }
    // Pictures never play; with a slideshow on, each new picture restarts the slide timer.
    if (entry->kind == PlayerMediaKind::image) {
        m_model->setPlaying(false);
        if (m_model->slideshow())
            scheduleSlide();
    } else if (m_stage) {
        if (entry->kind == PlayerMediaKind::video)
            m_stage->showVideo();
        else
            m_stage->showImage({}, true);
    }
    showControls();
    // The watch runs for every kind, remote ones included, until an answer stops it.
    watchOpening();
    // Remote entries skip the path check, the recent documents and conversion.
    if (!entry->local) {
        openSource(*entry, false);
        return;
    }
    // What the path is, looked at off the main thread: a share that stopped answering blocks
    // even there, and a FIFO or a device must never be opened.
    const quint64 generation = m_generation;
    QPointer<MediaPlayerController> guard(this);
    // By the path's bytes: a name that does not decode is there all the same.
    const LocalPath path = LocalPath::fromUrl(entry->url);
    // A hidden or private file is played without a trace in the desktop's recent documents.
    const bool remember = MediaPlayer::shared().mayRemember(*entry);
    // The entry is copied into the task, since the model may move to another entry before it
    // finishes.
    QThreadPool::globalInstance()->start([guard, generation, path, remember, entry = *entry] {
        const PlayerSource::State state = PlayerSource::state(path);
        // Only a path that is a regular file, and only when the discretion allows it, is added to
        // the recent documents; an undecodable name gets its type by extension alone.
        if (state == PlayerSource::State::file && remember)
            RecentFiles::add(
                path,
                path.readable()
                    ? QMimeDatabase().mimeTypeForFile(path.text()).name()
                    : QMimeDatabase().mimeTypeForFile(path.fileName(), QMimeDatabase::MatchExtension).name());
        // Asks GStreamer's registry, which its first start scans: here, not on the main thread.
        const bool convert = state == PlayerSource::State::file && entry.kind != PlayerMediaKind::image &&
                             FFmpeg::available() && PlaybackTranscoder::needsConversion(entry.url);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, state, entry, convert] {
                // The answer is dropped if the controller is gone, a tear-down or failure raised
                // the generation, or the model shows another entry.
                if (!guard || guard->m_generation != generation || guard->m_model->entry() != entry)
                    return;
                // A path that is not a regular file fails with the text PlayerSource gives for its
                // state.
                if (const auto failure = PlayerSource::failure(state)) {
                    guard->openFailed(*failure);
                    return;
                }
                guard->openSource(entry, convert);
            },
            Qt::QueuedConnection);
    });
}

void MediaPlayerController::openSource(const MediaEntry& entry, bool convert) {
    // Pictures emit loaded() themselves, when the picture's answer arrives.
    if (entry.kind == PlayerMediaKind::image) {
        showPicture(entry);
        return;
    }
    if (convert)
        playConverted(entry);
    else
        startPlayer(entry.url, entry, true, std::nullopt);
    // For video and audio, loaded() follows the start of the engine or transcoder, not the first
    // frame.
    Q_EMIT loaded();
}

void MediaPlayerController::watchOpening() {
    m_openSlow = false;
    // After slowOpenMs openTakesLong shows the waiting note; engineChecked, a picture's answer or
    // a failure stops the watch first.
    m_openWatch.start(slowOpenMs);
}

// The first timeout shows the note and re-arms for the rest of the limit; with 3000 and 20000 the
// second fires 17000 ms later, 20 s after opening, and fails the entry.
void MediaPlayerController::openTakesLong() {
    if (!m_openSlow) {
        m_openSlow = true;
        m_model->setPreparing(QStringLiteral("Waiting for this file to open…"));
        // max keeps the interval at 0 when the limit is set below the slow threshold.
        m_openWatch.start(std::max(openLimitMs - slowOpenMs, 0));
        return;
    }
    const auto entry = m_model->entry();
    if (!entry)
        return;
    Log::info(Log::Area::app, QStringLiteral("Player: a source did not open in time"));
    openFailed(entry->local
                   ? QStringLiteral("This file couldn't be read in time. Its disk or share isn't answering.")
                   : QStringLiteral("This couldn't be played from the server in time. The server isn't "
                                    "answering."));
}

void MediaPlayerController::openFailed(const QString& text) {
    m_openWatch.stop();
    // Whatever was started for the entry is let go; a source blocked in open() lets go of its
    // thread when it answers.
    if (m_playback)
        m_playback->releaseTranscoder();
    releasePlayer();
    m_model->setPreparing(std::nullopt);
    m_model->setPlaying(false);
    if (m_stage && m_model->kind() == PlayerMediaKind::image)
        m_stage->showImage({}, false);
    m_model->setFailed(text);
    // Raising the generation drops answers still pending for this entry, such as the path check, a
    // picture or a seek.
    ++m_generation;
    Q_EMIT loaded();
    // Both signals fire so listeners waiting for either one learn that the entry is done.
    Q_EMIT started();
}

void MediaPlayerController::showPicture(const MediaEntry& entry) {
    const quint64 generation = m_generation;
    auto answer = [this, generation, entry](const PlayerPictures::Shown& shown) {
        // The answer is ignored once the entry was left or failed in the meantime.
        if (m_generation != generation || m_model->entry() != entry)
            return;
        m_openWatch.stop();
        m_model->setPreparing(std::nullopt);
        if (shown.image.isNull()) {
            if (m_stage)
                m_stage->showImage({}, false);
            m_model->setFailed(shown.error);
        } else {
            if (m_stage)
                m_stage->showImage(shown.image, false);
            // The picture is decoded at the screen's size; the window fits the picture's own.
            sizeWindow(shown.fullSize.isValid() ? shown.fullSize : shown.image.size());
        }
        Q_EMIT loaded();
    };
    auto frame = [this](const QImage& image) {
        if (m_stage)
            m_stage->showImage(image, false);
    };
    // A remote picture first empties the stage, so the previous picture is not left showing while
    // it loads.
    if (!entry.local && m_stage)
        m_stage->showImage({}, false);
    // The whole list and index go to PlayerPictures; frame lets it put images on the stage before
    // answer runs.
    m_pictures->show(m_model->files(), m_model->index(), answer, frame);
}

void MediaPlayerController::playConverted(const MediaEntry& entry) {
    // A name without a suffix reads "Getting this file ready…".
    QString ext = upperExtension(entry.name);
    if (ext.isEmpty())
        ext = QStringLiteral("file");
    // The open watch stops while converting, since the preparing note already tells the user;
    // startPlayer re-arms it once the stream is ready.
    m_openWatch.stop();
    m_model->setPreparing(QStringLiteral("Getting this ") + ext + QStringLiteral(" ready…"));
    PlaybackTranscoder* transcoder = playbackFor(entry).startTranscoder();
    QPointer<MediaPlayerController> guard(this);
    QPointer<PlaybackTranscoder> weak(transcoder);
    transcoder->start(entry.url, [guard, weak, entry](const PlaybackTranscoder::Answer& answer) {
        // Dropped if the controller is gone, its transcoder was released or replaced, or the model
        // moved to another entry.
        if (!guard || !weak || guard->transcoder() != weak || guard->m_model->entry() != entry)
            return;
        guard->m_model->setPreparing(std::nullopt);
        if (const auto* error = std::get_if<ConvertError>(&answer)) {
            guard->m_model->setFailed(error->message);
            Q_EMIT guard->started();
            return;
        }
        const auto& ready = std::get<PlaybackTranscoder::Ready>(answer);
        const auto stream = ready.stream();
        // A Ready answer without a stream URL fails the entry.
        if (!stream) {
            guard->m_model->setFailed(MediaApp::name() +
                                      QStringLiteral(" couldn't start its playback stream."));
            Q_EMIT guard->started();
            return;
        }
        // fallback is false for a converted stream, so playFailed never sends it through the
        // transcoder again.
        guard->startPlayer(*stream, entry, false, ready);
        if (ready.converting)
            guard->showToast(QStringLiteral("Converting as it plays"));
    });
}

void MediaPlayerController::startPlayer(const QUrl& url, const MediaEntry& entry, bool fallback,
                                        std::optional<PlaybackTranscoder::Ready> known) {
    // playbackFor reuses the playback made in playConverted when the entry is the same, keeping
    // its transcoder.
    PlayerEntryPlayback& playback = playbackFor(entry);
    QPointer<MediaPlayerController> guard(this);
    MediaPlaybackEngine* engine = playback.startEngine([guard](const MediaVideoFrame& frame) {
        if (guard && guard->m_stage)
            guard->m_stage->presentFrame(frame);
    });
    // These handlers check sender() against the current engine, so signals from a replaced engine
    // are ignored.
    connect(engine, &MediaPlaybackEngine::checked, this, &MediaPlayerController::engineChecked);
    connect(engine, &MediaPlaybackEngine::endOfStream, this, &MediaPlayerController::endOfItem);
    connect(engine, &MediaPlaybackEngine::failed, this, &MediaPlayerController::playbackBroke);
    // The engine gets at most 1.0; the model's volume may be higher.
    engine->setVolume(std::min(m_model->volume(), 1.0));
    engine->setMuted(m_model->muted());
    playback.fallback = fallback;
    playback.known = known;

    // The stage shows the video, or the note until the artwork follows the check (load()).
    if (entry.kind == PlayerMediaKind::video && known && known->size)
        sizeWindow(*known->size);
    // Re-armed only when not already running, e.g. after playConverted stopped it.
    if (!m_openWatch.isActive())
        watchOpening();
    MediaPlaybackEngine::Options options;
    options.keepPitch = m_model->keepPitch();
    options.effects = m_sound.effects();
    options.audioSinkDescription = m_audioSinkForTesting;
    engine->open(url, options);
    m_tick.start();
}

void MediaPlayerController::engineChecked(const MediaPlaybackEngine::Check& check) {
    const auto entry = m_model->entry();
    // A check from an old engine, or for an entry no longer shown, is ignored.
    if (!engine() || sender() != engine() || !entry || !m_playback || *entry != m_playback->entry())
        return;
    m_openWatch.stop();
    m_model->setPreparing(std::nullopt);
    if (!check.playable) {
        Log::info(Log::Area::app, QStringLiteral("Player: not playable: ") + check.error);
        playFailed();
        return;
    }
    double duration = check.duration;
    // !(duration > 0) also catches NaN; a missing or endless duration falls back to the
    // transcoder's probe, else stays 0.
    if (!(duration > 0) || !std::isfinite(duration))
        duration = known() ? known()->duration : 0;
    if (duration > 0)
        m_model->setDuration(duration);
    // Boost and the equaliser sit in the pipeline, so they act on every item with sound.
    m_model->setEffectsAvailable(check.hasAudio);
    // Volume above 1 needs the effects in the pipeline; without sound it is brought back to 1 and
    // reapplied.
    if (!check.hasAudio && m_model->volume() > 1) {
        m_model->setVolume(1);
        applyAudio();
    }
    // Artwork and video size come from the check only for direct sources; converted ones were
    // handled from the probe.
    if (entry->kind == PlayerMediaKind::audio && !known() && m_stage)
        m_stage->showImage(check.artwork, true);
    if (entry->kind == PlayerMediaKind::video && !known() && check.videoSize.isValid())
        sizeWindow(check.videoSize);
    // The check arrives once per engine, so the start decision is made once per opened source.
    startAt(m_generation);
}

void MediaPlayerController::playbackBroke(const QString& error) {
    // A failure from a replaced engine is ignored.
    if (!engine() || sender() != engine())
        return;
    Log::info(Log::Area::app, QStringLiteral("Player: playback stopped: ") + error);
    const std::optional<MediaEntry> entry =
        m_playback ? std::optional<MediaEntry>(m_playback->entry()) : std::nullopt;
    // The watch history hears of the entry as on leaving it (no resume point: playing on from
    // there would break again).
    if (entry && MediaPlayer::shared().historyWriter())
        MediaPlayer::shared().historyWriter()(*entry, playerTime(), m_model->duration());
    // The pipeline is dead: Space must not pretend to play it, and the user must see why.
    releasePlayer();
    // The pointer is cleared before deletion is queued, since this runs inside the engine's
    // signal.
    if (m_playback)
        std::exchange(m_playback, nullptr)->deleteLater();
    m_model->setPlaying(false);
    if (!entry)
        return;
    m_model->setFailed(
        entry->local ? MediaApp::name() + QStringLiteral(" couldn't go on playing this file. (") +
                           upperExtension(entry->name) + QStringLiteral(" couldn't be read past this point.)")
                     : MediaPlayerSettings::serverPlaybackFailed);
    showControls();
}

void MediaPlayerController::playFailed() {
    m_openWatch.stop();
    const std::optional<MediaEntry> entry =
        m_playback ? std::optional<MediaEntry>(m_playback->entry()) : std::nullopt;
    // Ignored when the failing playback belongs to an entry no longer shown.
    if (!entry || m_model->entry() != entry)
        return;
    // fallback is true only for a direct open, so each load tries the transcoder at most once per
    // entry.
    if (m_playback->fallback && entry->local && FFmpeg::available()) {
        // A file GStreamer cannot play goes through the transcoder once.
        releasePlayer();
        playConverted(*entry);
        return;
    }
    if (entry->local)
        m_model->setFailed(MediaApp::name() + QStringLiteral(" can't play this file. (") +
                           upperExtension(entry->name) + QStringLiteral(" couldn't be read.)"));
    else
        m_model->setFailed(MediaPlayerSettings::serverPlaybackFailed);
    Q_EMIT started();
}

void MediaPlayerController::startAt(quint64 generation) {
    const auto entry = m_model->entry();
    // Resume waiting needs a stored position more than 10 s before the end, a rewrapped (not
    // converting) stream and too little of it written: with duration 600, a stored 400 qualifies
    // since 400 < 590.
    const auto stored = MediaPlayerSettings::resumePosition(entry->key);
    const double duration = m_model->duration();
    if (MediaPlayerSettings::resume() && stored && *stored < duration - 10 && known() &&
        !known()->converting &&
        PlayerRules::mustWaitForStream(*stored, PlaybackTranscoder::available(known()->playlist))) {
        // A rewrap runs much faster than playback: wait a little for it to reach the position.
        resumeWait(generation, *stored, 0);
        return;
    }
    decideStart(generation);
}

void MediaPlayerController::resumeWait(quint64 generation, double stored, int waited) {
    // Stops polling after a tear-down, or once there is no transcoder answer to ask.
    if (generation != m_generation || !known())
        return;
    // Polls every 500 ms until the stream reaches the position or 60 polls pass; either way the
    // start is decided then.
    if (waited < kResumePolls &&
        PlayerRules::mustWaitForStream(stored, PlaybackTranscoder::available(known()->playlist))) {
        m_model->setPreparing(QStringLiteral("Getting ready to continue at ") + clock(stored) +
                              QStringLiteral("…"));
        // The timer uses this as context, so a pending poll dies with the controller.
        QTimer::singleShot(kResumePollMs, this, [this, generation, stored, waited] {
            resumeWait(generation, stored, waited + 1);
        });
        return;
    }
    m_model->setPreparing(std::nullopt);
    decideStart(generation);
}

void MediaPlayerController::decideStart(quint64 generation) {
    if (generation != m_generation)
        return;
    const auto entry = m_model->entry();
    const std::optional<double> available =
        known() ? std::optional<double>(PlaybackTranscoder::available(known()->playlist)) : std::nullopt;
    // resumePlan decides from the setting, the stored position, the duration and, for converted
    // streams, what is available.
    const auto plan = PlayerRules::resumePlan(MediaPlayerSettings::resume(),
                                              MediaPlayerSettings::resumePosition(entry->key),
                                              m_model->duration(), available);
    // A growing event playlist may start near its live end: converted streams start at 0.
    if (plan.action != PlayerRules::ResumePlan::Action::fromStart || known())
        beginPlayback(plan.seconds, plan.toast);
    else
        beginPlayback(-1, std::nullopt);
}

void MediaPlayerController::beginPlayback(double at, std::optional<QString> toast) {
    // A negative position means no seek: the engine plays from where it opened.
    if (at >= 0) {
        seekExact(at, [this, toast] {
            if (toast)
                showToast(*toast);
        });
    }
    // Play is requested at once, without waiting for the seek; the toast appears only when the
    // seek lands.
    engine()->play(m_model->rate());
    m_model->setPlaying(true);
    Q_EMIT started();
}

void MediaPlayerController::seekExact(double seconds, std::function<void()> landed) {
    if (!engine())
        return;
    // The model moves at once, so the slider shows the target before the engine gets there.
    m_model->setCurrent(seconds);
    const quint64 generation = m_generation;
    engine()->seek(seconds, MediaPlaybackEngine::SeekMode::exact,
                   [this, generation, seconds, landed = std::move(landed)](bool ok) {
                       // After a tear-down the answer is dropped and seekFinished is not emitted.
                       if (generation != m_generation)
                           return;
                       if (ok && landed)
                           landed();
                       Q_EMIT seekFinished(seconds);
                   });
}

void MediaPlayerController::endOfItem() {
    if (!engine() || sender() != engine())
        return;
    // endAction picks the outcome from the setting, the index and the list length.
    switch (PlayerRules::endAction(MediaPlayerSettings::endAction(), m_model->index(),
                                   int(m_model->files().size()))) {
    case PlayerRules::EndAction::repeat:
        seekExact(0, {});
        engine()->play(m_model->rate());
        m_model->setPlaying(true);
        break;
    case PlayerRules::EndAction::next:
        step(1);
        break;
    case PlayerRules::EndAction::stop:
    // Both stop outcomes pause and bring the controls back; stopAtLast is decided inside
    // PlayerRules.
    case PlayerRules::EndAction::stopAtLast:
        m_model->setPlaying(false);
        showControls();
        break;
    }
}

void MediaPlayerController::tearDownPlayer() {
    // The entry being left is the one the engine plays, not model.entry: step() and trash change
    // the index before they load.
    if (engine() && m_playback) {
        // A reference into the playback, still valid because it is only deleted later in this
        // method.
        const MediaEntry& left = m_playback->entry();
        const double seconds = playerTime();
        const double duration = m_model->duration();
        // The resume point is kept for video only; the history hears of video and audio.
        if (left.kind == PlayerMediaKind::video && MediaPlayerSettings::resume())
            MediaPlayerSettings::saveResume(left.key, seconds, duration);
        if (left.kind != PlayerMediaKind::image && MediaPlayer::shared().historyWriter())
            MediaPlayer::shared().historyWriter()(left, seconds, duration);
    }
    m_model->setPreparing(std::nullopt);
    m_openWatch.stop();
    m_pictures->leave();
    m_tick.stop();
    // Everything built for the entry goes with it (later: this may be inside the engine's signal).
    if (m_playback) {
        m_playback->releaseTranscoder();
        m_playback->releaseEngine();
        std::exchange(m_playback, nullptr)->deleteLater();
    }
    m_slideTimer.stop();
    m_scrub.reset();
    // The raised generation makes every pending seek, poll, path check and picture answer for the
    // left entry drop.
    ++m_generation;
}

// Unlike tearDownPlayer, this keeps m_playback with its entry, fallback and probe; only the engine
// goes.
void MediaPlayerController::releasePlayer() {
    m_tick.stop();
    if (m_playback)
        m_playback->releaseEngine();
}

double MediaPlayerController::playerTime() const {
    return engine() ? engine()->position() : 0;
}

void MediaPlayerController::tick() {
    if (!engine())
        return;
    // While scrubbing the model holds the scrub position, so ticks do not pull the slider back.
    if (!m_scrub.active())
        m_model->setCurrent(engine()->position());
    // A growing converted stream has no duration of its own yet; the probe's stands.
    if (!known()) {
        const double duration = engine()->duration();
        if (duration > 0 && std::isfinite(duration))
            m_model->setDuration(duration);
    }
    m_model->setPlaying(engine()->isPlaying());
}

// ---------------------------------------------------------------------------------------------
// Stepping, play and pause, slideshow

void MediaPlayerController::step(int count) {
    // An out-of-range step only shows the edge toast, e.g. step(1) at the last entry.
    const int target = m_model->index() + count;
    if (target < 0 || target >= m_model->files().size()) {
        showToast(PlayerRules::edgeToast(count));
        return;
    }
    m_model->setIndex(target);
    load();
}

void MediaPlayerController::togglePlay() {
    if (m_model->kind() == PlayerMediaKind::image) {
        toggleSlideshow();
        return;
    }
    if (engine()) {
        if (engine()->isPlaying()) {
            engine()->pause();
        } else {
            const double duration = engine()->duration();
            // At or within 0.2 s of the end, play starts over: with duration 120 and position
            // 119.9, it seeks to 0 first.
            if (duration > 0 && playerTime() >= duration - 0.2)
                seekExact(0, {});
            engine()->play(m_model->rate());
        }
        m_model->setPlaying(engine()->isPlaying());
    }
    showControls();
}

void MediaPlayerController::toggleSlideshow() {
    const bool on = !m_model->slideshow();
    m_model->setSlideshow(on);
    showToast(on ? QStringLiteral("Slideshow on") : QStringLiteral("Slideshow off"));
    if (on)
        scheduleSlide();
    else
        m_slideTimer.stop();
}

void MediaPlayerController::scheduleSlide() {
    // At least one second: 0.3 gives 1000 ms, 4.5 gives 4500 ms.
    m_slideTimer.start(int(std::max(MediaPlayerSettings::slideSeconds(), 1.0) * 1000));
}

// ---------------------------------------------------------------------------------------------
// Seeking

void MediaPlayerController::seekTo(double seconds) {
    if (!engine())
        return;
    // reachable bounds the target by the duration and, for a converted stream, by what is written
    // so far; the toast says why it moved.
    const auto reach = PlayerRules::reachable(seconds, m_model->duration(), converted());
    if (reach.toast)
        showToast(*reach.toast);
    seekExact(reach.seconds, {});
}

void MediaPlayerController::seekBy(double seconds) {
    if (!engine())
        return;
    seekTo(playerTime() + seconds);
    showToast(PlayerRules::seekToast(seconds));
}

void MediaPlayerController::beginScrub() {
    if (!engine())
        return;
    // The playing state at the start is kept so endScrub can resume playback.
    m_scrub.begin(engine()->isPlaying() || m_model->playing());
}

void MediaPlayerController::scrubTo(double seconds) {
    if (!engine())
        return;
    beginScrub();
    const auto reach = PlayerRules::reachable(seconds, m_model->duration(), converted());
    if (reach.toast)
        showToast(*reach.toast);
    m_model->setCurrent(reach.seconds);
    // m_scrub hands back a position to seek only when it wants a seek now; otherwise it keeps the
    // position for later.
    if (const auto target = m_scrub.moveTo(reach.seconds))
        scrubSeek(*target);
}

void MediaPlayerController::scrubSeek(double target) {
    // At most one tolerant seek is out; the newest position waits and the ones before it drop.
    QPointer<PlayerEntryPlayback> playback(m_playback);
    engine()->seek(target, MediaPlaybackEngine::SeekMode::tolerant, [this, playback](bool) {
        // The answer is dropped if the playback was replaced; otherwise the newest waiting
        // position, if any, is sought next.
        if (!playback || playback != m_playback)
            return;
        if (const auto next = m_scrub.landed(); next && engine())
            scrubSeek(*next);
    });
}

void MediaPlayerController::endScrub() {
    const auto wasPlaying = m_scrub.end();
    if (!wasPlaying || !engine())
        return;
    // The scrub ends with an exact seek to the shown position; playback resumes only if it was
    // playing when the scrub began.
    seekExact(m_model->current(), [this, resume = *wasPlaying] {
        if (resume && engine() && !engine()->isPlaying())
            engine()->play(m_model->rate());
        if (engine())
            m_model->setPlaying(engine()->isPlaying());
    });
}

void MediaPlayerController::scrollSeek(const Scroll& scroll) {
    if (m_model->kind() == PlayerMediaKind::image || !engine() || m_model->duration() <= 0)
        return;
    showControls();
    // The larger axis wins: a delta of (3, -10) scrolls by -10.
    const double delta =
        std::abs(scroll.delta.x()) > std::abs(scroll.delta.y()) ? scroll.delta.x() : scroll.delta.y();
    if (delta == 0)
        return;
    scrubTo(PlayerRules::scrollTarget(m_model->current(), m_model->duration(), delta, scroll.precise,
                                      scroll.inverted));
    showToast(clock(m_model->current()) + QStringLiteral(" of ") + clock(m_model->duration()));
    // Each scroll event restarts the 300 ms timer, so endScrub runs 300 ms after the last one.
    m_scrollEndTimer.start(kScrollEndMs);
}

void MediaPlayerController::frameStep(int frames) {
    // Frame stepping needs an opened engine and leaves the model paused.
    if (!engine() || !engine()->isOpen())
        return;
    engine()->step(frames);
    m_model->setPlaying(false);
}

// ---------------------------------------------------------------------------------------------
// Sound and speed

void MediaPlayerController::setVolume(double volume, bool announce) {
    // Above 100 % is refused only for announced changes on a stream without effects; 1.001 lets
    // rounding such as 1.0000001 through.
    if (volume > 1.001 && !m_model->effectsAvailable() && announce) {
        showToast(QStringLiteral("Boost above 100 % isn't available for this stream"));
        return;
    }
    m_sound.setVolume(volume, engine());
    if (announce)
        showToast(volumeText());
}

QString MediaPlayerController::volumeText() const {
    return PlayerRules::volumeText(m_model->volume());
}

void MediaPlayerController::applyAudio() {
    m_sound.apply(engine());
}

void MediaPlayerController::toggleMute() {
    showToast(m_sound.toggleMute(engine()) ? QStringLiteral("Muted") : volumeText());
}

void MediaPlayerController::setRate(double rate) {
    const double limited = PlayerRules::limitRate(rate);
    m_model->setRate(limited);
    // A paused engine keeps its rate until it plays again, since every play call passes the
    // model's rate.
    if (engine() && engine()->isPlaying())
        engine()->play(limited);
    showToast(PlayerRules::rateToast(limited));
}

void MediaPlayerController::stepRate(bool faster) {
    // stepRate gives nothing at either end of the range, which only shows a toast.
    if (const auto next = PlayerRules::stepRate(m_model->rate(), faster))
        setRate(*next);
    else
        showToast(faster ? QStringLiteral("Fastest speed") : QStringLiteral("Slowest speed"));
}

void MediaPlayerController::setKeepPitch(bool on) {
    m_sound.setKeepPitch(on, engine());
}

void MediaPlayerController::setEQ(bool on) {
    m_sound.setEQ(on, engine());
    if (on && !m_model->effectsAvailable())
        showToast(QStringLiteral("The equalizer isn't available for this stream"));
}

void MediaPlayerController::setEQBand(int band, double db) {
    m_sound.setEQBand(band, db, engine());
}

void MediaPlayerController::applyPreset(const QString& name) {
    if (m_sound.applyPreset(name, engine()))
        showToast(QStringLiteral("Equalizer: ") + name);
}

// ---------------------------------------------------------------------------------------------
// Rotation, zoom, window

void MediaPlayerController::setRotation(int degrees) {
    const int rotation = PlayerRules::normalizedRotation(degrees);
    m_model->setRotation(rotation);
    if (m_stage)
        m_stage->setRotation(rotation, true);
    // Saved under the entry's key, so load() restores it when the entry comes back.
    if (const auto entry = m_model->entry())
        MediaPlayerSettings::saveRotation(entry->key, rotation);
    showToast(PlayerRules::rotationToast(rotation));
}

void MediaPlayerController::rotateBy(int degrees) {
    setRotation(m_model->rotation() + degrees);
}

void MediaPlayerController::toggleFullScreen() {
    if (m_window)
        m_window->setFullScreen(!m_window->isFullScreen());
    else
        fullScreenChanged(!m_model->fullScreen());
}

void MediaPlayerController::fullScreenChanged(bool fullScreen) {
    m_model->setFullScreen(fullScreen);
    if (!fullScreen && m_window)
        m_window->showPointer();
}

void MediaPlayerController::resetZoom() {
    if (m_stage)
        m_stage->resetZoom(true);
    else
        zoomChanged(1);
}

void MediaPlayerController::zoomBy(double factor) {
    if (m_stage) {
        m_stage->zoomBy(factor);
        return;
    }
    // Headless zoom stays between 1 and 10 and snaps to 1 just above it: 1.0005 becomes 1.
    double zoom = std::clamp(m_model->zoom() * factor, 1.0, 10.0);
    if (zoom <= 1.001)
        zoom = 1;
    if (zoom != m_model->zoom())
        zoomChanged(zoom);
}

void MediaPlayerController::zoomChanged(double zoom) {
    m_model->setZoom(zoom);
    showControls();
}

void MediaPlayerController::pictureDetailWanted(const QRectF& region, const QSize& pixels) {
    // Detail is only asked for pictures; the stage gets it if it still exists.
    if (m_model->kind() != PlayerMediaKind::image)
        return;
    QPointer<MediaPlayerController> guard(this);
    m_pictures->detail(region, pixels, [guard](const QImage& detail, const QRectF& shown) {
        if (guard && guard->m_stage)
            guard->m_stage->showDetail(detail, shown);
    });
}

void MediaPlayerController::setShowAdjust(bool open) {
    m_model->setShowAdjust(open);
    if (!open)
        showControls();
}

void MediaPlayerController::sizeWindow(const QSize& size) {
    // The window is fitted once per controller, never in full screen nor for an empty size; later
    // entries keep that size.
    if (m_sizedOnce || m_model->fullScreen() || size.isEmpty())
        return;
    m_sizedOnce = true;
    // A quarter turn swaps the sides: 1920x1080 fits as 1080x1920.
    const bool quarter = m_model->rotation() == 90 || m_model->rotation() == 270;
    if (m_window)
        m_window->fitToMedia(quarter ? size.transposed() : size);
}

// ---------------------------------------------------------------------------------------------
// Files

void MediaPlayerController::trashCurrent() {
    const auto entry = m_model->entry();
    if (!entry || !entry->local)
        return;
    // Tear-down comes first, so the engine lets go of the file and the resume point and history
    // are written.
    tearDownPlayer();
    PlayerFiles::trash(LocalPath::fromUrl(entry->url), this,
                       [this, entry = *entry](bool ok) { trashAnswered(entry, ok); });
}

void MediaPlayerController::trashAnswered(const MediaEntry& entry, bool ok) {
    // An answer arriving after the window closed changes nothing.
    if (m_closed)
        return;
    // The user may have stepped to another entry while the trash was running.
    const bool inView = m_model->entry() == entry;
    if (!ok) {
        showToast(QStringLiteral("Couldn't move it to the Trash"));
        // The shown entry was torn down, so it is loaded again when it stays.
        if (inView)
            load();
        return;
    }
    auto files = m_model->files();
    // The trashed entry's position; if it can no longer be found, the list is left unchanged.
    const int at = inView ? m_model->index() : int(files.indexOf(entry));
    if (at < 0)
        return;
    files.removeAt(at);
    if (files.isEmpty()) {
        m_model->setFiles(files);
        closeWindow();
        return;
    }
    int index = m_model->index();
    // The same index now shows the next entry, or the new last one: trashing index 2 of three
    // gives index 1.
    if (inView)
        index = std::min(index, int(files.size()) - 1);
    else if (at < index)
        --index; // the user stepped on while the trash answered: keep the entry in view
    m_model->setFiles(files);
    m_model->setIndex(index);
    if (inView) {
        load();
        showToast(QStringLiteral("Moved to the Trash"));
    } else if (m_window) {
        // Only the titles change, since the position text moved while the entry in view stayed.
        m_window->setTitles(m_model->entry()->name, m_model->position());
    }
}

void MediaPlayerController::revealInFinder() {
    const auto entry = m_model->entry();
    if (entry && entry->local)
        PlayerFiles::reveal(LocalPath::fromUrl(entry->url));
}

// ---------------------------------------------------------------------------------------------
// Feedback, focus, window events

void MediaPlayerController::showToast(const QString& text) {
    m_model->setToast(text);
    // The toast clears 1.1 s after the latest one.
    m_toastTimer.start(kToastMs);
}

void MediaPlayerController::showControls() {
    m_model->setControlsVisible(true);
    if (m_window)
        m_window->showPointer();
    m_hideTimer.start(kHideMs);
}

void MediaPlayerController::hideControlsNow() {
    // Controls stay while paused in a window without a slideshow.
    if (!(m_model->playing() || m_model->fullScreen() || m_model->slideshow()))
        return;
    if ((m_stage && m_stage->pointerOverControls()) || m_model->showAdjust())
        return;
    m_model->setControlsVisible(false);
    if (m_model->fullScreen() && m_window)
        m_window->hidePointerUntilMoved();
}

void MediaPlayerController::refocus() {
    if (m_window)
        m_window->focusStage();
}

void MediaPlayerController::closeWindow() {
    if (m_window)
        m_window->close(); // calls windowClosed()
    else
        windowClosed();
}

void MediaPlayerController::windowClosed() {
    // Runs once; the destructor and closeAll may call it again.
    if (m_closed)
        return;
    tearDownPlayer();
    m_pictures->clear();
    m_closed = true;
    m_hideTimer.stop();
    m_toastTimer.stop();
    m_scrollEndTimer.stop();
    if (onClose) {
        // Called through a copy, so the function object stays alive even if onClose is replaced
        // while it runs.
        const auto close = onClose;
        close();
    }
}

bool MediaPlayerController::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    // Any key shows the controls, even one that maps to no command.
    showControls();
    PlayerKeys::Context context;
    context.kind = m_model->kind();
    context.fullScreen = m_model->fullScreen();
    context.zoom = m_model->zoom();
    context.longSkip = MediaPlayerSettings::longSkip();
    // No command returns false, so the caller may handle the key itself.
    const auto command = PlayerKeys::command(key, modifiers, text, context);
    if (!command)
        return false;
    using Op = PlayerKeys::Operation;
    const double amount = command->amount;
    switch (command->operation) {
    case Op::togglePlay:
        togglePlay();
        break;
    case Op::toggleFullScreen:
        toggleFullScreen();
        break;
    case Op::leaveFullScreen:
        if (m_window)
            m_window->setFullScreen(false);
        else
            fullScreenChanged(false);
        break;
    case Op::resetZoom:
        resetZoom();
        break;
    case Op::trash:
        trashCurrent();
        break;
    case Op::step:
        // amount is a double; the int operations truncate it.
        step(int(amount));
        break;
    case Op::seekBy:
        seekBy(amount);
        break;
    case Op::volumeBy:
        setVolume(m_model->volume() + amount, true);
        break;
    case Op::zoomBy:
        zoomBy(amount);
        break;
    case Op::toggleMute:
        toggleMute();
        break;
    case Op::frameStep:
        frameStep(int(amount));
        break;
    case Op::stepRate:
        stepRate(amount > 0);
        break;
    case Op::rotateBy:
        rotateBy(int(amount));
        break;
    case Op::toggleAdjust:
        setShowAdjust(!m_model->showAdjust());
        break;
    }
    return true;
}

QString MediaPlayerController::clock(double seconds) {
    return PlayerRules::clock(seconds);
}
