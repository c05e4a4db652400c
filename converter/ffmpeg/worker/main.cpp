// quorvane-probe-worker: describes media files for the application that started it, one request
// at a time, with FFmpeg's own libraries instead of a fresh ffprobe process per file. The answer
// is the JSON ffprobe writes for "-show_streams -show_format" (the entries the converter reads,
// spelled as ffprobe spells them), so the application decodes both the same way.
//
// Requests and answers travel over stdin and stdout in the DocumentProtocol framing; FFmpeg's
// messages are silenced. The worker quits when stdin closes; the application kills it when a
// probe hangs, and a file that crashes it takes only this process down.
//
// Only local files are read: the protocol whitelist is "file", so no playlist or reference inside
// a file opens a network connection.
#include "converter/documents/DocumentProtocol.h"
#include "converter/ffmpeg/ProbeProtocol.h"
#include "converter/ffmpeg/worker/ProbeJson.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libavutil/stereo3d.h>
}

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using DocumentProtocol::Message;

// A failed write means the application closed the pipe; _exit leaves at once with code 3 without
// running static destructors.
void send(const Message& message) {
    if (!DocumentProtocol::send(STDOUT_FILENO, message))
        ::_exit(3); // the application is gone
}

// Formats into a 128-byte buffer; snprintf cuts a longer result to 127 characters.
std::string printed(const char* format, auto... values) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// For example, {16,9} with ':' gives "16:9", and a time base {1,90000} with '/' gives "1/90000".
std::string ratio(AVRational value, char separator) {
    return printed("%d%c%d", value.num, separator, value.den);
}

// ffprobe's seconds: "%f" of the time stamp in its time base; absent for "no time stamp".
void seconds(ProbeJson& json, const char* key, std::int64_t stamp, AVRational base) {
    // For example, a stamp of 180000 in base 1/90000 is written as "2.000000".
    if (stamp == AV_NOPTS_VALUE)
        return;
    json.text(key, printed("%f", double(stamp) * av_q2d(base)));
}

// The raw integer stamp, omitted when it is AV_NOPTS_VALUE.
void stamp(ProbeJson& json, const char* key, std::int64_t value) {
    if (value != AV_NOPTS_VALUE)
        json.integer(key, value);
}

// The rotation ffprobe prints: the display matrix's angle in degrees, cut to an integer.
std::int64_t rotationOf(const std::int32_t* matrix) {
    // For example, -90.0 gives -90. NaN, infinities and magnitudes of 9.2e18 or more would not fit
    // in std::int64_t, so they give INT64_MIN instead.
    const double degrees = av_display_rotation_get(matrix);
    if (!std::isfinite(degrees) || std::abs(degrees) >= 9.2e18)
        return INT64_MIN;
    return std::int64_t(degrees);
}

// Writes one object per side-data entry. The type-specific fields appear only when the entry is
// large enough to hold the structure read from it; other types get only their name.
void describeSideData(ProbeJson& json, const AVPacketSideData& data) {
    json.beginObject();
    const char* name = av_packet_side_data_name(data.type);
    json.text("side_data_type", name ? name : "unknown");
    // The display matrix is nine 32-bit integers. It is written as a newline, then three rows,
    // each prefixed by its row index as eight hex digits and holding three values right-aligned in
    // 11 columns.
    if (data.type == AV_PKT_DATA_DISPLAYMATRIX && data.size >= 9 * 4) {
        const auto* matrix = reinterpret_cast<const std::int32_t*>(data.data);
        std::string rows = "\n";
        for (int row = 0; row < 3; ++row) {
            rows += printed("%08x: ", row);
            for (int column = 0; column < 3; ++column)
                rows += printed(" %11d", matrix[row * 3 + column]);
            rows += '\n';
        }
        json.text("displaymatrix", rows);
        json.integer("rotation", rotationOf(matrix));
    } else if (data.type == AV_PKT_DATA_CPB_PROPERTIES && data.size >= int(sizeof(AVCPBProperties))) {
        const auto* cpb = reinterpret_cast<const AVCPBProperties*>(data.data);
        json.integer("max_bitrate", cpb->max_bitrate);
        json.integer("min_bitrate", cpb->min_bitrate);
        json.integer("avg_bitrate", cpb->avg_bitrate);
        json.integer("buffer_size", cpb->buffer_size);
        // vbv_delay is unsigned in the structure; it is written through std::int64_t.
        json.integer("vbv_delay", std::int64_t(cpb->vbv_delay));
    } else if (data.type == AV_PKT_DATA_STEREO3D && data.size >= int(sizeof(AVStereo3D))) {
        const auto* stereo = reinterpret_cast<const AVStereo3D*>(data.data);
        json.text("type", av_stereo3d_type_name(stereo->type));
        json.integer("inverted", (stereo->flags & AV_STEREO3D_FLAG_INVERT) ? 1 : 0);
    } else if (data.type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL &&
               data.size >= int(sizeof(AVContentLightMetadata))) {
        const auto* light = reinterpret_cast<const AVContentLightMetadata*>(data.data);
        json.integer("max_content", light->MaxCLL);
        json.integer("max_average", light->MaxFALL);
    } else if (data.type == AV_PKT_DATA_AUDIO_SERVICE_TYPE && data.size >= int(sizeof(int))) {
        json.integer("service_type", *reinterpret_cast<const int*>(data.data));
    }
    json.endObject();
}

