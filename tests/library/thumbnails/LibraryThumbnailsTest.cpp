#include "library/thumbnails/LibraryThumbnails.h"

#include "converter/ffmpeg/FFmpeg.h"
#include "library/thumbnails/FrameGrab.h"
#include "library/thumbnails/ThumbnailService.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

// Frame grabs run the real ffmpeg and ffprobe through stand-ins that note every run: its
// arguments, and how many grabs ran at that moment. A path containing "noprobe" fails the probe.
namespace {

class Tools {
public:
    // `gated`: every grab waits until open() is called, so requests pile up behind the first.
    explicit Tools(bool gated = false) {
        const QString ffmpeg = FFmpeg::ffmpeg(), ffprobe = FFmpeg::ffprobe();
        QDir().mkpath(m_dir.filePath("running"));
        // Each run leaves a marker named by its shell PID in running/, so the count it logs
        // includes itself. %3 is the gate loop or nothing. The real exit code is kept after the
        // marker is removed.
        write("ffmpeg", QStringLiteral("touch \"%1/running/$$\"\n"
                                       "echo \"$(ls \"%1/running\" | wc -l) $*\" >> \"%1/runs\"\n"
                                       "%3"
                                       "\"%2\" \"$@\"; code=$?\n"
                                       "rm -f \"%1/running/$$\"\n"
                                       "exit $code\n")
                            .arg(m_dir.path(), ffmpeg,
                                 gated ? QStringLiteral("while [ ! -e \"%1/open\" ]; do sleep 0.05; done\n")
                                             .arg(m_dir.path())
                                       : QString()));
        // Fails with exit 1 when any argument contains "noprobe"; otherwise it replaces itself
        // with the real ffprobe.
        write("ffprobe",
              QStringLiteral("case \"$*\" in *noprobe*) exit 1;; esac\nexec \"%1\" \"$@\"\n").arg(ffprobe));
        FFmpeg::setFolderForTesting(m_dir.path());
    }
    // Opening the gate first lets held grabs finish before the folder goes away; FFmpeg is then
    // pointed back at its usual tools.
    ~Tools() {
        open();
        FFmpeg::setFolderForTesting({});
    }
    // The gate is the existence of an empty "open" file.
    void open() { TestSupport::writeFile(m_dir.filePath("open"), ""); }

    // One line per ffmpeg run: the number running then, and the arguments.
    QStringList runs() const {
        return QString::fromUtf8(TestSupport::readFile(m_dir.filePath("runs")))
            .split('\n', Qt::SkipEmptyParts);
    }
    // The largest number of grabs that were running when any run started.
    int maxRunning() const {
        int most = 0;
        for (const QString& line : runs())
            most = std::max(most, line.section(' ', 0, 0).toInt());
        return most;
    }

private:
    // A script needs the shebang line and the owner's execute bit to be started as a program.
    void write(const QString& name, const QString& body) {
        const QString path = TestSupport::writeFile(m_dir.filePath(name), ("#!/bin/sh\n" + body).toUtf8());
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    QTemporaryDir m_dir;
};

class LibraryThumbnailsTest : public ::testing::Test {
protected:
    // Cached JPEGs from earlier tests would answer requests without a grab.
    void SetUp() override { QDir(LibraryThumbnails::cacheFolder()).removeRecursively(); }

    // A 64×36 clip at 2 frames per second without sound; scaled to width 480 it becomes 480×270.
    static QString clip(const QString& folder, const QString& name, double seconds) {
        MediaFixtures::Video spec;
        spec.width = 64;
        spec.height = 36;
        spec.fps = 2;
        spec.seconds = seconds;
        spec.soundTracks = {};
        return MediaFixtures::video(folder, name, spec);
    }
    // The expected cache path, computed from the file's current modification time, so touching the
    // file changes it.
    static QString cached(const QString& path, int width) {
        return LibraryThumbnails::cacheFolder() + '/' +
               FrameGrab::cacheName(path, FrameGrab::modificationTime(path), width);
    }
    // Waits for `count` pictures to arrive.
    static bool arrived(QSignalSpy& spy, int count) {
        // Waits up to a minute for the spy to reach `count` signals.
        return TestSupport::waitFor([&] { return spy.count() >= count; }, 60000);
    }

