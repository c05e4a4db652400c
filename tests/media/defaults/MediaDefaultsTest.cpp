#include "media/defaults/MediaDefaults.h"

#include "common/Log.h"
#include "common/Paths.h"
#include "common/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>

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
        const QString applications = Paths::dataHome() + QStringLiteral("/applications/");
        QStringList all = MediaDefaults::types(MediaDefaults::Group::video);
        all += MediaDefaults::types(MediaDefaults::Group::picture);
        TestSupport::writeFile(applications + MediaDefaults::applicationId,
                               desktopEntry(QStringLiteral("Halcyrin Media"), all).toUtf8());
        TestSupport::writeFile(
            applications + QStringLiteral("earlier-player.desktop"),
            desktopEntry(QStringLiteral("Earlier Player"), MediaDefaults::types(MediaDefaults::Group::video))
                .toUtf8());
        QString list = QStringLiteral("[Default Applications]\n");
        for (const QString& type : MediaDefaults::types(MediaDefaults::Group::video))
            list += type + QStringLiteral("=earlier-player.desktop\n");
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
    EXPECT_FALSE(defaults.isDefault(MediaDefaults::Group::picture));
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

TEST_F(MediaDefaultsTest, PicturesWithoutAnEarlierDefaultFallBackToTheDesktop) {
    flip(MediaDefaults::Group::picture, true);
    EXPECT_TRUE(MediaDefaults::shared().isDefault(MediaDefaults::Group::picture));
    EXPECT_EQ(MediaDefaults::defaultFor(QStringLiteral("image/png")), MediaDefaults::applicationId);

    flip(MediaDefaults::Group::picture, false);
    EXPECT_FALSE(MediaDefaults::shared().isDefault(MediaDefaults::Group::picture));
    for (const QString& type : MediaDefaults::types(MediaDefaults::Group::picture))
        EXPECT_NE(MediaDefaults::defaultFor(type), MediaDefaults::applicationId) << type.toStdString();
}
