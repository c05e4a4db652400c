#include "media/player/controller/MediaPlayerController.h"

#include "PlayerTestStage.h"
#include "media/player/engine/PlaybackPipeline.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

// Stepping through a folder must give back everything built for each entry left: pipelines,
// buses, sinks, frame relays, sockets. Counted with GStreamer's own leak tracer and the process's
// descriptor table.
namespace {

int openDescriptors() {
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// What the open descriptors are, by kind ("socket", "anon_inode:[eventfd]", a file's path).
QString descriptorKinds() {
    QMap<QString, int> kinds;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.isEmpty())
            target = QString::fromUtf8(QFile::encodeName(fds.filePath(fd)));
        const int bracket = target.indexOf(QLatin1Char('['));
        if (target.startsWith(QLatin1String("socket:")) || target.startsWith(QLatin1String("pipe:")))
            target = target.left(bracket - 1);
        ++kinds[target];
    }
    QStringList lines;
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        lines << it.key() + QStringLiteral(" ×") + QString::number(it.value());
    return lines.join(QStringLiteral(", "));
}

GstTracer* leakTracer() {
    GList* tracers = gst_tracing_get_active_tracers();
    GstTracer* found = nullptr;
    for (GList* at = tracers; at; at = at->next) {
        auto* tracer = static_cast<GstTracer*>(at->data);
        if (!found && QByteArray(G_OBJECT_TYPE_NAME(tracer)) == "GstLeaksTracer")
            found = GST_TRACER(gst_object_ref(tracer));
    }
    g_list_free_full(tracers, gst_object_unref);
    return found;
}

// The GStreamer objects alive now, by type name. The tracer hands its list over without a
// reference of its own to each object, so one is added before the list is let go.
QMap<QString, int> liveObjects(GstTracer* tracer) {
    GstStructure* info = nullptr;
    g_signal_emit_by_name(tracer, "get-live-objects", &info);
    QMap<QString, int> counts;
    if (!info)
        return counts;
    const GValue* list = gst_structure_get_value(info, "live-objects-list");
    for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
        const GstStructure* alive = gst_value_get_structure(gst_value_list_get_value(list, i));
        const GValue* object = gst_structure_get_value(alive, "object");
        if (!object || !G_VALUE_HOLDS_OBJECT(object))
            continue;
        g_object_ref(g_value_get_object(object));
        ++counts[QString::fromUtf8(G_VALUE_TYPE_NAME(object))];
    }
    gst_structure_free(info);
    return counts;
}

int total(const QMap<QString, int>& counts) {
    int sum = 0;
    for (int count : counts)
        sum += count;
    return sum;
}

QString grown(const QMap<QString, int>& before, const QMap<QString, int>& after) {
    QStringList lines;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (it.value() > before.value(it.key()))
            lines << it.key() + QStringLiteral(" +") + QString::number(it.value() - before.value(it.key()));
    return lines.join(QStringLiteral(", "));
}

} // namespace

TEST(PlayerResourcesTest, StepsThroughAFolderAndGivesEveryEntryBack) {
    // The tracer must be there when GStreamer starts, which nothing in this process has done yet.
    ASSERT_FALSE(gst_is_initialized());
    qputenv("GST_TRACERS", "leaks(filters=GstObject)");
    ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
    GstTracer* tracer = leakTracer();
    ASSERT_NE(tracer, nullptr) << "the GStreamer leak tracer is not available";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MediaFixtures::Video clip;
    clip.width = 320;
    clip.height = 240;
    clip.seconds = 20;
    clip.fps = 10;
    QList<MediaEntry> entries;
    QStringList paths{MediaFixtures::video(dir.path(), QStringLiteral("1 clip.mp4"), clip),
                      MediaFixtures::soundWithCover(dir.path(), QStringLiteral("2 song.mp3"), 20),
                      MediaFixtures::video(dir.path(), QStringLiteral("3 clip.mkv"), clip),
                      MediaFixtures::sound(dir.path(), QStringLiteral("4 tone.wav"), 20)};
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    paths << dir.path() + QStringLiteral("/5 photo.jpg");
    ASSERT_TRUE(photo.save(paths.last()));
    for (const QString& path : paths) {
        ASSERT_FALSE(path.isEmpty());
        entries.append(*MediaEntry::file(QUrl::fromLocalFile(path)));
    }

    PlayerTestStage stage;
    auto controller = std::make_unique<MediaPlayerController>(entries, 0);
    controller->attach(&stage, nullptr);
    controller->setAudioSinkForTesting(QStringLiteral("fakesink sync=true"));
    controller->start();
    // One entry is in view when its picture is shown or its playback has started.
    auto settled = [&] {
        MediaPlayerModel* model = controller->model();
        if (model->failed())
            return true;
        if (model->kind() == PlayerMediaKind::image)
            return !stage.shown.isNull();
        return model->playing() && controller->engine() && controller->engine()->position() > 0.2;
    };
    auto stepTo = [&](int index) {
        stage.shown = QImage();
        controller->step(index - controller->model()->index());
        return TestSupport::waitFor(settled, 20000);
    };
    // Warm-up: every kind once, so caches and plugin objects made once per process exist.
    for (int index : {1, 2, 3, 4, 3, 2, 1, 0})
        ASSERT_TRUE(stepTo(index)) << index;
    PlaybackPipeline::waitForWork();
    const int descriptorsBefore = openDescriptors();
    const QMap<QString, int> objectsBefore = liveObjects(tracer);

    for (int step = 0; step < 100; ++step) {
        const int index = (step / 5) % 2 == 0 ? (step % 5) : 4 - (step % 5);
        if (index == controller->model()->index())
            continue;
        ASSERT_TRUE(stepTo(index)) << "step " << step;
        EXPECT_FALSE(controller->model()->failed()) << controller->model()->failed()->toStdString();
    }
    ASSERT_TRUE(stepTo(0));

    // Teardown runs on the pipeline threads: wait for them, then for the counts to come back.
    PlaybackPipeline::waitForWork();
    // The same entry is in view as after the warm-up: as many pipelines, elements, pads and buses.
    QMap<QString, int> objectsAfter;
    const bool objectsBack = TestSupport::waitFor(
        [&] {
            objectsAfter = liveObjects(tracer);
            return total(objectsAfter) <= total(objectsBefore);
        },
        10000);
    EXPECT_TRUE(objectsBack) << total(objectsBefore) << " → " << total(objectsAfter) << ": "
                             << grown(objectsBefore, objectsAfter).toStdString();
    EXPECT_EQ(objectsAfter.value(QStringLiteral("GstPlayBin")), 1);
    int descriptorsAfter = 0;
    EXPECT_TRUE(TestSupport::waitFor(
        [&] {
            descriptorsAfter = openDescriptors();
            return descriptorsAfter <= descriptorsBefore;
        },
        10000))
        << descriptorsBefore << " → " << descriptorsAfter << ": " << descriptorKinds().toStdString();

    controller->windowClosed();
    controller.reset();
    PlaybackPipeline::waitForWork();
    gst_object_unref(tracer);
}
