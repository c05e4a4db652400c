#include "network/ui/sftp/SFTPBrowserText.h"

#include <QLocale>

namespace SFTPBrowserText {

QString size(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString downloading(const QString& name, qint64 bytes) {
    return QStringLiteral("Downloading ") + name + QStringLiteral(" (") + size(bytes) + QStringLiteral(")…");
}

QString uploading(const QString& name, int index, int count) {
    if (count <= 1)
        return QStringLiteral("Uploading ") + name + QStringLiteral("…");
    return QStringLiteral("Uploading %1 (%2 of %3)…").arg(name).arg(index).arg(count);
}

QString progress(qint64 bytes, qint64 total, double bytesPerSecond) {
    QString text = size(bytes);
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

QString hint() {
    return QStringLiteral("Double-click to open · Drop files here to upload them to this folder");
}

QString title(const QString& path) {
    return path == QLatin1String(".") ? QStringLiteral("Home folder") : path;
}

QString windowTitle(const QString& serverName) {
    return serverName + QStringLiteral(" – SFTP");
}

} // namespace SFTPBrowserText
