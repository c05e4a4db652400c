#include "media/player/files/RecentFiles.h"

#include "common/MediaApp.h"

#include <glib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>

namespace RecentFiles {

QString path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

bool add(const LocalPath& file, const QString& mimeType, const QDateTime& when) {
    // One writer at a time inside this process; GLib writes the list to a temporary file and
    // renames it over the old one, so readers never see a torn list.
    static std::mutex lock;
    std::lock_guard guard(lock);
    const QString list = path();
    QDir().mkpath(QFileInfo(list).absolutePath());
    GBookmarkFile* bookmarks = g_bookmark_file_new();
    GError* error = nullptr;
    const QByteArray listPath = QFile::encodeName(list);
    // A list of no bytes (created empty, or truncated by a full disk) holds no entries; GLib
    // refuses to parse it, but nothing in it could be lost by writing ours.
    const QFileInfo existing(list);
    if (existing.exists() && existing.size() > 0 &&
        !g_bookmark_file_load_from_file(bookmarks, listPath.constData(), &error)) {
        // An unreadable list is left alone rather than replaced by ours alone.
        g_error_free(error);
        g_bookmark_file_free(bookmarks);
        return false;
    }
    // A name that does not decode gets GLib's own address of its bytes, which a file chooser
    // reading the list turns back into them; text of such a name would list another file.
    QByteArray uri;
    if (file.readable()) {
        uri = QUrl::fromLocalFile(file.text()).toString(QUrl::FullyEncoded).toUtf8();
    } else if (gchar* address = g_filename_to_uri(file.constData(), nullptr, nullptr)) {
        uri = address;
        g_free(address);
    } else {
        g_bookmark_file_free(bookmarks);
        return false;
    }
    const QByteArray name = MediaApp::name().toUtf8();
    // The program alone is quoted: GLib quotes the address it puts in place of %u itself.
    gchar* program = g_shell_quote(QFile::encodeName(QCoreApplication::applicationFilePath()).constData());
    const QByteArray exec = QByteArray(program) + " %u";
    g_free(program);
    GDateTime* stamp = g_date_time_new_from_unix_utc(when.toSecsSinceEpoch());
    g_bookmark_file_set_mime_type(bookmarks, uri.constData(), mimeType.toUtf8().constData());
    g_bookmark_file_set_visited_date_time(bookmarks, uri.constData(), stamp);
    g_bookmark_file_set_modified_date_time(bookmarks, uri.constData(), stamp);
    g_bookmark_file_add_application(bookmarks, uri.constData(), name.constData(), exec.constData());
    g_date_time_unref(stamp);
    const bool ok = g_bookmark_file_to_file(bookmarks, listPath.constData(), &error);
    if (error)
        g_error_free(error);
    g_bookmark_file_free(bookmarks);
    return ok;
}

} // namespace RecentFiles