    ThumbnailService m_service;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(LibraryThumbnailsTest, FramesAreGrabbedAtTheirPositionsAndKeptUnderTheirNames) {
    const QString video = clip(m_dir.path(), "ten minutes.mp4", 600);
    ASSERT_FALSE(video.isEmpty());
    Tools tools;
    LibraryThumbnails thumbnails(m_service);
    QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
    const QUrl url = QUrl::fromLocalFile(video);
    thumbnails.request(url);
    thumbnails.requestLarge(url);
    // One signal for the small picture and one for the large.
    ASSERT_TRUE(arrived(changed, 2));

    const QStringList runs = tools.runs();
    ASSERT_EQ(runs.size(), 2);
    // For 600 seconds the small grab seeks to 60 at width 480 and the large to 120 at width 1280.
    EXPECT_EQ(runs.filter(" -noaccurate_seek -ss 60.00 -i " + video +
                          " -frames:v 1 -fps_mode passthrough -vf scale=480:-2 -q:v 3 -threads 1 " + cached(video, 480))
                  .size(),
              1)
        << runs.join('\n').toStdString();
    EXPECT_EQ(runs.filter(" -noaccurate_seek -ss 120.00 -i " + video +
                          " -frames:v 1 -fps_mode passthrough -vf scale=1280:-2 -q:v 3 -threads 1 " +
                          cached(video, 1280))
                  .size(),
              1);
    EXPECT_TRUE(cached(video, 1280).endsWith("-1280.jpg"));
    // 24 hex characters plus ".jpg".
    EXPECT_EQ(QFileInfo(cached(video, 480)).fileName().size(), 24 + 4);
    EXPECT_EQ(thumbnails.image(url).width(), 480);
    EXPECT_EQ(thumbnails.large(url).width(), 1280);
    // picture with true gives the large version and with false the small one; Thumb::none gives a
    // null picture.
    EXPECT_EQ(thumbnails.picture(Thumb::file(url), true).width(), 1280);
    EXPECT_EQ(thumbnails.picture(Thumb::file(url), false).width(), 480);
    EXPECT_TRUE(thumbnails.picture(Thumb::none(), true).isNull());
}

TEST_F(LibraryThumbnailsTest, AFileIsGrabbedOncePerVersion) {
    const QString video = clip(m_dir.path(), "clip.mkv", 4);
    ASSERT_FALSE(video.isEmpty());
    const QUrl url = QUrl::fromLocalFile(video);
    Tools tools;
    {
        LibraryThumbnails thumbnails(m_service);
        QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
        thumbnails.request(url);
        // The second request joins the pending one; the third, after the picture arrived, must not
        // emit again within 300 ms.
        thumbnails.request(url); // while the first is still on its way
        ASSERT_TRUE(arrived(changed, 1));
        thumbnails.request(url);
        QTest::qWait(300);
        EXPECT_EQ(changed.count(), 1);
    }
    // All three requests cost a single ffmpeg run.
    EXPECT_EQ(tools.runs().size(), 1);
    const QString first = cached(video, 480);
    {
        // A later session reads the kept JPEG.
        LibraryThumbnails thumbnails(m_service);
        QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
        thumbnails.request(url);
        ASSERT_TRUE(arrived(changed, 1));
        EXPECT_FALSE(thumbnails.image(url).isNull());
    }
    EXPECT_EQ(tools.runs().size(), 1);

    // A touched file is a new version: a new name, a new grab, and the old JPEG stays.
    const struct timespec times[2] = {{1800000000, 0}, {1800000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(video).constData(), times, 0), 0);
    ASSERT_NE(cached(video, 480), first);
    LibraryThumbnails thumbnails(m_service);
    QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
    thumbnails.request(url);
    ASSERT_TRUE(arrived(changed, 1));
    EXPECT_EQ(tools.runs().size(), 2);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(cached(video, 480)));
}

TEST_F(LibraryThumbnailsTest, AVideoWhoseProbeFailsIsGrabbedAtItsStart) {
    // ffprobe fails on both. The MP4's own header still gives its length; the AVI's is not read.
    const QString mp4 = clip(m_dir.path(), "noprobe.mp4", 30);
    const QString avi = clip(m_dir.path(), "noprobe.avi", 30);
    ASSERT_FALSE(mp4.isEmpty());
    ASSERT_FALSE(avi.isEmpty());
    Tools tools;
    LibraryThumbnails thumbnails(m_service);
    QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
    thumbnails.request(QUrl::fromLocalFile(mp4));
    ASSERT_TRUE(arrived(changed, 1));
    // Requested only after the first arrived, so the runs are noted in request order.
    thumbnails.request(QUrl::fromLocalFile(avi));
    ASSERT_TRUE(arrived(changed, 2));
    ASSERT_EQ(tools.runs().size(), 2);
    EXPECT_TRUE(tools.runs()[0].contains(" -ss 3.00 -i ")) << tools.runs()[0].toStdString();
    EXPECT_TRUE(tools.runs()[1].contains(" -ss 0.00 -i ")) << tools.runs()[1].toStdString();
}

TEST_F(LibraryThumbnailsTest, WhatCannotBeRenderedOrGrabbedKeepsItsPlaceholder) {
    const QString video = clip(m_dir.path(), "clip.mp4", 2);
    ASSERT_FALSE(video.isEmpty());
    // A file with a picture's extension but bytes that are not a picture.
    const QString picture = TestSupport::writeFile(m_dir.filePath("broken.jpg"), "not a picture at all");
    {
        Tools tools;
        LibraryThumbnails thumbnails(m_service);
        QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
        thumbnails.request(QUrl::fromLocalFile(picture));
        thumbnails.requestLarge(QUrl::fromLocalFile(picture));
        // After 1.5 seconds nothing has arrived, the image stays null, and no ffmpeg ran for a
        // picture.
        QTest::qWait(1500);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(thumbnails.image(QUrl::fromLocalFile(picture)).isNull());
        EXPECT_TRUE(tools.runs().isEmpty());
    }
    // Without the tool, a video has no picture and nothing fails.
    QTemporaryDir empty;
    // An empty folder stands for a system without ffmpeg.
    FFmpeg::setFolderForTesting(empty.path());
    LibraryThumbnails thumbnails(m_service);
    QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
    thumbnails.request(QUrl::fromLocalFile(video));
    thumbnails.requestLarge(QUrl::fromLocalFile(video));
    QTest::qWait(1500);
    FFmpeg::setFolderForTesting({});
    EXPECT_EQ(changed.count(), 0);
    // No grab is left counted as running, and no JPEG was written.
    EXPECT_EQ(thumbnails.runningGrabs(), 0);
    EXPECT_FALSE(QFile::exists(cached(video, 480)));
}

TEST_F(LibraryThumbnailsTest, GrabsRunOnePerCoreTheLatestRequestFirst) {
    const QString source = clip(m_dir.path(), "source.mp4", 2);
    ASSERT_FALSE(source.isEmpty());
    QList<QUrl> urls;
    for (int i = 0; i < 20; ++i) {
        const QString copy = m_dir.filePath(QStringLiteral("video %1.mp4").arg(i));
        ASSERT_TRUE(QFile::copy(source, copy));
        urls.append(QUrl::fromLocalFile(copy));
    }
    // Gated: the first grab blocks until open(), so later requests wait in the queue.
    Tools tools(true);
    LibraryThumbnails thumbnails(m_service);
    QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
    // A grid shows ten videos; while their grabs run, ten more scroll into view.
    for (int i = 0; i < 10; ++i)
        thumbnails.request(urls[i]);
    // Once a run is noted, the first requests have started, and the next ten arrive while they are
    // held.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tools.runs().isEmpty(); }, 60000));
    for (int i = 10; i < 20; ++i)
        thumbnails.request(urls[i]);
    // Every request has reached the grabs' queue before the first grab is let go.
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return thumbnails.runningGrabs() + thumbnails.waitingGrabs() == 20; }, 60000));
    tools.open();
    ASSERT_TRUE(arrived(changed, 20));
    for (const QUrl& url : urls)
        EXPECT_FALSE(thumbnails.image(url).isNull()) << url.toString().toStdString();
    const QStringList runs = tools.runs();
    EXPECT_EQ(runs.size(), 20);
    EXPECT_GE(tools.maxRunning(), 1);
    // No more grabs run at once than the machine has cores.
    EXPECT_LE(tools.maxRunning(), QThread::idealThreadCount());
    // Tiles just scrolled into view go before those still waiting from before.
    const auto startOf = [&](int i) {
        for (int line = 0; line < runs.size(); ++line)
            if (runs[line].contains(QStringLiteral("video %1.mp4 ").arg(i)))
                return line;
        return -1;
    };
    // Only the grabs already running and those probed next come before the later requests (and
    // one more at most: two stand-ins started a moment apart may note themselves in either order).
    int firstLater = int(runs.size());
    for (int i = 10; i < 20; ++i)
        firstLater = std::min(firstLater, startOf(i));
    int before = 0;
    for (int i = 0; i < 10; ++i)
        before += startOf(i) < firstLater ? 1 : 0;
    // On two cores at most 5 of the first ten may start before any of the later ten.
    EXPECT_LE(before, 2 * QThread::idealThreadCount() + 1) << runs.join('\n').toStdString();
}

