/*
 * Drives one file through the transcode. start checks that the name decodes and probes the file in
 * the background; prepare opens the cache folder keyed by path, modification time and size, then
 * either answers at once with a complete cached stream or launches an ffmpeg job writing an HLS
 * playlist there. check polls that playlist until three segments or its end line appear, and
 * finished marks the folder complete on success; answer sends the single reply. m_generation,
 * captured by every deferred callback and bumped by stop(), makes callbacks from an earlier run
 * change nothing.
 */
#include "media/transcode/PlaybackTranscoder.h"

#include "common/Log.h"
#include "common/MediaApp.h"
#include "common/Paths.h"
#include "converter/ffmpeg/FFmpegJob.h"
#include "media/entries/LocalPath.h"
#include "media/server/LocalStreamServer.h"
#include "media/transcode/HlsPlaylist.h"
#include "media/transcode/PlaybackCacheFolder.h"
#include "media/transcode/PlaybackContainers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <sys/stat.h>

namespace {

// The one table of encoder settings for streams that cannot be copied: H.264 at constant
// quality with a keyframe every 120 frames, stereo AAC at 192 kb/s.
const QStringList kVideoEncoder{QStringLiteral("-c:v"),    QStringLiteral("libx264"),
                                QStringLiteral("-preset"), QStringLiteral("veryfast"),
                                QStringLiteral("-crf"),    QStringLiteral("21"),
                                QStringLiteral("-vf"),     QStringLiteral("format=yuv420p"),
                                QStringLiteral("-g"),      QStringLiteral("120")};
const QStringList kAudioEncoder{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                                QStringLiteral("192k"), QStringLiteral("-ac"), QStringLiteral("2")};

// An empty text when the file cannot be opened, as before ffmpeg has written the playlist.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Seconds since 1970 with the file system's full precision, and the size; 0 when unavailable.
std::pair<double, qint64> attributes(const QString& path) {
    // Example: an st_mtim of 12 s and 250000000 ns gives 12.25; a failed stat gives {0.0, 0}.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {0.0, 0};
    return {static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9,
            static_cast<qint64>(info.st_size)};
}

} // namespace

std::optional<QUrl> PlaybackTranscoder::Ready::stream() const {
    return LocalStreamServer::shared().url(playlist);
}

PlaybackTranscoder::PlaybackTranscoder(QObject* parent)
    : QObject(parent) {}

PlaybackTranscoder::~PlaybackTranscoder() {
    stop();
}

bool PlaybackTranscoder::needsConversion(const QUrl& url) {
    return PlaybackContainers::needsConversion(QFileInfo(url.path()).suffix());
}

QString PlaybackTranscoder::cache() {
    return Paths::playbackCache();
}

QString PlaybackTranscoder::cacheKey(const QString& path, double modified, qint64 size) {
    // The shortest text that reads back as the same number, always with a fraction ("12.0").
    QString time = QString::number(modified, 'f', QLocale::FloatingPointShortest);
    if (!time.contains(QLatin1Char('.')))
        time += QStringLiteral(".0");
    return QStringLiteral("2|") + path + QLatin1Char('|') + time + QLatin1Char('|') + QString::number(size);
}

// The first 12 bytes of the SHA-256 digest, as 24 lowercase hex characters.
QString PlaybackTranscoder::folderName(const QString& key) {
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(12).toHex());
}

bool PlaybackTranscoder::videoCopyAllowed(const FFmpeg::Probe& probe) {
    const auto video = probe.video();
    // No video, or a video without a codec name, compares as an empty name and is not copied.
    const QString codec = video ? video->codecName.value_or(QString()) : QString();
    return codec == QLatin1String("h264") || codec == QLatin1String("hevc");
}

bool PlaybackTranscoder::audioCopyAllowed(const FFmpeg::Probe& probe) {
    const QList<FFmpeg::Stream> audio = probe.audio();
    // Only the first audio stream is judged, the same one arguments() maps with 0:a:0.
    const QString codec = audio.isEmpty() ? QString() : audio.first().codecName.value_or(QString());
    return codec == QLatin1String("aac") || codec == QLatin1String("ac3") || codec == QLatin1String("eac3");
}

