#include "library/thumbnails/SongCover.h"

#include "media/gst/GstStartup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gst/pbutils/pbutils.h>
#include <gst/tag/tag.h>

namespace {

QByteArray bytesOf(GstSample* sample) {
    QByteArray bytes;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        bytes = QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    return bytes;
}

bool isFrontCover(GstSample* sample) {
    const GstCaps* caps = gst_sample_get_caps(sample);
    const GstStructure* info =
        caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    // Read as a plain enum: the field's type lives in libgsttag, which we need not link for it.
    const GValue* type = info ? gst_structure_get_value(info, "image-type") : nullptr;
    return type && G_VALUE_HOLDS_ENUM(type) && g_value_get_enum(type) == GST_TAG_IMAGE_TYPE_FRONT_COVER;
}

// The front cover among the tags' pictures, else their first picture, else their preview.
QByteArray coverIn(const GstTagList* tags) {
    if (!tags)
        return {};
    QByteArray first;
    const guint count = gst_tag_list_get_tag_size(tags, GST_TAG_IMAGE);
    for (guint index = 0; index < count; ++index) {
        GstSample* sample = nullptr;
        if (!gst_tag_list_get_sample_index(tags, GST_TAG_IMAGE, index, &sample))
            continue;
        const bool front = isFrontCover(sample);
        QByteArray bytes = bytesOf(sample);
        gst_sample_unref(sample);
        if (front && !bytes.isEmpty())
            return bytes;
        if (first.isEmpty())
            first = std::move(bytes);
    }
    if (!first.isEmpty())
        return first;
    GstSample* preview = nullptr;
    if (gst_tag_list_get_sample(tags, GST_TAG_PREVIEW_IMAGE, &preview)) {
        first = bytesOf(preview);
        gst_sample_unref(preview);
    }
    return first;
}

} // namespace

namespace SongCover {

QByteArray read(const QString& path) {
    if (!GstStartup::ensure())
        return {};
    const QByteArray name = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    gchar* uri = g_filename_to_uri(name.constData(), nullptr, nullptr);
    if (!uri)
        return {};
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(kTimeLimitMs) * GST_MSECOND, &error);
    g_clear_error(&error);
    QByteArray cover;
    if (discoverer) {
        // Synchronous: the discoverer waits on its own bus, so no main loop runs on this thread.
        GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
        g_clear_error(&error);
        if (info) {
            // Global tags (ID3, a FLAC's pictures) reach every stream; a container keeps its own.
            GList* streams = gst_discoverer_info_get_stream_list(info);
            for (GList* item = streams; item && cover.isEmpty(); item = item->next) {
                auto* stream = static_cast<GstDiscovererStreamInfo*>(item->data);
                cover = coverIn(gst_discoverer_stream_info_get_tags(stream));
                if (cover.isEmpty() && GST_IS_DISCOVERER_CONTAINER_INFO(stream))
                    cover = coverIn(
                        gst_discoverer_container_info_get_tags(GST_DISCOVERER_CONTAINER_INFO(stream)));
            }
            gst_discoverer_stream_info_list_free(streams);
            if (cover.isEmpty()) {
                // qtdemux posts an M4A's covr as a global tag that reaches neither a stream's
                // tags nor a container's (an audio-only M4A has none): only the whole file's
                // merged tags hold it, through a call deprecated in favour of those two.
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                cover = coverIn(gst_discoverer_info_get_tags(info));
                G_GNUC_END_IGNORE_DEPRECATIONS
            }
            g_object_unref(info);
        }
        g_object_unref(discoverer);
    }
    g_free(uri);
    return cover;
}

} // namespace SongCover
