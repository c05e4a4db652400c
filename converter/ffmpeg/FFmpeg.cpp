/*
 * Turns ffprobe's JSON into Probe and Stream values, and obtains that JSON either from the shared
 * ProbeWorker or by starting ffprobe itself. Decoder reads each field with a type check and
 * records any mismatch in one sticky flag, which decode() tests after each stream and after the
 * format. The tool folder is a mutex-guarded override, else Paths::toolFolder(); the same override
 * decides whether probeBlocking() asks the worker first. probe() runs probeBlocking() as a task on
 * the probes pool and hands the result back through a QFutureWatcher parented to the caller's
 * context object.
 */
#include "converter/ffmpeg/FFmpeg.h"

#include "common/Paths.h"
#include "converter/ffmpeg/ChildProcess.h"
#include "converter/ffmpeg/ProbeWorker.h"
#include "converter/queue/ConverterPools.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrenttask.h>

#include <cmath>

namespace {

// Guards folderOverride, which probe threads read through folder() and probeBlocking() while
// setFolderForTesting() writes it; an empty override means the resources' own folder.
QMutex folderLock;
QString folderOverride;

// ffprobe's JSON for one file is a few kilobytes; anything near this is not a media description.
constexpr qint64 kMaxProbeOutput = 32 * 1024 * 1024;
// A probe that has not answered by then is stuck (a dead network share); the caller carries on
// without a description.
constexpr int kProbeTimeoutMs = 120 * 1000;

// Decoding follows the rule "a value that is present must have the right type": a wrong type
// fails the whole probe, a missing or null value is simply absent.
struct Decoder {
    // Sticky: once set, later reads still run but return nothing useful, and decode() rejects the
    // whole probe at its next check, so one Decoder serves every stream and the format.
    bool failed = false;

    std::optional<QString> text(const QJsonObject& object, const char* key) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            failed = true;
            return std::nullopt;
        }
        return value.toString();
    }

    std::optional<int> integer(const QJsonValue& value) {
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        // Only whole JSON numbers within ±2147483647 pass: 30 gives 30, while 29.97, the text "30"
        // or 3e10 set failed; the NaN default keeps a non-number from passing the finiteness test.
        const double number = value.toDouble(std::nan(""));
        if (!value.isDouble() || !std::isfinite(number) || number != std::trunc(number) ||
            std::abs(number) > 2147483647.0) {
            failed = true;
            return std::nullopt;
        }
        return static_cast<int>(number);
    }

    std::optional<int> integer(const QJsonObject& object, const char* key) {
        return integer(object.value(QLatin1String(key)));
    }

    // A JSON object whose every value `read` accepts; any other value fails the probe.
    template <typename T, typename Read>
    std::optional<QMap<QString, T>> map(const QJsonObject& object, const char* key, Read read) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isObject()) {
            failed = true;
            return std::nullopt;
        }
        QMap<QString, T> result;
        const QJsonObject inner = value.toObject();
        for (auto it = inner.begin(); it != inner.end(); ++it) {
            // One rejected entry fails the whole map, for example a number inside "tags".
            const std::optional<T> item = read(it.value());
            if (!item) {
                failed = true;
                return std::nullopt;
            }
            result.insert(it.key(), *item);
        }
        return result;
    }

    std::optional<QMap<QString, QString>> textMap(const QJsonObject& object, const char* key) {
        return map<QString>(object, key, [](const QJsonValue& value) -> std::optional<QString> {
            if (!value.isString())
                return std::nullopt;
            return value.toString();
        });
    }

    std::optional<QMap<QString, int>> integerMap(const QJsonObject& object, const char* key) {
        // A null entry inside "disposition" makes integer() return none without setting failed,
        // and map() then fails the probe, so null is only treated as absent at the top level of an
        // object.
        return map<int>(object, key, [this](const QJsonValue& value) { return integer(value); });
    }
};

// A stream without codec_type compares unequal here, so it never counts as video.
bool isVideo(const FFmpeg::Stream& stream) {
    return stream.codecType == QStringLiteral("video");
}

} // namespace