// Maps only the first video and first audio stream, copying each where allowed and encoding it
// otherwise, and drops subtitles and data. The output is an event playlist, index.m3u8, of fMP4
// segments of about 4 seconds: init.mp4, then seg00000.m4s, seg00001.m4s and so on. The temp_file
// flag makes each file appear under its final name only once it is written.
QStringList PlaybackTranscoder::arguments(const FFmpeg::Probe& probe, const QString& input,
                                          const QString& folder) {
    QStringList args{QStringLiteral("-i"), input};
    if (const auto video = probe.video()) {
        args << QStringLiteral("-map") << QStringLiteral("0:v:0");
        if (videoCopyAllowed(probe)) {
            args << QStringLiteral("-c:v") << QStringLiteral("copy");
            // Copied HEVC is written with the hvc1 codec tag.
            if (video->codecName == QStringLiteral("hevc"))
                args << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
        } else {
            args << kVideoEncoder;
        }
    }
    if (!probe.audio().isEmpty()) {
        args << QStringLiteral("-map") << QStringLiteral("0:a:0");
        if (audioCopyAllowed(probe))
            args << QStringLiteral("-c:a") << QStringLiteral("copy");
        else
            args << kAudioEncoder;
    }
    const QDir dir(folder);
    args << QStringLiteral("-sn") << QStringLiteral("-dn") << QStringLiteral("-f") << QStringLiteral("hls")
         << QStringLiteral("-hls_time") << QStringLiteral("4") << QStringLiteral("-hls_playlist_type")
         << QStringLiteral("event") << QStringLiteral("-hls_segment_type") << QStringLiteral("fmp4")
         << QStringLiteral("-hls_fmp4_init_filename") << QStringLiteral("init.mp4")
         << QStringLiteral("-hls_segment_filename") << dir.filePath(QStringLiteral("seg%05d.m4s"))
         << QStringLiteral("-hls_flags") << QStringLiteral("independent_segments+temp_file")
         << dir.filePath(QStringLiteral("index.m3u8"));
    return args;
}

// Example: "opening\nError while decoding\n\n" gives the app's name, " couldn't play this file. "
// and "Error while decoding". Any message containing "invalid data", in any letter case, gives the
// damaged-file text instead.
std::optional<ConvertError> PlaybackTranscoder::failure(const QString& message) {
    if (message == QLatin1String("Cancelled"))
        return std::nullopt;
    if (message.toLower().contains(QLatin1String("invalid data")))
        return ConvertError{QStringLiteral("This file looks damaged or isn't really a video or audio file.")};
    QString last;
    for (const QString& line : message.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            last = line.trimmed();
    return ConvertError{MediaApp::name() + QStringLiteral(" couldn't play this file. ") + last};
}

QString PlaybackTranscoder::unreadableNameText() {
    return QStringLiteral("This file's name uses an encoding this system can't read. Rename it to play it.");
}

// The handler is stored before any check, so even the unreadable-name error reaches it; the
// captured generation drops an answer or a probe result that arrives after stop().
void PlaybackTranscoder::start(const QUrl& url, ReadyHandler ready) {
    m_ready = std::move(ready);
    const QString path = url.toLocalFile();
    const quint64 generation = m_generation;
    if (!LocalPath::fromUrl(url).readable()) {
        // Answered later, as every other answer: the caller may not be ready for it yet.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation)
                    answer(ConvertError{unreadableNameText()});
            },
            Qt::QueuedConnection);
        return;
    }
    FFmpeg::probe(path, this, [this, generation, path](std::optional<FFmpeg::Probe> probe) {
        if (generation == m_generation)
            prepare(path, probe);
    });
}