// No "tags" object at all when the dictionary is null.
void describeTags(ProbeJson& json, const AVDictionary* tags) {
    if (!tags)
        return;
    json.beginObject("tags");
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop walks all tags in
    // stored order; keys and values alike lose their invalid UTF-8.
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX)))
        json.validatedText(entry->key, entry->value);
    json.endObject();
}

// The named dispositions in the order ffprobe lists them.
constexpr struct {
    // Every listed disposition is written, as 1 when its flag is set on the stream and 0
    // otherwise.
    int flag;
    const char* name;
} kDispositions[] = {
    {AV_DISPOSITION_DEFAULT, "default"},
    {AV_DISPOSITION_DUB, "dub"},
    {AV_DISPOSITION_ORIGINAL, "original"},
    {AV_DISPOSITION_COMMENT, "comment"},
    {AV_DISPOSITION_LYRICS, "lyrics"},
    {AV_DISPOSITION_KARAOKE, "karaoke"},
    {AV_DISPOSITION_FORCED, "forced"},
    {AV_DISPOSITION_HEARING_IMPAIRED, "hearing_impaired"},
    {AV_DISPOSITION_VISUAL_IMPAIRED, "visual_impaired"},
    {AV_DISPOSITION_CLEAN_EFFECTS, "clean_effects"},
    {AV_DISPOSITION_ATTACHED_PIC, "attached_pic"},
    {AV_DISPOSITION_TIMED_THUMBNAILS, "timed_thumbnails"},
    {AV_DISPOSITION_CAPTIONS, "captions"},
    {AV_DISPOSITION_DESCRIPTIONS, "descriptions"},
    {AV_DISPOSITION_METADATA, "metadata"},
    {AV_DISPOSITION_DEPENDENT, "dependent"},
    {AV_DISPOSITION_STILL_IMAGE, "still_image"},
};

// A text ffprobe prints only when it is known.
void known(ProbeJson& json, const char* key, const char* value) {
    if (value)
        json.text(key, value);
}

void describeVideo(ProbeJson& json, AVFormatContext* format, AVStream* stream) {
    const AVCodecParameters* codec = stream->codecpar;
    json.integer("width", codec->width);
    json.integer("height", codec->height);
    json.integer("has_b_frames", codec->video_delay);
    // Combines the stream's and the codec's sample aspect ratios; a numerator of 0 means unknown,
    // and then both aspect keys are left out.
    const AVRational sample = av_guess_sample_aspect_ratio(format, stream, nullptr);
    if (sample.num) {
        json.text("sample_aspect_ratio", ratio(sample, ':'));
        AVRational display{};
        // For example, 720x576 with a sample ratio of 16:15 gives 11520:8640, which reduces to
        // 4:3; neither term may exceed 1024*1024.
        av_reduce(&display.num, &display.den, std::int64_t(codec->width) * sample.num,
                  std::int64_t(codec->height) * sample.den, 1024 * 1024);
        json.text("display_aspect_ratio", ratio(display, ':'));
    }
    // No pix_fmt key when the format has no name (none set).
    known(json, "pix_fmt", av_get_pix_fmt_name(AVPixelFormat(codec->format)));
    json.integer("level", codec->level);
    // Unspecified colour properties are left out, and so are values that have no name.
    if (codec->color_range != AVCOL_RANGE_UNSPECIFIED)
        known(json, "color_range", av_color_range_name(codec->color_range));
    if (codec->color_space != AVCOL_SPC_UNSPECIFIED)
        known(json, "color_space", av_color_space_name(codec->color_space));
    if (codec->color_trc != AVCOL_TRC_UNSPECIFIED)
        known(json, "color_transfer", av_color_transfer_name(codec->color_trc));
    if (codec->color_primaries != AVCOL_PRI_UNSPECIFIED)
        known(json, "color_primaries", av_color_primaries_name(codec->color_primaries));
    if (codec->chroma_location != AVCHROMA_LOC_UNSPECIFIED)
        known(json, "chroma_location", av_chroma_location_name(codec->chroma_location));
    // Unknown or other field orders add no key.
    switch (codec->field_order) {
    case AV_FIELD_PROGRESSIVE:
        json.text("field_order", "progressive");
        break;
    case AV_FIELD_TT:
        json.text("field_order", "tt");
        break;
    case AV_FIELD_BB:
        json.text("field_order", "bb");
        break;
    case AV_FIELD_TB:
        json.text("field_order", "tb");
        break;
    case AV_FIELD_BT:
        json.text("field_order", "bt");
        break;
    default:
        break;
    }
}