namespace FFmpeg {

// ---- streams and probes

double Stream::fps() const {
    QList<double> numbers;
    // For example "30000/1001" gives 29.97; "25" or "30/" yield one number and "0/0" has no
    // positive divisor, so each of these returns 0, as does an absent rate.
    const QStringList parts = avgFrameRate.value_or(QString()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const double number = part.toDouble(&ok);
        if (ok && std::isfinite(number))
            numbers.append(number);
    }
    if (numbers.size() != 2 || !(numbers[1] > 0))
        return 0;
    return numbers[0] / numbers[1];
}

std::optional<QString> Stream::language() const {
    // A language tag that is present but empty comes back as an empty string, not as none.
    if (tags && tags->contains(QStringLiteral("language")))
        return tags->value(QStringLiteral("language"));
    return std::nullopt;
}

std::optional<QString> Stream::title() const {
    if (tags && tags->contains(QStringLiteral("title")))
        return tags->value(QStringLiteral("title"));
    return std::nullopt;
}

bool Stream::isCoverPicture() const {
    // A missing key reads as 0, and any value other than 1 also means the stream is not a cover
    // picture.
    return disposition && disposition->value(QStringLiteral("attached_pic"), 0) == 1;
}

namespace {

// A negative or endless duration would turn every progress line into nonsense.
double secondsOf(const std::optional<QString>& text) {
    if (!text)
        return 0;
    bool ok = false;
    const double seconds = text->toDouble(&ok);
    // For example "12.5" gives 12.5, while "N/A" or "-3" give 0.
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return 0;
    return seconds;
}

} // namespace

double Stream::seconds() const {
    return secondsOf(duration);
}

double Probe::duration() const {
    return format ? secondsOf(format->duration) : 0;
}

// Cover art is reported as a video stream marked attached_pic; skipping it picks the real picture
// track. The stream is returned in stream order, first match wins.
std::optional<Stream> Probe::video() const {
    for (const Stream& stream : streams)
        if (isVideo(stream) && !stream.isCoverPicture())
            return stream;
    return std::nullopt;
}

QList<Stream> Probe::audio() const {
    QList<Stream> result;
    for (const Stream& stream : streams)
        if (stream.codecType == QStringLiteral("audio"))
            result.append(stream);
    return result;
}

QList<Stream> Probe::subtitles() const {
    QList<Stream> result;
    for (const Stream& stream : streams)
        if (stream.codecType == QStringLiteral("subtitle"))
            result.append(stream);
    return result;
}

bool Probe::hasCoverArt() const {
    for (const Stream& stream : streams)
        if (stream.isCoverPicture())
            return true;
    return false;
}

double Probe::frameCount() const {
    const std::optional<Stream> main = video();
    // For example 25 fps over 120 s gives 3000; with no video or no format duration the product is
    // 0, which Job::parseProgress then ignores as a divisor.
    return (main ? main->fps() : 0.0) * duration();
}

std::optional<Probe> Probe::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Malformed JSON, a non-object root, or a "streams" value that is missing or not an array
    // gives none; an empty array gives a probe with no streams.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue streams = root.value(QLatin1String("streams"));
    if (!streams.isArray())
        return std::nullopt;

    Decoder decoder;
    Probe probe;
    for (const QJsonValue& value : streams.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        Stream stream;
        // "index" is the only required field; every other field may be absent or null.
        const std::optional<int> index = decoder.integer(object, "index");
        if (!index)
            return std::nullopt;
        stream.index = *index;
        stream.codecType = decoder.text(object, "codec_type");
        stream.codecName = decoder.text(object, "codec_name");
        stream.width = decoder.integer(object, "width");
        stream.height = decoder.integer(object, "height");
        stream.channels = decoder.integer(object, "channels");
        stream.sampleRate = decoder.text(object, "sample_rate");
        stream.avgFrameRate = decoder.text(object, "avg_frame_rate");
        stream.bitRate = decoder.text(object, "bit_rate");
        stream.duration = decoder.text(object, "duration");
        stream.tags = decoder.textMap(object, "tags");
        stream.disposition = decoder.integerMap(object, "disposition");
        // Checked per stream, so a stream with a wrongly typed field is never appended and
        // decoding stops there.
        if (decoder.failed)
            return std::nullopt;
        probe.streams.append(stream);
    }

    const QJsonValue format = root.value(QLatin1String("format"));
    if (format.isObject()) {
        const QJsonObject object = format.toObject();
        Format decoded;
        decoded.formatName = decoder.text(object, "format_name");
        decoded.duration = decoder.text(object, "duration");
        decoded.startTime = decoder.text(object, "start_time");
        decoded.size = decoder.text(object, "size");
        decoded.tags = decoder.textMap(object, "tags");
        if (decoder.failed)
            return std::nullopt;
        probe.format = decoded;
    } else if (!format.isUndefined() && !format.isNull()) {
        return std::nullopt;
    }
    return probe;
}

