#pragma once

#include <QString>
#include <QStringList>

// The SFTP browser's texts: sizes in the file manager's style and the status lines of transfers.
// Pure functions; any thread.
namespace SFTPBrowserText {

// A byte count as files are sized: decimal units, one decimal ("1.2 MB", "340 bytes").
QString size(qint64 bytes);
// "Downloading a.mkv (1.2 MB)…"
QString downloading(const QString& name, qint64 bytes);
// "Uploading a.mkv…", or with several files "Uploading b.mkv (2 of 3)…" (`index` from 1).
QString uploading(const QString& name, int index, int count);
// "12.0 MB of 50.0 MB · 4.1 MB/s"; without a total only the bytes and the speed, without a speed
// only the bytes.
QString progress(qint64 bytes, qint64 total, double bytesPerSecond);
// A name from the server that would land outside the folder it is saved into.
QString cannotSave(const QString& name);
// The Downloads folder refused a new file.
QString cannotWriteDownloads();
// Asked before dropped files replace files of the same names in the folder shown.
QString replaceQuestion(const QStringList& names);
QString replaceDetail(const QStringList& names);
// The hint under the list.
QString hint();
// The header's title for `path`.
QString title(const QString& path);
// The window title for a server's name: "<name> – SFTP".
QString windowTitle(const QString& serverName);

} // namespace SFTPBrowserText
