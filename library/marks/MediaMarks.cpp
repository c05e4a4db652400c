/*
 * Keeps the user's ratings, hidden items and private-folder prefixes in memory, and mirrors them
 * to the shared media store as JSON and a string array. Every edit goes through change(), which
 * re-reads the store, applies the edit and writes all three values back inside one store
 * transaction. After that the matching signal is emitted and a change notice is posted for other
 * processes. A notice from another process, or the application becoming active, triggers a sync
 * and a load(), which emits signals only for the parts that differ. Unlocking asks the owned
 * authentication object asynchronously and records the result in the unlocked flag.
 */
#include "library/marks/MediaMarks.h"

#include "common/Log.h"
#include "common/UserDefaults.h"
#include "library/history/MediaRecents.h"
#include "library/notify/MediaNotifier.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace {

UserDefaults& store() {
    return UserDefaults::media();
}

// Turns a JSON object into a map from member name to decoded value; input that is not a JSON
// object, including data that fails to parse, yields no map at all rather than an empty one.
template <typename T, typename Decode>
std::optional<QMap<QString, T>> decodeMap(const QByteArray& data, Decode decode) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    QMap<QString, T> map;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<T> value = decode(it.value());
        if (!value)
            return std::nullopt; // one bad member makes the whole value unreadable
        map.insert(it.key(), *value);
    }
    return map;
}

} // namespace

// The date is written as seconds relative to MediaRecents' reference date, the form fromJson
// converts back with fromReferenceSeconds.
QJsonObject MediaMarks::Mark::toJson() const {
    return {{QStringLiteral("key"), key},
            {QStringLiteral("name"), name},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("origin"), origin.toJson()},
            {QStringLiteral("date"), MediaRecents::referenceSeconds(date)}};
}

// toObject() gives an empty object for a non-object, so reading the members first is harmless; the
// isObject check below rejects such input together with missing or mistyped members.
std::optional<MediaMarks::Mark> MediaMarks::Mark::fromJson(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const QJsonValue key = o.value(QStringLiteral("key"));
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue kind = o.value(QStringLiteral("kind"));
    const QJsonValue date = o.value(QStringLiteral("date"));
    if (!value.isObject() || !key.isString() || !name.isString() || !kind.isString() || !date.isDouble())
        return std::nullopt;
    // The origin decodes to a variant; any alternative other than a MediaOrigin makes the whole
    // mark unreadable.
    const MediaOrigin::Decoded origin = MediaOrigin::fromJson(o.value(QStringLiteral("origin")));
    if (!std::holds_alternative<MediaOrigin>(origin))
        return std::nullopt;
    return Mark{key.toString(), name.toString(), kind.toString(), std::get<MediaOrigin>(origin),
                MediaRecents::fromReferenceSeconds(date.toDouble())};
}

QList<MediaMarks::Rating> MediaMarks::allRatings() {
    return {Rating::notForMe, Rating::like, Rating::love};
}

// Compares against each enumerator's underlying value, so only -1, 1 and 2 map to a rating; 0 or 3
// give none.
std::optional<MediaMarks::Rating> MediaMarks::ratingFromRaw(int raw) {
    for (Rating rating : allRatings()) {
        if (int(rating) == raw)
            return rating;
    }
    return std::nullopt;
}

QString MediaMarks::title(Rating rating) {
    switch (rating) {
    case Rating::notForMe:
        return QStringLiteral("Not for Me");
    case Rating::like:
        return QStringLiteral("I Like This");
    case Rating::love:
        break;
    }
    // The love case, and any value outside the enumerators, falls through to this return.
    return QStringLiteral("Love This!");
}

QString MediaMarks::symbol(Rating rating) {
    switch (rating) {
    case Rating::notForMe:
        return QStringLiteral("hand.thumbsdown");
    case Rating::like:
        return QStringLiteral("hand.thumbsup");
    case Rating::love:
        break;
    }
    // Same fall-through as title(): love and any unlisted value get the heart symbol.
    return QStringLiteral("heart");
}

MediaMarks& MediaMarks::shared() {
    // Created once on first call, without authentication so unlock() opens at once until
    // setAuthentication() supplies one, and parented to the application object so it is deleted
    // with it.
    static MediaMarks* marks = [] {
        auto* created = new MediaMarks(nullptr);
        created->setParent(QCoreApplication::instance());
        return created;
    }();
    return *marks;
}

