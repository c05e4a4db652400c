#include "library/thumbnails/FrameGrab.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>

#include <cmath>
#include <sys/stat.h>

namespace FrameGrab {

double position(double duration, double at) {
    const double cap = at > 0.1 ? 600.0 : 120.0;
    const double seconds = duration * at;
    if (!(seconds > 0))
        return 0;
    return std::min(seconds, cap);
}

QString shortestDecimal(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString cacheName(const QString& path, double modificationTime, int width) {
    const QByteArray text = (path + QLatin1Char('|') + shortestDecimal(modificationTime)).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(12).toHex();
    QString name = QString::fromLatin1(digest);
    if (width > smallWidth)
        name += QLatin1Char('-') + QString::number(width);
    return name + QStringLiteral(".jpg");
}

QStringList arguments(double seconds, const QString& input, int width, const QString& output) {
    // Without -noaccurate_seek a seek before the input still decodes every frame from the key
    // frame before the position up to it; with it (and frames passed through as they come) the
    // key frame itself is the one frame decoded: a grab then costs what a desktop thumbnailer does.
    // One thread for decoding and one for encoding: a threaded decoder takes in a packet per thread
    // before giving its first frame, the JPEG encoder's threads cost more to start than one small
    // picture takes, and the grabs already run one per core.
    return {QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-noaccurate_seek"),
            QStringLiteral("-ss"), QString::asprintf("%.2f", seconds), QStringLiteral("-i"), input,
            QStringLiteral("-frames:v"), QStringLiteral("1"),
            // Frames are written as they come: the key frame lies before the position, and the
            // default frame-rate handling would drop it and decode on to the position after all.
            QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-vf"),
            QStringLiteral("scale=%1:-2").arg(width), QStringLiteral("-q:v"), QStringLiteral("3"),
            QStringLiteral("-threads"), QStringLiteral("1"), output};
}

double modificationTime(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

} // namespace FrameGrab
