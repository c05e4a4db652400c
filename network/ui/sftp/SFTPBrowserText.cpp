/*
 * Builds the browser's user-facing strings from plain values. Sizes go through the current
 * locale's SI formatting, and the transfer, replace-question and title texts are assembled around
 * those sizes or the names given.
 */
#include "network/ui/sftp/SFTPBrowserText.h"

#include <QLocale>

#include <algorithm>

namespace SFTPBrowserText {

QString size(qint64 bytes) {
    // SI units step by powers of 1000 and show one decimal in the locale's number style, so
    // 1234567 bytes reads "1.2 MB".
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString downloading(const QString& name, qint64 bytes) {
    return QStringLiteral("Downloading ") + name + QStringLiteral(" (") + size(bytes) + QStringLiteral(")…");
}

QString uploading(const QString& name, int index, int count) {
    // A count of 0 or 1 leaves out the "n of m" part. Index and count are shown only when a batch
    // has two or more files.
    if (count <= 1)
        return QStringLiteral("Uploading ") + name + QStringLiteral("…");
    return QStringLiteral("Uploading %1 (%2 of %3)…").arg(name).arg(index).arg(count);
}

QString progress(qint64 bytes, qint64 total, double bytesPerSecond) {
    QString text = size(bytes);
    // A total of 0 means the size is unknown, so " of " is left out. A speed of 0 or less is
    // dropped the same way.
    if (total > 0)
        text += QStringLiteral(" of ") + size(total);
    if (bytesPerSecond > 0)
        text += QStringLiteral(" · ") + size(qint64(bytesPerSecond)) + QStringLiteral("/s");
    return text;
}

QString cannotSave(const QString& name) {
    return QStringLiteral("“") + name + QStringLiteral("” can't be saved on this computer.");
}

QString cannotWriteDownloads() {
    return QStringLiteral("Couldn't write to the Downloads folder.");
}

QString replaceQuestion(const QStringList& names) {
    // Exactly one name is quoted. Any other count falls into the plural text with the number of
    // names.
    if (names.size() == 1)
        return QStringLiteral("“") + names.first() +
               QStringLiteral("” is already in this folder. Replace it?");
    return QStringLiteral("%1 files are already in this folder. Replace them?").arg(names.size());
}

QString replaceDetail(const QStringList& names) {
    if (names.size() == 1)
        return QStringLiteral("The file on the server will be overwritten by the one you dropped.");
    // "a.mkv and b.mkv", "a.mkv, b.mkv and c.mkv", "a.mkv, …, e.mkv and 3 more".
    constexpr qsizetype kShown = 5;
    // With 8 names, `shown` takes a to e and `last` becomes e. Because 8 > 5, e goes back into
    // `shown` and `last` becomes "3 more", giving "a, b, c, d, e and 3 more". With 3 names the
    // result is "a, b and c".
    QStringList shown = names.first(std::min(kShown, names.size()));
    QString last = shown.takeLast();
    if (names.size() > kShown) {
        shown << last;
        last = QStringLiteral("%1 more").arg(names.size() - kShown);
    }
    return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last +
           QStringLiteral(" on the server will be overwritten by the files you dropped.");
}

QString hint() {
    return QStringLiteral("Double-click to open · Drop files here to upload them to this folder");
}

QString title(const QString& path) {
    // The model reports "." when the server's path is empty, and the header shows that as the home
    // folder. Any other path is shown as it is.
    return path == QLatin1String(".") ? QStringLiteral("Home folder") : path;
}

QString windowTitle(const QString& serverName) {
    return serverName + QStringLiteral(" – SFTP");
}

} // namespace SFTPBrowserText