MediaMarks::MediaMarks(std::unique_ptr<OwnerAuthentication> authentication, QObject* parent)
    : QObject(parent)
    , m_authentication(std::move(authentication)) {
    load();
    // Only notices from other processes trigger a reload, since this instance's own edits are
    // already in memory; sync() comes first so load() reads what the other process wrote.
    connect(&MediaNotifier::shared(), &MediaNotifier::mediaMarksChanged, this, [this](bool fromOtherProcess) {
        if (!fromOtherProcess)
            return;
        store().sync();
        load();
    });
    // Only a GUI application has an application state; under a plain QCoreApplication this reload
    // is not connected.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                return;
            store().sync();
            load();
        });
    }
}

MediaMarks::~MediaMarks() = default;

void MediaMarks::setAuthentication(std::unique_ptr<OwnerAuthentication> authentication) {
    m_authentication = std::move(authentication);
}

void MediaMarks::setUnlocked(bool unlocked) {
    // Repeating the current state emits nothing.
    if (m_unlocked == unlocked)
        return;
    m_unlocked = unlocked;
    Q_EMIT unlockedChanged(unlocked);
}

std::optional<MediaMarks::Rating> MediaMarks::rating(const QString& key) const {
    const auto it = m_ratings.constFind(key);
    return it == m_ratings.cend() ? std::nullopt : std::optional<Rating>(it->rating);
}

void MediaMarks::rate(const Mark& mark, std::optional<Rating> rating) {
    change([&] {
        // this->rating reads the marks just reloaded inside change(), so the toggle is judged
        // against the stored state. Example: stored like, rate(like) removes it, rate(love)
        // replaces it with a copy dated now, rate(nullopt) removes it.
        if (rating && this->rating(mark.key) != rating) {
            Mark dated = mark;
            dated.date = QDateTime::currentDateTimeUtc();
            m_ratings.insert(mark.key, Rated{dated, *rating});
        } else {
            m_ratings.remove(mark.key);
        }
    });
    // Emitted after every call, even when the edit left the ratings as they were; load() inside
    // change() may already have emitted once for other processes' edits.
    Q_EMIT ratingsChanged();
    MediaNotifier::shared().post(changed);
}

QList<MediaMarks::Rated> MediaMarks::favorites() const {
    QList<Rated> result;
    // QMap iterates in key order, and stable_sort keeps that order among entries with equal rating
    // and date.
    for (const Rated& rated : m_ratings) {
        if (rated.rating == Rating::notForMe || excludedFromHome(rated.mark.key))
            continue;
        result.append(rated);
    }
    std::stable_sort(result.begin(), result.end(), [](const Rated& a, const Rated& b) {
        // Higher raw value first, so love (2) comes before like (1); notForMe was filtered out
        // above.
        if (a.rating != b.rating)
            return int(a.rating) > int(b.rating);
        return a.mark.date > b.mark.date;
    });
    return result;
}

bool MediaMarks::isHidden(const QString& key) const {
    return m_hidden.contains(key);
}

void MediaMarks::setHidden(const Mark& mark, bool hidden) {
    change([&] {
        if (hidden)
            m_hidden.insert(mark.key, mark);
        else
            m_hidden.remove(mark.key);
    });
    Q_EMIT hiddenChanged();
    MediaNotifier::shared().post(changed);
}

bool MediaMarks::isPrivate(const QString& key) const {
    return std::any_of(m_privateFolders.cbegin(), m_privateFolders.cend(),
                       [&](const QString& prefix) { return !prefix.isEmpty() && key.startsWith(prefix); });
}

void MediaMarks::setPrivate(const QString& prefix, bool on) {
    change([&] {
        // Removing every copy before appending keeps each prefix at most once; switching on an
        // existing prefix moves it to the end of the list.
        m_privateFolders.removeAll(prefix);
        if (on)
            m_privateFolders.append(prefix);
    });
    Q_EMIT privateFoldersChanged();
    MediaNotifier::shared().post(changed);
}

bool MediaMarks::excludedFromHome(const QString& key) const {
    return isHidden(key) || isPrivate(key);
}

