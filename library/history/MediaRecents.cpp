/*
 * Keeps the recently played list, newest first, as one compact JSON array under storeKey in the
 * media user defaults. note, remove and clear all edit through change(). change() reads, edits and
 * writes the stored list in one transaction, then posts `changed`, so edits from other processes
 * are not lost. Dates are stored as seconds since 2001-01-01 UTC, and reading is all or nothing:
 * one malformed record gives an empty list.
 */
#include "library/history/MediaRecents.h"

#include "common/Log.h"
#include "common/UserDefaults.h"
#include "library/marks/MediaMarks.h"
#include "library/notify/MediaNotifier.h"
#include "media/settings/MediaPlayerSettings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <functional>

namespace MediaRecents {

namespace {

const QDateTime& referenceDate() {
    // The epoch for stored dates: 2001-01-02 00:00 UTC is stored as 86400.
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// Writes the list (inside a transaction: see change()).
void write(const QList<Record>& records) {
    QJsonArray array;
    bool encodable = true;
    for (const Record& record : records) {
        // JSON has no infinity or NaN; such a list cannot be written at all.
        if (!std::isfinite(record.seconds) || !std::isfinite(record.duration))
            encodable = false;
        array.append(record.toJson());
    }
    // When any record is not finite, nothing is written and the stored value stays as it was.
    if (encodable)
        UserDefaults::media().setData(storeKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Changes the list as stored now, other processes' records included, in one read-change-write
// that no other process's can interleave with; then tells everyone (on disk first).
void change(const std::function<void(QList<Record>& records)>& edit) {
    UserDefaults::media().transaction([&edit] {
        QList<Record> records = all();
        edit(records);
        write(records);
    });
    MediaNotifier::shared().post(changed);
}

} // namespace

double referenceSeconds(const QDateTime& date) {
    // Milliseconds become fractional seconds, so 1500 ms gives 1.5.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds) {
    // Rounds to whole milliseconds, so 2.5006 seconds becomes 2501 ms.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

bool Record::inProgress() const {
    // A video counts as in progress when it is at least two minutes long, past its first 5 seconds
    // and more than 15 seconds from the end. With duration 600, position 300 is in progress, but
    // 590 is not, since 590 is not below 585.
    return kind == QLatin1String("video") && duration >= 120 && seconds > 5 && seconds < duration - 15;
}

double Record::progress() const {
    // The negated test also turns a NaN duration into 0; progress is capped at 1 once seconds pass
    // the duration.
    if (!(duration > 0))
        return 0;
    return std::min(seconds / duration, 1.0);
}

QJsonObject Record::toJson() const {
    return {{QStringLiteral("key"), key},
            {QStringLiteral("name"), name},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("origin"), origin.toJson()},
            {QStringLiteral("seconds"), seconds},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("date"), referenceSeconds(date)}};
}

std::optional<Record> Record::fromJson(const QJsonObject& object) {
    const QJsonValue key = object.value(QStringLiteral("key"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue kind = object.value(QStringLiteral("kind"));
    const QJsonValue seconds = object.value(QStringLiteral("seconds"));
    const QJsonValue duration = object.value(QStringLiteral("duration"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    // Every one of these fields must be present with the right JSON type; one missing or mistyped
    // field rejects the record.
    if (!key.isString() || !name.isString() || !kind.isString() || !seconds.isDouble() ||
        !duration.isDouble() || !date.isDouble())
        return std::nullopt;
    const MediaOrigin::Decoded origin = MediaOrigin::fromJson(object.value(QStringLiteral("origin")));
    // The origin must decode to a MediaOrigin, not to the variant's other alternative.
    if (!std::holds_alternative<MediaOrigin>(origin))
        return std::nullopt;
    return Record{key.toString(),
                  name.toString(),
                  kind.toString(),
                  std::get<MediaOrigin>(origin),
                  seconds.toDouble(),
                  duration.toDouble(),
                  fromReferenceSeconds(date.toDouble())};
}

QString clearingName(Clearing how) {
    switch (how) {
    case Clearing::continueWatching:
        return QStringLiteral("continueWatching");
    case Clearing::recentlyPlayed:
        return QStringLiteral("recentlyPlayed");
    case Clearing::everything:
        break;
    }
    return QStringLiteral("everything");
}

QList<Record> all() {
    const QJsonDocument document = QJsonDocument::fromJson(UserDefaults::media().data(storeKey));
    if (!document.isArray())
        return {};
    QList<Record> records;
    for (const QJsonValue& value : document.array()) {
        const std::optional<Record> record =
            value.isObject() ? Record::fromJson(value.toObject()) : std::nullopt;
        if (!record)
            return {}; // one bad record makes the whole stored value unreadable
        records.append(*record);
    }
    return records;
}

void note(const MediaEntry& entry, double seconds, double duration) {
    // No origin, a duration that is not positive (NaN included), or a position that is not finite
    // leaves the list unchanged.
    if (entry.origin.kind() == MediaOrigin::Case::none || !(duration > 0) || !std::isfinite(seconds))
        return;
    // Items excluded from home are never noted.
    if (MediaMarks::shared().excludedFromHome(entry.key))
        return;
    change([&](QList<Record>& records) {
        // Dropping the old record first keeps one record per key and moves a replayed item to the
        // front.
        records.removeIf([&](const Record& r) { return r.key == entry.key; });
        records.prepend(Record{entry.key, entry.name, entry.kind.rawValue(), entry.origin, seconds, duration,
                               QDateTime::currentDateTimeUtc()});
        // Trimming after the prepend discards the oldest records beyond limit.
        if (records.size() > limit)
            records.resize(limit);
    });
}

void remove(const Record& record) {
    change([&](QList<Record>& records) {
        records.removeIf([&](const Record& r) { return r.key == record.key; });
    });
}

void clear(Clearing how) {
    QSet<QString> dropped;
    qsizetype count = 0;
    change([&](QList<Record>& records) {
        for (const Record& record : records) {
            const bool pick =
                how == Clearing::everything || (how == Clearing::continueWatching) == record.inProgress();
            if (pick)
                dropped.insert(record.key);
        }
        const qsizetype before = records.size();
        // Removing by key drops every record that shares a picked key.
        records.removeIf([&](const Record& r) { return dropped.contains(r.key); });
        count = before - records.size();
    });
    // Clearing continue watching forgets resume positions only for the dropped keys, everything
    // forgets all of them, and recentlyPlayed keeps them.
    if (how == Clearing::continueWatching)
        MediaPlayerSettings::forgetResume(dropped);
    else if (how == Clearing::everything)
        MediaPlayerSettings::forgetResume();
    Log::info(Log::Area::app,
              QStringLiteral("Media library: cleared %1 (%2 item(s))").arg(clearingName(how)).arg(count));
}

std::optional<MediaEntry> entry(const Record& record) {
    return entry(record.origin, record.name, record.kind);
}

std::optional<MediaEntry> entry(const MediaOrigin& origin, const QString& name, const QString& kind) {
    Q_UNUSED(name);
    Q_UNUSED(kind);
    // Only file origins whose path still exists give an entry; every other origin gives nullopt.
    if (origin.kind() != MediaOrigin::Case::file || !QFileInfo::exists(origin.path()))
        return std::nullopt;
    return MediaEntry::file(QUrl::fromLocalFile(origin.path()));
}

} // namespace MediaRecents