TEST_F(LibraryThumbnailsTest, PicturesPushedOutOfMemoryComeBackWithoutANewGrab) {
    const QString source = clip(m_dir.path(), "source.mp4", 2);
    ASSERT_FALSE(source.isEmpty());
    QList<QUrl> urls;
    for (int i = 0; i < 5; ++i) {
        const QString copy = m_dir.filePath(QStringLiteral("v%1.mp4").arg(i));
        ASSERT_TRUE(QFile::copy(source, copy));
        urls.append(QUrl::fromLocalFile(copy));
    }
    Tools tools;
    LibraryThumbnails thumbnails(m_service);
    // Room for two 480×270 pictures.
    thumbnails.setMemoryLimit(2 * 480 * 270 * 4 + 1000);
    QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
    for (const QUrl& url : urls)
        thumbnails.request(url);
    ASSERT_TRUE(arrived(changed, 5));
    EXPECT_LE(thumbnails.memoryUsed(), 2 * 480 * 270 * 4 + 1000);
    int missing = 0;
    for (const QUrl& url : urls)
        missing += thumbnails.image(url).isNull() ? 1 : 0;
    // At most two fit, so at least three of the five were pushed out.
    EXPECT_GE(missing, 3);
    // Asking brought them back from the disk.
    ASSERT_TRUE(arrived(changed, 5 + missing));
    // Still five runs, so nothing was grabbed twice.
    EXPECT_EQ(tools.runs().size(), 5);
    // The first argument of a changed signal is the URL that arrived.
    const QUrl back = changed.last().at(0).toUrl();
    EXPECT_FALSE(thumbnails.image(back).isNull());
}