// A failed probe, or a file with no picture or sound, is answered before any folder is made, so no
// empty folder is left in the cache.
void PlaybackTranscoder::prepare(const QString& path, const std::optional<FFmpeg::Probe>& probe) {
    if (!probe) {
        answer(
            ConvertError{MediaApp::name() + QStringLiteral(" couldn't read this file. It may be damaged.")});
        return;
    }
    // A file of subtitles or attachments alone: nothing to convert, and no folder made for it.
    if (!probe->video() && probe->audio().isEmpty()) {
        answer(ConvertError{QStringLiteral("This file has no picture or sound to play.")});
        return;
    }
    // A failed stat puts time 0 and size 0 in the key.
    const auto [modified, bytes] = attributes(path);
    // The folder may come back shared and complete, exclusive for writing, or as a private sibling
    // with a random suffix; m_folder takes whichever path it has.
    m_cacheFolder =
        PlaybackCacheFolder::open(QDir(cache()).filePath(folderName(cacheKey(path, modified, bytes))));
    if (!m_cacheFolder) {
        answer(ConvertError{MediaApp::name() + QStringLiteral(" couldn't prepare this file for playback.")});
        return;
    }
    const QString folder = m_cacheFolder->path();
    m_folder = folder;
    m_pending.playlist = QDir(folder).filePath(QStringLiteral("index.m3u8"));
    m_pending.duration = probe->duration();
    const auto video = probe->video();
    if (video && video->width && video->height)
        m_pending.size = QSize(*video->width, *video->height);
    const bool videoCopy = videoCopyAllowed(*probe);

    // Only a stream whose job ended well is whole: ffmpeg also closes the playlist when it is
    // killed (at logout, for one).
    if (m_cacheFolder->isComplete() && HlsPlaylist::finished(readText(m_pending.playlist))) {
        m_complete = true;
        m_pending.converting = false;
        answer(m_pending);
        return;
    }
    m_pending.converting = !videoCopy;

    const quint64 generation = m_generation;
    // The completion handler carries this run's generation, so a job that ends after stop() is
    // ignored by finished().
    m_job = std::make_unique<FFmpeg::Job>(
        arguments(*probe, path, folder), probe->duration(), 0, nullptr,
        [this, generation](std::optional<QString> message) { finished(generation, message); });
    // A launch failure comes back as text; the job is dropped before answering.
    if (const auto launchFailure = m_job->start()) {
        m_job.reset();
        answer(ConvertError{*launchFailure});
        return;
    }
    Log::info(Log::Area::app,
              QStringLiteral("Player: ") +
                  (video && !videoCopy ? QStringLiteral("converting") : QStringLiteral("rewrapping")) +
                  QStringLiteral(" a ") + QFileInfo(path).suffix().toLower() +
                  QStringLiteral(" file for playback"));
    scheduleCheck();
}

void PlaybackTranscoder::scheduleCheck() {
    const quint64 generation = m_generation;
    // The timer uses this object as its context, so it never fires into a destroyed transcoder.
    QTimer::singleShot(m_checkIntervalMs, this, [this, generation] { check(generation); });
}

void PlaybackTranscoder::check(quint64 generation) {
    if (generation != m_generation || m_answered)
        return;
    const QString text = readText(m_pending.playlist);
    // With 4-second segments, three segments are about 12 seconds of media before playback begins;
    // a short file whose playlist ends sooner is answered at its end.
    if (HlsPlaylist::segmentCount(text) >= 3 || HlsPlaylist::finished(text)) {
        answer(m_pending);
        return;
    }
    // A job that ended leaves the answer to its completion handler.
    if (m_job && m_job->isRunning())
        scheduleCheck();
}

// A missing message means success. The folder is marked complete even when the answer was already
// sent, so a stream played while it was being written stays cached after stop().
void PlaybackTranscoder::finished(quint64 generation, const std::optional<QString>& message) {
    if (generation != m_generation)
        return;
    if (!message) {
        m_complete = true;
        if (m_cacheFolder)
            m_cacheFolder->markComplete();
    }
    if (m_answered)
        return;
    if (!message) {
        answer(m_pending);
        return;
    }
    if (const auto error = failure(*message)) {
        answer(*error);
    } else {
        m_answered = true; // cancelled: no answer
    }
}

void PlaybackTranscoder::answer(const Answer& result) {
    if (m_answered)
        return;
    m_answered = true;
    // The handler may destroy this transcoder: nothing of it is touched afterwards.
    const ReadyHandler ready = std::move(m_ready);
    m_ready = nullptr;
    if (ready)
        ready(result);
}

void PlaybackTranscoder::stop() {
    // Bumped first, so every probe, check or completion still pending from this run finds itself
    // stale.
    ++m_generation;
    m_ready = nullptr;
    // Destroying the job kills the tool and waits for it, so nothing writes into the folder after
    // it is removed.
    m_job.reset();
    // An unfinished or private stream goes with it; a complete one stays for the next play, and
    // one another player holds is never touched.
    m_cacheFolder.reset();
    m_folder.reset();
}

double PlaybackTranscoder::available(const QString& playlist) {
    QFile file(playlist);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // 0 when the playlist cannot be opened, as before ffmpeg writes it.
    return HlsPlaylist::available(QString::fromUtf8(file.readAll()));
}
