#include "media/defaults/MediaDefaults.h"

#include "common/Log.h"
#include "common/MediaApp.h"
#include "common/UserDefaults.h"

#include <QPointer>
#include <QTimer>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace {

struct AppInfoDeleter {
    void operator()(GAppInfo* info) const {
        if (info)
            g_object_unref(info);
    }
};
using AppInfoRef = std::unique_ptr<GAppInfo, AppInfoDeleter>;

AppInfoRef desktopApp(const QString& id) {
    if (id.isEmpty())
        return {};
    return AppInfoRef(G_APP_INFO(g_desktop_app_info_new(id.toUtf8().constData())));
}

// Makes `id` the default for `type`; false (and nothing changed) when GIO refuses.
bool makeDefault(const QString& id, const QString& type) {
    AppInfoRef app = desktopApp(id);
    if (!app)
        return false;
    GError* error = nullptr;
    const bool done = g_app_info_set_as_default_for_type(app.get(), type.toUtf8().constData(), &error);
    if (error)
        g_error_free(error);
    return done;
}

// Drops our association with `type`, so whatever the desktop would choose applies again. Only
// for types nothing else opened before we took them over: the user's own changes for the type
// are reset (removing an association leaves a default entry naming us in place), and we are
// kept out of the desktop's fallback choice.
void dropOurs(const QString& type) {
    const QByteArray name = type.toUtf8();
    g_app_info_reset_type_associations(name.constData());
    AppInfoRef app = desktopApp(MediaDefaults::applicationId);
    if (!app)
        return;
    GError* error = nullptr;
    g_app_info_remove_supports_type(app.get(), name.constData(), &error);
    if (error)
        g_error_free(error);
}

} // namespace

MediaDefaults& MediaDefaults::shared() {
    static MediaDefaults instance;
    return instance;
}

MediaDefaults::MediaDefaults(QObject* parent)
    : QObject(parent) {}

QList<MediaDefaults::Group> MediaDefaults::groups() {
    return {Group::video, Group::picture};
}

QString MediaDefaults::rawValue(Group group) {
    return group == Group::video ? QStringLiteral("video") : QStringLiteral("picture");
}

QStringList MediaDefaults::types(Group group) {
    if (group == Group::video)
        return {QStringLiteral("video/mp4"),        QStringLiteral("video/quicktime"),
                QStringLiteral("video/mpeg"),       QStringLiteral("video/x-msvideo"),
                QStringLiteral("video/x-m4v"),      QStringLiteral("video/3gpp"),
                QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"),
                QStringLiteral("video/x-ms-wmv"),   QStringLiteral("video/x-flv")};
    return {QStringLiteral("image/jpeg"), QStringLiteral("image/png"),  QStringLiteral("image/heic"),
            QStringLiteral("image/heif"), QStringLiteral("image/gif"),  QStringLiteral("image/tiff"),
            QStringLiteral("image/bmp"),  QStringLiteral("image/webp"), QStringLiteral("image/x-dcraw")};
}

QString MediaDefaults::previousDefaultKey(Group group) {
    return QStringLiteral("fx.player.previousDefault.") + rawValue(group);
}

QString MediaDefaults::defaultFor(const QString& type) {
    AppInfoRef app(g_app_info_get_default_for_type(type.toUtf8().constData(), FALSE));
    if (!app)
        return {};
    const char* id = g_app_info_get_id(app.get());
    return id ? QString::fromUtf8(id) : QString();
}

void MediaDefaults::refresh() {
    bool moved = false;
    for (Group group : groups()) {
        const bool now = defaultFor(types(group).constFirst()) == applicationId;
        if (m_isDefault.value(group, false) != now || !m_isDefault.contains(group))
            moved = true;
        m_isDefault.insert(group, now);
    }
    if (moved)
        Q_EMIT changed();
}

void MediaDefaults::set(Group group, bool on) {
    const quint64 generation = ++m_generation[group];
    if (on) {
        // Remember what opened each type before, keeping older memories where we already are
        // the default (a second "on" must not forget the real previous application).
        QVariantMap previous = UserDefaults::media().map(previousDefaultKey(group));
        for (const QString& type : types(group)) {
            const QString current = defaultFor(type);
            if (!current.isEmpty() && current != applicationId)
                previous.insert(type, current);
        }
        UserDefaults::media().setMap(previousDefaultKey(group), previous);
    }
    step(group, on, types(group), generation);
}

void MediaDefaults::step(Group group, bool on, QStringList remaining, quint64 generation) {
    // A newer flip of the same group takes over; this one stops where it is.
    if (m_generation.value(group) != generation)
        return;
    if (remaining.isEmpty()) {
        if (!on)
            UserDefaults::media().remove(previousDefaultKey(group));
        Log::info(Log::Area::app, QStringLiteral("Media player default for ") + rawValue(group) +
                                      QStringLiteral(": ") +
                                      (on ? MediaApp::name() : QStringLiteral("the system's app")));
        refresh();
        Q_EMIT finished(group, on);
        return;
    }
    const QString type = remaining.takeFirst();
    if (on) {
        makeDefault(applicationId, type);
    } else {
        const QString previous = UserDefaults::media().map(previousDefaultKey(group)).value(type).toString();
        if (previous.isEmpty() || !makeDefault(previous, type))
            dropOurs(type);
    }
    // One type per turn: the window stays responsive while the list is rewritten.
    QPointer<MediaDefaults> self(this);
    QTimer::singleShot(0, this, [self, group, on, remaining, generation] {
        if (self)
            self->step(group, on, remaining, generation);
    });
}
