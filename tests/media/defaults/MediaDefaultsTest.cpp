#include "media/defaults/MediaDefaults.h"

#include "common/Log.h"
#include "common/Paths.h"
#include "common/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gio/gio.h>

#include <gtest/gtest.h>

namespace {

QString desktopEntry(const QString& name, const QStringList& types) {
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name +
           QStringLiteral("\nExec=/bin/true %F\nMimeType=") + types.join(QLatin1Char(';')) +
           QStringLiteral(";\n");
}

// The test's own desktop: the media tool and an earlier video player, whose defaults are written
// to the test's mimeapps.list before GIO first reads it.
class MediaDefaultsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only the test's applications: whatever viewers the machine has installed stay out of
        // GIO's choices (set before GIO first reads the folders).
        // The system's MIME database stays, for the types' names and parents.
        const QString systemData = Paths::dataHome() + QStringLiteral("/../system-data");
        QDir().mkpath(systemData);
        QFile::link(QStringLiteral("/usr/share/mime"), systemData + QStringLiteral("/mime"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData));
        const QString applications = Paths::dataHome() + QStringLiteral("/applications/");
        QStringList all = MediaDefaults::types(MediaDefaults::Group::video);
        all += MediaDefaults::types(MediaDefaults::Group::picture);
        TestSupport::writeFile(applications + MediaDefaults::applicationId,
                               desktopEntry(QStringLiteral("Halcyrin Media"), all).toUtf8());
        TestSupport::writeFile(
            applications + QStringLiteral("earlier-player.desktop"),
            desktopEntry(QStringLiteral("Earlier Player"), MediaDefaults::types(MediaDefaults::Group::video))
                .toUtf8());
        // The user's own choices for pictures: a viewer taken out of "Open With" for PNG, and a
        // paint program they added for BMP after the media tool.
        TestSupport::writeFile(
            applications + QStringLiteral("unwanted-viewer.desktop"),
            desktopEntry(QStringLiteral("Unwanted Viewer"), {QStringLiteral("image/png")}).toUtf8());
        TestSupport::writeFile(applications + QStringLiteral("paint.desktop"),
                               desktopEntry(QStringLiteral("Paint"), {}).toUtf8());
        // GIO finds which applications declare a type through the folder's cache, which the
        // desktop's install step (update-desktop-database) writes.
        QString cache = QStringLiteral("[MIME Cache]\n");
        for (const QString& type : all) {
            QStringList ids{MediaDefaults::applicationId};
            if (MediaDefaults::types(MediaDefaults::Group::video).contains(type))
                ids << QStringLiteral("earlier-player.desktop");
            if (type == QStringLiteral("image/png"))
                ids << QStringLiteral("unwanted-viewer.desktop");
            cache += type + QLatin1Char('=') + ids.join(QLatin1Char(';')) + QStringLiteral(";\n");
        }
        TestSupport::writeFile(applications + QStringLiteral("mimeinfo.cache"), cache.toUtf8());
        QString list = QStringLiteral("[Default Applications]\n");
        for (const QString& type : MediaDefaults::types(MediaDefaults::Group::video))
            list += type + QStringLiteral("=earlier-player.desktop\n");
        list += QStringLiteral("\n[Added Associations]\nimage/bmp=") + MediaDefaults::applicationId +
                QStringLiteral(";paint.desktop;\n");
        list += QStringLiteral("\n[Removed Associations]\nimage/png=unwanted-viewer.desktop;\n");
        TestSupport::writeFile(Paths::configHome() + QStringLiteral("/mimeapps.list"), list.toUtf8());
    }

    static void flip(MediaDefaults::Group group, bool on) {
        QSignalSpy finished(&MediaDefaults::shared(), &MediaDefaults::finished);
        MediaDefaults::shared().set(group, on);
        ASSERT_TRUE(TestSupport::waitFor([&] { return finished.count() == 1; }));
    }
};

} // namespace

