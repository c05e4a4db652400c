#include "media/defaults/MediaDefaults.h"

#include "common/Log.h"
#include "common/MediaApp.h"
#include "common/UserDefaults.h"

#include <QPointer>
#include <QTimer>

#include <vector>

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

// Makes `id` the default for `type`. On a refusal, nothing changed and `why` says what GIO said.
bool makeDefault(const QString& id, const QString& type, QString* why) {
    AppInfoRef app = desktopApp(id);
    if (!app) {
        *why = QStringLiteral("no desktop entry ") + id +
               QStringLiteral(" in the applications folders of XDG_DATA_HOME or XDG_DATA_DIRS");
        return false;
    }
    GError* error = nullptr;
    const bool done = g_app_info_set_as_default_for_type(app.get(), type.toUtf8().constData(), &error);
    if (error) {
        *why = QString::fromUtf8(error->message);
        g_error_free(error);
    } else if (!done) {
        *why = QStringLiteral("GIO refused");
    }
    return done;
}

// Takes `id` out of the list under `group` for `type`, keeping the other applications in their
// order; the key goes when nothing is left. True when the list named `id`.
bool takeOut(GKeyFile* file, const char* group, const char* type, const QByteArray& id) {
    gsize length = 0;
    gchar** list = g_key_file_get_string_list(file, group, type, &length, nullptr);
    if (!list)
        return false;
    std::vector<const gchar*> kept;
    bool found = false;
    for (gsize i = 0; i < length; ++i) {
        if (id == list[i])
            found = true;
        else
            kept.push_back(list[i]);
    }
    if (found) {
        if (kept.empty())
            g_key_file_remove_key(file, group, type, nullptr);
        else
            g_key_file_set_string_list(file, group, type, kept.data(), kept.size());
    }
    g_strfreev(list);
    return found;
}

// Drops our own default for `type`, so that whatever the desktop would choose applies again.
// Everything else the user set for the type stays: other applications' associations, the ones
// they removed, and our place in "Open With". GIO offers no call that removes only a default
// (resetting the type would forget all of it), so the user's mimeapps.list is edited here the
// way GIO edits it.
void dropOurs(const QString& type) {
    const QByteArray path = QByteArray(g_get_user_config_dir()) + "/mimeapps.list";
    const QByteArray name = type.toUtf8();
    const QByteArray id = MediaDefaults::applicationId.toUtf8();
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file, path.constData(),
                                   GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                   &error)) {
        // No list: nothing names us.
        g_error_free(error);
        g_key_file_free(file);
        return;
    }
    bool changed = takeOut(file, "Default Applications", name.constData(), id);
    // Setting a default also put us first among the added associations, where GIO would still
    // pick us as the default; the desktop entry keeps us in "Open With" without it.
    changed = takeOut(file, "Added Associations", name.constData(), id) || changed;
    if (changed && !g_key_file_save_to_file(file, path.constData(), &error)) {
        Log::warning(Log::Area::app, QStringLiteral("Can't write ") + QString::fromUtf8(path) +
                                         QStringLiteral(": ") + QString::fromUtf8(error->message));
        g_error_free(error);
        changed = false;
    }
    g_key_file_free(file);
    if (changed) {
        // GIO rereads the list at once only after writing it itself (its file monitor would
        // notice later). Resetting a type no list names changes nothing and makes it reread now.
        g_app_info_reset_type_associations("application/x-halcyrin-unlisted");
    }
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
    m_refusal.remove(group);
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

QString MediaDefaults::note(Group group) const {
    return m_note.value(group);
}

void MediaDefaults::finish(Group group, bool on) {
    if (!on)
        UserDefaults::media().remove(previousDefaultKey(group));
    Log::info(Log::Area::app, QStringLiteral("Media player default for ") + rawValue(group) +
                                  QStringLiteral(": ") +
                                  (on ? MediaApp::name() : QStringLiteral("the system's app")));
    if (m_refusal.contains(group))
        Log::warning(Log::Area::app, QStringLiteral("The desktop refused the media player default for ") +
                                         rawValue(group) + QStringLiteral(": ") + m_refusal.value(group));
    refresh();
    // The toggle shows the real state; when that is not what the user asked for, say why.
    QString why;
    if (isDefault(group) != on) {
        const QString kind = group == Group::video ? QStringLiteral("videos") : QStringLiteral("pictures");
        if (!on) {
            why = QStringLiteral("No other application opens ") + kind + QStringLiteral(", so ") +
                  MediaApp::name() + QStringLiteral(" stays their default.");
        } else if (!desktopApp(applicationId)) {
            why = QStringLiteral("The desktop can't find ") + MediaApp::name() +
                  QStringLiteral("'s desktop entry, so it can't open ") + kind +
                  QStringLiteral(". It can become their default once it is installed.");
        } else {
            why = QStringLiteral("The desktop didn't accept ") + MediaApp::name() +
                  QStringLiteral(" as the default for ") + kind + QStringLiteral("; the log says why.");
        }
        Log::warning(Log::Area::app, why);
    }
    if (m_note.value(group) != why) {
        m_note.insert(group, why);
        Q_EMIT changed();
    }
    Q_EMIT finished(group, on);
}

void MediaDefaults::step(Group group, bool on, QStringList remaining, quint64 generation) {
    // A newer flip of the same group takes over; this one stops where it is.
    if (m_generation.value(group) != generation)
        return;
    if (remaining.isEmpty()) {
        finish(group, on);
        return;
    }
    const QString type = remaining.takeFirst();
    QString why;
    if (on) {
        if (!makeDefault(applicationId, type, &why) && !m_refusal.contains(group))
            m_refusal.insert(group, type + QStringLiteral(": ") + why);
    } else {
        const QString previous = UserDefaults::media().map(previousDefaultKey(group)).value(type).toString();
        if (previous.isEmpty() || !makeDefault(previous, type, &why))
            dropOurs(type);
    }
    // One type per turn: the window stays responsive while the list is rewritten.
    QPointer<MediaDefaults> self(this);
    QTimer::singleShot(0, this, [self, group, on, remaining, generation] {
        if (self)
            self->step(group, on, remaining, generation);
    });
}
