/*
 * Decides whether a file extension must go through the transcoder. An extension in the unsupported
 * set needs conversion unless the GStreamer registry has one of the demuxer or parser factories
 * listed for it, so an installed plugin lets the player open such a file directly. The
 * two-argument needsConversion takes the registry lookup as a function; the one-argument one asks
 * the real registry and keeps each lowercased extension's answer for the rest of the process.
 */
#include "media/transcode/PlaybackContainers.h"

#include "media/gst/GstStartup.h"

#include <QHash>

#include <gst/gst.h>

#include <mutex>

namespace PlaybackContainers {

// Lowercase extensions without the dot; needsConversion lowercases before looking here.
const QSet<QString>& unsupported() {
    static const QSet<QString> extensions{
        QStringLiteral("mkv"),  QStringLiteral("webm"), QStringLiteral("avi"),  QStringLiteral("wmv"),
        QStringLiteral("flv"),  QStringLiteral("f4v"),  QStringLiteral("ogv"),  QStringLiteral("rm"),
        QStringLiteral("rmvb"), QStringLiteral("asf"),  QStringLiteral("divx"), QStringLiteral("vob"),
        QStringLiteral("ts"),   QStringLiteral("m2ts"), QStringLiteral("mts"),  QStringLiteral("mxf"),
        QStringLiteral("opus"), QStringLiteral("ogg"),  QStringLiteral("oga"),  QStringLiteral("wma"),
        QStringLiteral("ape"),  QStringLiteral("wv"),   QStringLiteral("dsf"),  QStringLiteral("dff"),
        QStringLiteral("mka"),  QStringLiteral("dts"),  QStringLiteral("mpc"),  QStringLiteral("tta"),
    };
    return extensions;
}

// The lookup is case-sensitive, and the table is built once, on the first call; an extension
// without an entry gets an empty list, so no factory can spare it the conversion.
QStringList demuxers(const QString& extension) {
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> made;
        const auto add = [&](std::initializer_list<const char*> extensions, QStringList factories) {
            for (const char* ext : extensions)
                made.insert(QString::fromLatin1(ext), factories);
        };
        add({"mkv", "mka", "webm"}, {QStringLiteral("matroskademux")});
        add({"avi", "divx"}, {QStringLiteral("avidemux")});
        add({"wmv", "wma", "asf"}, {QStringLiteral("asfdemux")});
        add({"ogg", "ogv", "oga", "opus"}, {QStringLiteral("oggdemux")});
        add({"ts", "m2ts", "mts"}, {QStringLiteral("tsdemux")});
        add({"flv"}, {QStringLiteral("flvdemux")});
        // F4V is an MP4-family file.
        add({"f4v"}, {QStringLiteral("qtdemux")});
        add({"rm", "rmvb"}, {QStringLiteral("rmdemux")});
        add({"vob"}, {QStringLiteral("mpegpsdemux")});
        // Where several factories are listed, any one of them being registered is enough.
        add({"mxf"}, {QStringLiteral("mxfdemux"), QStringLiteral("avdemux_mxf")});
        add({"ape"}, {QStringLiteral("avdemux_ape")});
        add({"wv"}, {QStringLiteral("wavpackparse")});
        add({"dsf"}, {QStringLiteral("avdemux_dsf")});
        // DSDIFF is read by libav's IFF demuxer.
        add({"dff"}, {QStringLiteral("avdemux_iff")});
        add({"dts"}, {QStringLiteral("dcaparse")});
        add({"mpc"}, {QStringLiteral("avdemux_mpc"), QStringLiteral("avdemux_mpc8")});
        add({"tta"}, {QStringLiteral("avdemux_tta"), QStringLiteral("ttaparse")});
        return made;
    }();
    return table.value(extension);
}

// Example: "MKV" becomes "mkv", which is in the set; with matroskademux registered the answer is
// false, without it true. "mp4" is not in the set, so the answer is false without asking the
// registry.
bool needsConversion(const QString& extension,
                     const std::function<bool(const QString& factory)>& registryHas) {
    const QString ext = extension.toLower();
    if (!unsupported().contains(ext))
        return false;
    for (const QString& factory : demuxers(ext))
        if (registryHas(factory))
            return false;
    return true;
}

bool needsConversion(const QString& extension) {
    const bool available = GstStartup::ensure();
    // The mutex guards the cache across threads; once an extension is answered, that answer holds
    // for the process's lifetime.
    static std::mutex lock;
    static QHash<QString, bool> known;
    const QString ext = extension.toLower();
    std::lock_guard guard(lock);
    const auto found = known.constFind(ext);
    if (found != known.constEnd())
        return *found;
    // When GStreamer is unavailable every factory reads as missing, so each unsupported extension
    // needs conversion, and that answer is cached too.
    const bool answer = needsConversion(ext, [available](const QString& factory) {
        if (!available)
            return false;
        // The found factory comes back with a reference, released at once; only its presence
        // matters.
        GstElementFactory* made = gst_element_factory_find(factory.toUtf8().constData());
        if (!made)
            return false;
        gst_object_unref(made);
        return true;
    });
    known.insert(ext, answer);
    return answer;
}

} // namespace PlaybackContainers