// ---- tool locations

QString folder() {
    {
        QMutexLocker locker(&folderLock);
        // The override is copied out under the lock; Paths::toolFolder() runs after the lock is
        // released.
        if (!folderOverride.isEmpty())
            return folderOverride;
    }
    return Paths::toolFolder();
}

QString ffmpeg() {
    return folder() + QStringLiteral("/ffmpeg");
}

QString ffprobe() {
    return folder() + QStringLiteral("/ffprobe");
}

bool available() {
    const QFileInfo info(ffmpeg());
    // Not cached: a tool that appears or disappears is noticed on the next call.
    return info.isFile() && info.isExecutable();
}

void setFolderForTesting(const QString& path) {
    QMutexLocker locker(&folderLock);
    folderOverride = path;
}

QStringList probeArguments(const QString& input) {
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-print_format"),
            QStringLiteral("json"),
            QStringLiteral("-show_streams"),
            QStringLiteral("-show_format"),
            input};
}

// ---- probing

std::optional<Probe> probeBlocking(const QString& path) {
    // A tool folder set for testing holds stand-ins that script every answer, so it goes to them.
    bool ownTools = false;
    {
        QMutexLocker locker(&folderLock);
        // The override is read once under the lock; empty means the resources' tools are in use,
        // so the worker is asked first.
        ownTools = folderOverride.isEmpty();
    }
    if (ownTools) {
        const ProbeWorker::Answer answer = ProbeWorker::shared().describe(QFileInfo(path).absoluteFilePath());
        // An outcome other than described or unreadable falls through to running ffprobe directly.
        if (answer.outcome == ProbeWorker::Outcome::described)
            return Probe::decode(answer.json);
        if (answer.outcome == ProbeWorker::Outcome::unreadable)
            return std::nullopt;
    }
    return probeWithTool(path);
}

std::optional<Probe> probeWithTool(const QString& path) {
    const QString tool = ffprobe();
    const QFileInfo info(tool);
    // A missing or non-executable ffprobe gives none without starting any process.
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;

    QProcess process;
    ChildProcess::dieWithParent(process);
    process.setStandardInputFile(QProcess::nullDevice());
    // Only the JSON on standard output is read; standard input from the null device keeps the tool
    // from waiting for input.
    process.setStandardErrorFile(QProcess::nullDevice());
    // An absolute path keeps a name beginning with "-" from reading as an option.
    process.start(tool, probeArguments(QFileInfo(path).absoluteFilePath()));
    if (!process.waitForStarted())
        return std::nullopt;

    QByteArray output;
    QDeadlineTimer deadline(kProbeTimeoutMs);
    // Polling in 200 ms steps checks the deadline and the size cap even while the tool prints
    // nothing; after a kill, waitForFinished reaps the process before none is returned.
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || output.size() > kMaxProbeOutput) {
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        process.waitForReadyRead(200);
        output += process.readAllStandardOutput();
    }
    // Picks up whatever arrived between the last poll and the exit.
    output += process.readAllStandardOutput();
    if (output.size() > kMaxProbeOutput)
        return std::nullopt;
    return Probe::decode(output);
}

void probe(const QString& path, QObject* context, std::function<void(std::optional<Probe>)> done,
           int priority) {
    // Without a context there is nowhere to deliver, so nothing is started and done is never
    // called.
    if (!context)
        return;
    using Result = std::optional<Probe>;
    // The watcher lives in the context's thread and dies with it, so a late answer for a context
    // that is gone is never delivered.
    auto* watcher = new QFutureWatcher<Result>(context);
    // The watcher is the receiver, so the lambda runs in the context's thread; the result is
    // copied out before the watcher is scheduled for deletion, and done runs at most once.
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, watcher, [watcher, done = std::move(done)] {
        const Result result = watcher->future().result();
        watcher->deleteLater();
        if (done)
            done(result);
    });
    // Probes wait on a child process, so they have a pool of their own instead of taking threads
    // away from the picture and PDF work.
    watcher->setFuture(QtConcurrent::task([path] { return probeBlocking(path); })
                           .onThreadPool(*ConverterPools::probes())
                           .withPriority(priority)
                           .spawn());
}

} // namespace FFmpeg