void describeAudio(ProbeJson& json, const AVCodecParameters* codec) {
    known(json, "sample_fmt", av_get_sample_fmt_name(AVSampleFormat(codec->format)));
    // The sample rate is written as a string while the channel count is a number.
    json.text("sample_rate", std::to_string(codec->sample_rate));
    json.integer("channels", codec->ch_layout.nb_channels);
    // The layout is only described when its channel order is known.
    if (codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        char layout[128] = {};
        av_channel_layout_describe(&codec->ch_layout, layout, sizeof layout);
        json.text("channel_layout", layout);
    }
    // Comes from the codec id alone; av_get_bits_per_sample gives 0 for codecs without a fixed
    // sample size.
    json.integer("bits_per_sample", av_get_bits_per_sample(codec->codec_id));
}

void describeStream(ProbeJson& json, AVFormatContext* format, AVStream* stream) {
    const AVCodecParameters* codec = stream->codecpar;
    json.beginObject();
    json.integer("index", stream->index);
    // Codec names are written only when FFmpeg knows the codec id.
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id)) {
        json.text("codec_name", descriptor->name);
        json.text("codec_long_name", descriptor->long_name ? descriptor->long_name : "unknown");
    }
    // A named profile when there is one, else the number, unless it is FF_PROFILE_UNKNOWN.
    if (const char* profile = avcodec_profile_name(codec->codec_id, codec->profile))
        json.text("profile", profile);
    else if (codec->profile != FF_PROFILE_UNKNOWN)
        json.text("profile", std::to_string(codec->profile));
    known(json, "codec_type", av_get_media_type_string(codec->codec_type));
    char fourcc[AV_FOURCC_MAX_STRING_SIZE] = {};
    // av_fourcc_make_string fills the zeroed buffer and returns it.
    json.text("codec_tag_string", av_fourcc_make_string(fourcc, codec->codec_tag));
    // At least four hex digits: a tag of 0 gives "0x0000".
    json.text("codec_tag", printed("0x%04x", codec->codec_tag));

    switch (codec->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        describeVideo(json, format, stream);
        break;
    case AVMEDIA_TYPE_AUDIO:
        describeAudio(json, codec);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        if (codec->width)
            json.integer("width", codec->width);
        if (codec->height)
            json.integer("height", codec->height);
        break;
    default:
        break;
    }

    // The stream id is written only for input formats that set AVFMT_SHOW_IDS.
    if (format->iformat->flags & AVFMT_SHOW_IDS)
        json.text("id", printed("0x%x", stream->id));
    json.text("r_frame_rate", ratio(stream->r_frame_rate, '/'));
    json.text("avg_frame_rate", ratio(stream->avg_frame_rate, '/'));
    json.text("time_base", ratio(stream->time_base, '/'));
    stamp(json, "start_pts", stream->start_time);
    seconds(json, "start_time", stream->start_time, stream->time_base);
    stamp(json, "duration_ts", stream->duration);
    seconds(json, "duration", stream->duration, stream->time_base);
    // The bit rate appears only when positive, and the frame count only when nonzero.
    if (codec->bit_rate > 0)
        json.text("bit_rate", std::to_string(codec->bit_rate));
    if (stream->nb_frames)
        json.text("nb_frames", std::to_string(stream->nb_frames));
    if (codec->extradata_size > 0)
        json.integer("extradata_size", codec->extradata_size);

    json.beginObject("disposition");
    for (const auto& disposition : kDispositions)
        json.integer(disposition.name, (stream->disposition & disposition.flag) ? 1 : 0);
    json.endObject();
    describeTags(json, stream->metadata);

    // The side-data list is left out when the stream has none.
    if (stream->nb_side_data > 0) {
        json.beginArray("side_data_list");
        for (int i = 0; i < stream->nb_side_data; ++i)
            describeSideData(json, stream->side_data[i]);
        json.endArray();
    }
    json.endObject();
}