TEST_F(LibraryThumbnailsTest, PicturesComeFromTheServiceAndPrivateOnesStayOutOfTheSharedCache) {
    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(m_dir.filePath("public.jpg")));
    ASSERT_TRUE(photo.save(m_dir.filePath("private.jpg")));
    const QUrl shared = QUrl::fromLocalFile(m_dir.filePath("public.jpg"));
    const QUrl hidden = QUrl::fromLocalFile(m_dir.filePath("private.jpg"));
    const QString cacheRoot = qEnvironmentVariable("XDG_CACHE_HOME") + "/thumbnails";
    QDir(cacheRoot).removeRecursively();

    Tools tools;
    LibraryThumbnails thumbnails(m_service);
    // Only the private photo's path counts as private.
    thumbnails.setPrivacyTest([&](const QString& path) { return path == hidden.toLocalFile(); });
    QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
    thumbnails.request(shared);
    thumbnails.request(hidden);
    ASSERT_TRUE(arrived(changed, 2));
    // The offscreen screen draws a point as one pixel: the picture fits 320×200.
    EXPECT_EQ(thumbnails.image(shared).size(), QSize(267, 200));
    // Pictures are drawn by the service, never grabbed with ffmpeg.
    EXPECT_TRUE(tools.runs().isEmpty());
    // Cache files are written in the background; they are listed only after the writes finish.
    m_service.waitForWrites();
    QStringList written;
    for (const QFileInfo& entry : QDir(cacheRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        written += QDir(entry.filePath()).entryList(QDir::Files);
    // Two sizes of the public photo (the one asked for, and one file managers read); nothing of the other.
    EXPECT_EQ(written.size(), 2) << written.join(' ').toStdString();

    // Pushed out of memory, the public photo comes back from the shared cache without a render.
    const int renders = m_service.renderCount();
    // A limit of 1 pushes every picture out; the default limit is then restored.
    thumbnails.setMemoryLimit(1);
    thumbnails.setMemoryLimit(LibraryThumbnails::defaultMemoryLimit);
    // The image call finds nothing and asks for it again; the render count shows it came from the
    // shared cache.
    EXPECT_TRUE(thumbnails.image(shared).isNull());
    ASSERT_TRUE(arrived(changed, 3));
    EXPECT_FALSE(thumbnails.image(shared).isNull());
    EXPECT_EQ(m_service.renderCount(), renders);
}

TEST_F(LibraryThumbnailsTest, AnsweredPicturesComeBackFromOurOwnCopyWithoutTheService) {
    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(Qt::darkMagenta);
    ASSERT_TRUE(photo.save(m_dir.filePath("photo.jpg")));
    const QUrl url = QUrl::fromLocalFile(m_dir.filePath("photo.jpg"));
    {
        LibraryThumbnails thumbnails(m_service);
        QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
        thumbnails.request(url);
        ASSERT_TRUE(arrived(changed, 1));
    }
    // A later session, with the shared cache gone: our copy answers, nothing is drawn again.
    m_service.waitForWrites();
    // The shared cache is deleted and a fresh service is used, so only the library's own copy can
    // answer.
    QDir(qEnvironmentVariable("XDG_CACHE_HOME") + "/thumbnails").removeRecursively();
    ThumbnailService fresh;
    LibraryThumbnails thumbnails(fresh);
    QSignalSpy changed(&thumbnails, &LibraryThumbnails::changed);
    thumbnails.request(url);
    ASSERT_TRUE(arrived(changed, 1));
    EXPECT_EQ(fresh.renderCount(), 0);
    const QImage shown = thumbnails.image(url);
    ASSERT_FALSE(shown.isNull());
    // The copy is no wider than the 320 box.
    EXPECT_LE(shown.width(), 320);
    // The centre pixel's red channel stays within 24 of darkMagenta, allowing for JPEG loss.
    EXPECT_LT(std::abs(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).red() -
                       QColor(Qt::darkMagenta).red()),
              24);
}