TEST_F(MediaDefaultsTest, TypesInOrder) {
    const QStringList video = MediaDefaults::types(MediaDefaults::Group::video);
    ASSERT_EQ(video.size(), 10);
    EXPECT_EQ(video.first(), QStringLiteral("video/mp4"));
    EXPECT_EQ(video.last(), QStringLiteral("video/x-flv"));
    const QStringList picture = MediaDefaults::types(MediaDefaults::Group::picture);
    ASSERT_EQ(picture.size(), 9);
    EXPECT_EQ(picture.first(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(picture.last(), QStringLiteral("image/x-dcraw"));
}

TEST_F(MediaDefaultsTest, TakingVideosOverAndGivingThemBack) {
    MediaDefaults& defaults = MediaDefaults::shared();
    defaults.refresh();
    EXPECT_FALSE(defaults.isDefault(MediaDefaults::Group::video));
    EXPECT_EQ(MediaDefaults::defaultFor(QStringLiteral("video/mp4")),
              QStringLiteral("earlier-player.desktop"));

    flip(MediaDefaults::Group::video, true);
    for (const QString& type : MediaDefaults::types(MediaDefaults::Group::video))
        EXPECT_EQ(MediaDefaults::defaultFor(type), MediaDefaults::applicationId) << type.toStdString();
    EXPECT_TRUE(defaults.isDefault(MediaDefaults::Group::video));
    // Pictures are not touched.
    EXPECT_FALSE(
        UserDefaults::media().contains(MediaDefaults::previousDefaultKey(MediaDefaults::Group::picture)));
    // A second "on" must not make us our own earlier default.
    flip(MediaDefaults::Group::video, true);

    flip(MediaDefaults::Group::video, false);
    for (const QString& type : MediaDefaults::types(MediaDefaults::Group::video))
        EXPECT_EQ(MediaDefaults::defaultFor(type), QStringLiteral("earlier-player.desktop"))
            << type.toStdString();
    EXPECT_FALSE(defaults.isDefault(MediaDefaults::Group::video));
    EXPECT_FALSE(
        UserDefaults::media().contains(MediaDefaults::previousDefaultKey(MediaDefaults::Group::video)));

    Log::flush();
    QByteArray logged;
    for (const QFileInfo& file : QDir(Paths::logFolder()).entryInfoList(QDir::Files))
        logged += TestSupport::readFile(file.filePath());
    EXPECT_TRUE(logged.contains("Media player default for video: QuorvaneConverter"));
    EXPECT_TRUE(logged.contains("Media player default for video: the system's app"));
}

TEST_F(MediaDefaultsTest, PicturesWithoutAnEarlierDefaultKeepTheUsersOtherChoices) {
    flip(MediaDefaults::Group::picture, true);
    EXPECT_TRUE(MediaDefaults::shared().isDefault(MediaDefaults::Group::picture));
    EXPECT_EQ(MediaDefaults::defaultFor(QStringLiteral("image/png")), MediaDefaults::applicationId);
    EXPECT_EQ(MediaDefaults::defaultFor(QStringLiteral("image/bmp")), MediaDefaults::applicationId);

    flip(MediaDefaults::Group::picture, false);
    const QByteArray list = (Paths::configHome() + QStringLiteral("/mimeapps.list")).toUtf8();
    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, list.constData(), G_KEY_FILE_NONE, nullptr));
    auto entries = [file](const char* group, const QString& type) {
        QStringList names;
        gsize length = 0;
        gchar** values = g_key_file_get_string_list(file, group, type.toUtf8().constData(), &length, nullptr);
        for (gsize i = 0; i < length; ++i)
            names << QString::fromUtf8(values[i]);
        g_strfreev(values);
        return names;
    };
    for (const QString& type : MediaDefaults::types(MediaDefaults::Group::picture)) {
        // Our default is gone, and nothing hides the media tool from "Open With".
        EXPECT_FALSE(entries("Default Applications", type).contains(MediaDefaults::applicationId))
            << type.toStdString();
        EXPECT_FALSE(entries("Removed Associations", type).contains(MediaDefaults::applicationId))
            << type.toStdString();
    }
    // The user's other choices are kept.
    EXPECT_EQ(entries("Removed Associations", QStringLiteral("image/png")),
              QStringList{QStringLiteral("unwanted-viewer.desktop")});
    EXPECT_EQ(entries("Added Associations", QStringLiteral("image/bmp")),
              QStringList{QStringLiteral("paint.desktop")});
    // The video types the other test set stay where they were.
    EXPECT_EQ(entries("Default Applications", QStringLiteral("video/mp4")).size(), 1);
    g_key_file_free(file);

    // GIO sees the same: the paint program opens BMP now; the media tool is still offered.
    EXPECT_EQ(MediaDefaults::defaultFor(QStringLiteral("image/bmp")), QStringLiteral("paint.desktop"));
    QStringList offered;
    GList* apps = g_app_info_get_recommended_for_type("image/jpeg");
    for (GList* app = apps; app; app = app->next)
        offered << QString::fromUtf8(g_app_info_get_id(G_APP_INFO(app->data)));
    g_list_free_full(apps, g_object_unref);
    EXPECT_TRUE(offered.contains(MediaDefaults::applicationId));

    // Nothing else opens JPEG here, so the desktop still picks the media tool: the toggle says so,
    // and so does the section's note.
    EXPECT_TRUE(MediaDefaults::shared().isDefault(MediaDefaults::Group::picture));
    EXPECT_EQ(
        MediaDefaults::shared().note(MediaDefaults::Group::picture),
        QStringLiteral("No other application opens pictures, so QuorvaneConverter stays their default."));
    EXPECT_TRUE(MediaDefaults::shared().note(MediaDefaults::Group::video).isEmpty());
}