void describeFormat(ProbeJson& json, AVFormatContext* format, const std::string& path) {
    json.beginObject("format");
    json.validatedText("filename", path);
    json.integer("nb_streams", format->nb_streams);
    json.integer("nb_programs", format->nb_programs);
    json.text("format_name", format->iformat->name);
    if (format->iformat->long_name)
        json.text("format_long_name", format->iformat->long_name);
    // Container times are in AV_TIME_BASE_Q, microseconds: a duration of 12345678 becomes
    // "12.345678".
    seconds(json, "start_time", format->start_time, AV_TIME_BASE_Q);
    seconds(json, "duration", format->duration, AV_TIME_BASE_Q);
    // No I/O context, or an avio_size that fails with a negative value, leaves out "size".
    const std::int64_t size = format->pb ? avio_size(format->pb) : -1;
    if (size >= 0)
        json.text("size", std::to_string(size));
    if (format->bit_rate > 0)
        json.text("bit_rate", std::to_string(format->bit_rate));
    json.integer("probe_score", format->probe_score);
    describeTags(json, format->metadata);
    json.endObject();
}

// Test hooks, honoured only when a test sets them: a path that makes the worker crash.
bool crashesOn(const std::string& path) {
    // An unset or empty variable never matches, so outside tests no path crashes the worker.
    const char* crash = std::getenv("QC_PROBE_WORKER_TEST_CRASH");
    return crash && *crash && path == crash;
}

// The description of `path`, or none when FFmpeg cannot read it (ffprobe fails there too).
bool describe(const std::string& path, std::string& out) {
    // The abort comes before any FFmpeg work, so the client sees the process end while it is
    // reading a file.
    if (crashesOn(path))
        std::abort();
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    // avformat_open_input takes the options it recognises and leaves the rest; the dictionary is
    // freed either way.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // As ffprobe: every program of a transport stream, not only the first one found. The probe
    // size and analysis time stay FFmpeg's defaults (5 MB, 5 s), which is what ffprobe reads.
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    // When opening fails, FFmpeg has already freed the context, so there is nothing to close.
    if (opened < 0)
        return false;
    // Reads packets to fill in stream parameters; a failure makes the file count as unreadable.
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return false;
    }
    // Streams come first, then the format object; the final endObject closes the root object
    // opened by ProbeJson's constructor.
    ProbeJson json;
    json.beginArray("streams");
    for (unsigned i = 0; i < format->nb_streams; ++i)
        describeStream(json, format, format->streams[i]);
    json.endArray();
    describeFormat(json, format, path);
    json.endObject();
    out = json.bytes();
    // The text was copied into `out` before this, because the context and the writer go away here.
    avformat_close_input(&format);
    return true;
}

} // namespace

int main() {
    // Silenced so FFmpeg writes nothing of its own to the error output.
    av_log_set_level(AV_LOG_QUIET);
    // The hello must come first: the client counts a worker that ends before it as one that could
    // not start.
    send(Message{std::string(ProbeProtocol::kReady), {}});
    DocumentProtocol::Reader reader;
    char buffer[65536];
    for (;;) {
        // An interrupted read is retried; end of input (0) or any other error leaves the loop and
        // exits with 0.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reader.append(std::string_view(buffer, std::size_t(n)));
        // Handles every complete message in this chunk; an incomplete one waits in the reader for
        // the next read.
        while (std::optional<Message> request = reader.next()) {
            // quit ends the process at once, without answering.
            if (request->kind == ProbeProtocol::kQuit)
                ::_exit(0);
            // Kinds other than probe are ignored.
            if (request->kind != ProbeProtocol::kProbe)
                continue;
            Message answer;
            // The id is echoed back so the client can match the answer; a request without one gets
            // an empty id.
            answer.set("id", request->value("id").value_or(""));
            std::string json;
            if (!describe(request->value("path").value_or(""), json)) {
                answer.kind = std::string(ProbeProtocol::kUnreadable);
            } else if (json.size() + 256 > DocumentProtocol::kMaxMessage) {
                answer.kind = std::string(ProbeProtocol::kTooLarge);
            } else {
                answer.kind = std::string(ProbeProtocol::kDescribed);
                answer.set("json", std::move(json));
            }
            send(answer);
        }
        // Bytes that cannot be framed end the worker with code 2, since later messages could not
        // be told apart.
        if (reader.malformed())
            ::_exit(2);
    }
    // FFmpeg's caches are not ours to free at exit, and the leak checker would count them.
    ::_exit(0);
}