void MediaMarks::unlock(std::function<void(bool)> done) {
    // Also the path taken after setAuthentication(nullptr).
    if (m_unlocked || !m_authentication) {
        // Already open, or no means of owner authentication on this system: open without asking.
        setUnlocked(true);
        done(true);
        return;
    }
    // The authentication reply can arrive after this object is gone; the guarded pointer turns
    // that into done(false) instead of touching it.
    QPointer<MediaMarks> self(this);
    m_authentication->authenticate(unlockReason, [self, done = std::move(done)](
                                                     OwnerAuthentication::Outcome outcome) {
        if (!self) {
            done(false);
            return;
        }
        // Authentication that cannot run opens the folders, the same as having no authentication
        // object.
        if (outcome == OwnerAuthentication::Outcome::unavailable) {
            self->setUnlocked(true);
            done(true);
            return;
        }
        const bool granted = outcome == OwnerAuthentication::Outcome::granted;
        // Any outcome other than granted or unavailable leaves or puts the folders locked.
        self->setUnlocked(granted);
        Log::info(Log::Area::app, granted ? QStringLiteral("Media library: private folders unlocked")
                                          : QStringLiteral("Media library: private folders stayed locked"));
        done(granted);
    });
}

void MediaMarks::load() {
    const auto ratings =
        decodeMap<Rated>(store().data(Keys::ratings), [](const QJsonValue& value) -> std::optional<Rated> {
            const QJsonObject object = value.toObject();
            const std::optional<Mark> mark = Mark::fromJson(object.value(QStringLiteral("mark")));
            const QJsonValue raw = object.value(QStringLiteral("rating"));
            // The fallback 0.5 is not whole, so a missing or non-numeric rating fails the floor
            // test below; a stored 1.5 fails it too, and only a whole number reaches
            // ratingFromRaw.
            const double number = raw.toDouble(0.5);
            const std::optional<Rating> rating =
                raw.isDouble() && number == std::floor(number) ? ratingFromRaw(int(number)) : std::nullopt;
            if (!value.isObject() || !mark || !rating)
                return std::nullopt;
            return Rated{*mark, *rating};
        });
    const auto hidden = decodeMap<Mark>(store().data(Keys::hidden), &Mark::fromJson);
    const QStringList privateFolders = store().stringArray(Keys::privateFolders);

    // A map that could not be decoded is taken as empty, and the next save() writes that empty
    // map.
    const QMap<QString, Rated> newRatings = ratings.value_or(QMap<QString, Rated>());
    const QMap<QString, Mark> newHidden = hidden.value_or(QMap<QString, Mark>());
    // Each part is compared before assignment, so a reload that finds nothing new emits no signal.
    if (newRatings != m_ratings) {
        m_ratings = newRatings;
        Q_EMIT ratingsChanged();
    }
    if (newHidden != m_hidden) {
        m_hidden = newHidden;
        Q_EMIT hiddenChanged();
    }
    if (privateFolders != m_privateFolders) {
        m_privateFolders = privateFolders;
        Q_EMIT privateFoldersChanged();
    }
}

void MediaMarks::change(const std::function<void()>& edit) {
    // Applied to the marks as stored now, other processes' changes included, and written in one
    // write that no other process's change can come between.
    store().transaction([&] {
        // load() may itself emit change signals for other processes' edits before edit runs on the
        // fresh state.
        load();
        edit();
        save();
    });
}

// Writes all three values on every save, in the layout load() decodes: ratings keyed by mark key,
// each holding the mark and the integer rating, and hidden marks keyed the same way.
void MediaMarks::save() {
    QJsonObject ratings;
    for (auto it = m_ratings.cbegin(); it != m_ratings.cend(); ++it)
        ratings.insert(it.key(), QJsonObject{{QStringLiteral("mark"), it->mark.toJson()},
                                             {QStringLiteral("rating"), int(it->rating)}});
    QJsonObject hidden;
    for (auto it = m_hidden.cbegin(); it != m_hidden.cend(); ++it)
        hidden.insert(it.key(), it->toJson());
    store().setData(Keys::ratings, QJsonDocument(ratings).toJson(QJsonDocument::Compact));
    store().setData(Keys::hidden, QJsonDocument(hidden).toJson(QJsonDocument::Compact));
    store().setStringArray(Keys::privateFolders, m_privateFolders);
}
