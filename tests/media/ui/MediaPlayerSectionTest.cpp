/*
 * Tests the media player's settings section. It checks the texts and the signals the buttons emit,
 * the order of the rows, the binding of the pickers and toggles to the media store, and the watch
 * history summary. It also checks what happens when the desktop refuses to make the app a default,
 * and that every control is accessible. Each test builds and shows a fresh section and finds
 * widgets by object name, so renaming an object breaks these tests. Tests bound to the store clear
 * the stored values or history first so their starting state is known.
 */
#include "media/ui/MediaPlayerSection.h"

#include "common/UserDefaults.h"
#include "common/WindowsSettings.h"
#include "common/ui/ToolToggle.h"
#include "library/history/MediaRecents.h"
#include "media/defaults/MediaDefaults.h"
#include "media/entries/MediaEntry.h"
#include "support/AccessibilityAudit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>

namespace {

// True when any pixel has non-zero alpha. An icon that loads but draws nothing therefore fails the
// check.
bool painted(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(MediaPlayerSectionTest, TextsInOrder) {
    MediaPlayerSection section;
    section.show();
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("mediaPlayerHeader"))->text(),
              QStringLiteral("Media player"));
    auto* open = section.findChild<QPushButton*>(QStringLiteral("openMediaButton"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("Open Media…"));
    // The section only emits openMedia; opening media is left to the host.
    QSignalSpy opened(&section, &MediaPlayerSection::openMedia);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(opened.count(), 1);
    // The doors to the library window; the host opens it.
    for (const auto& [name, text, signal] :
         {std::tuple{"mediaLibraryButton", "Media Library", &MediaPlayerSection::openLibrary},
          std::tuple{"hiddenItemsButton", "Hidden Items", &MediaPlayerSection::openHidden}}) {
        auto* button = section.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        QSignalSpy asked(&section, signal);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(asked.count(), 1) << name;
    }

    auto* videos = section.findChild<ToolToggle*>(QStringLiteral("videosDefaultToggle"));
    auto* pictures = section.findChild<ToolToggle*>(QStringLiteral("picturesDefaultToggle"));
    ASSERT_TRUE(videos && pictures);
    EXPECT_EQ(videos->title(), QStringLiteral("Open videos with QuorvaneConverter"));
    EXPECT_EQ(videos->detail(),
              QStringLiteral("Double-clicking a video in the file manager plays it here instead "
                             "of the default player."));
    EXPECT_EQ(pictures->detail(),
              QStringLiteral("Double-clicking a picture opens it here instead of the default "
                             "image viewer, ready to step through the folder."));
    auto* endAction = section.findChild<QComboBox*>(QStringLiteral("endActionPicker"));
    ASSERT_TRUE(endAction);
    ASSERT_EQ(endAction->count(), 3);
    EXPECT_EQ(endAction->itemText(0), QStringLiteral("Play the next file in the folder"));
    EXPECT_EQ(endAction->itemText(1), QStringLiteral("Play it again"));
    EXPECT_EQ(endAction->itemText(2), QStringLiteral("Stop"));
    auto* longSkip = section.findChild<QComboBox*>(QStringLiteral("longSkipPicker"));
    ASSERT_TRUE(longSkip);
    // The long-skip choices, in the order they appear in the list.
    QStringList skips;
    for (int i = 0; i < longSkip->count(); ++i)
        skips << longSkip->itemText(i);
    EXPECT_EQ(skips, (QStringList{QStringLiteral("5 seconds"), QStringLiteral("10 seconds"),
                                  QStringLiteral("15 seconds"), QStringLiteral("30 seconds"),
                                  QStringLiteral("60 seconds")}));
    auto* resume = section.findChild<ToolToggle*>(QStringLiteral("resumeToggle"));
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->detail(),
              QStringLiteral("Videos longer than 2 minutes start again from where you stopped. "
                             "Kept on this computer only."));
    // The rows' symbols: the icon theme's, else the drawings bundled with the player.
    const QList<QPair<ToolToggle*, QString>> symbols{{videos, QStringLiteral("film")},
                                                     {pictures, QStringLiteral("photo")},
                                                     {resume, QStringLiteral("clock.arrow.circlepath")}};
    for (const auto& [toggle, symbol] : symbols) {
        EXPECT_EQ(toggle->property("symbol").toString(), symbol);
        auto* icon = toggle->findChild<QLabel*>(QStringLiteral("toolToggleIcon"));
        ASSERT_TRUE(icon);
        EXPECT_FALSE(icon->pixmap().isNull()) << symbol.toStdString();
        EXPECT_TRUE(painted(icon->pixmap())) << symbol.toStdString();
    }
    EXPECT_EQ(section.findChild<QPushButton*>(QStringLiteral("clearWatchHistoryButton"))->text(),
              QStringLiteral("Clear Watch History…"));
    EXPECT_TRUE(section.findChild<QLabel*>(QStringLiteral("mediaPlayerFooter"))
                    ->text()
                    .contains(QStringLiteral("Formats the player can't open directly are rewrapped")));
    // And in this order, top to bottom.
    QList<QWidget*> rows{section.findChild<QLabel*>(QStringLiteral("mediaPlayerHeader")),
                         open,
                         videos,
                         pictures,
                         endAction,
                         longSkip,
                         resume,
                         section.findChild<QPushButton*>(QStringLiteral("clearWatchHistoryButton")),
                         section.findChild<QLabel*>(QStringLiteral("mediaPlayerFooter"))};
    // Tops are mapped into the section's coordinates and must strictly increase, so two rows at
    // the same height fail.
    int above = -1;
    for (QWidget* row : rows) {
        ASSERT_TRUE(row);
        const int top = row->mapTo(&section, QPoint(0, 0)).y();
        EXPECT_GT(top, above) << row->objectName().toStdString();
        above = top;
    }
}

TEST(MediaPlayerSectionTest, RowsAreBoundToTheStore) {
    UserDefaults& store = UserDefaults::media();
    // Removing the keys makes the section show the store's defaults.
    store.remove(QStringLiteral("wx.player.endAction"));
    store.remove(QStringLiteral("wx.player.longSkip"));
    store.remove(QStringLiteral("wx.player.slideSeconds"));
    store.remove(QStringLiteral("wx.player.resume"));
    MediaPlayerSection section;
    section.show();
    auto* endAction = section.findChild<QComboBox*>(QStringLiteral("endActionPicker"));
    auto* longSkip = section.findChild<QComboBox*>(QStringLiteral("longSkipPicker"));
    auto* slideshow = section.findChild<QComboBox*>(QStringLiteral("slideshowPicker"));
    auto* resume = section.findChild<ToolToggle*>(QStringLiteral("resumeToggle"));
    ASSERT_TRUE(endAction && longSkip && slideshow && resume);

    // The defaults, as the store gives them.
    EXPECT_EQ(endAction->currentData().toString(), QStringLiteral("next"));
    EXPECT_EQ(longSkip->currentText(), QStringLiteral("10 seconds"));
    EXPECT_EQ(slideshow->currentText(), QStringLiteral("4 seconds"));
    EXPECT_TRUE(resume->isOn());

    // The user's choices go to the store.
    endAction->setCurrentIndex(2);
    Q_EMIT endAction->activated(2);
    EXPECT_EQ(store.value(QStringLiteral("wx.player.endAction")).toString(), QStringLiteral("stop"));
    longSkip->setCurrentIndex(3);
    Q_EMIT longSkip->activated(3);
    // The fourth long-skip entry is stored as the number 30.
    EXPECT_EQ(store.number(QStringLiteral("wx.player.longSkip")), 30);
    QTest::mouseClick(resume->findChild<QCheckBox*>(QStringLiteral("toolToggleSwitch")), Qt::LeftButton);
    EXPECT_EQ(store.value(QStringLiteral("wx.player.resume")), QVariant(false));

    // A change made elsewhere through the shared settings shows at once.
    WindowsSettings::shared().set(QStringLiteral("player.slideSeconds"), 10.0);
    EXPECT_EQ(slideshow->currentText(), QStringLiteral("10 seconds"));
}

TEST(MediaPlayerSectionTest, WatchHistorySummaryFollowsTheHistory) {
    // The summary joins three counts: recent entries, hidden items and private folders.
    EXPECT_EQ(MediaPlayerSection::historySummary(3, 1, 2),
              QStringLiteral("3 in Continue Watching & Recently Played · 1 hidden · 2 private folder(s)"));
    MediaRecents::clear(MediaRecents::Clearing::everything);
    MediaPlayerSection section;
    section.show();
    auto* summary = section.findChild<QLabel*>(QStringLiteral("watchHistorySummary"));
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral("0 in Continue Watching")));
    // Nothing to clear: the button is off, and comes on with the first record.
    auto* clear = section.findChild<QPushButton*>(QStringLiteral("clearWatchHistoryButton"));
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->isEnabled());
    const QString path = QDir::tempPath() + QStringLiteral("/qc-section-a film.mp4");
    TestSupport::writeFile(path, QByteArray(16, '\0'));
    const auto entry = MediaEntry::file(QUrl::fromLocalFile(path));
    ASSERT_TRUE(entry);
    // One recorded entry is enough to change the summary and enable Clear. The file is removed
    // afterwards, but the record still counts.
    MediaRecents::note(*entry, 300, 1200);
    QFile::remove(path);
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral("1 in Continue Watching")))
        << summary->text().toStdString();
    EXPECT_TRUE(clear->isEnabled());
}

TEST(MediaPlayerSectionTest, AToggleTheDesktopRefusesFallsBackAndSaysWhy) {
    // When the desktop entry is installed, toggling could change this machine's real defaults, so
    // the test skips.
    if (GDesktopAppInfo* installed =
            g_desktop_app_info_new(MediaDefaults::applicationId.toUtf8().constData())) {
        g_object_unref(installed);
        GTEST_SKIP() << "the media tool's desktop entry is installed on this machine";
    }
    // Started without the desktop entry where GIO looks (plain build/bin/halcyrin).
    MediaPlayerSection section;
    section.show();
    auto* videos = section.findChild<ToolToggle*>(QStringLiteral("videosDefaultToggle"));
    auto* note = section.findChild<QLabel*>(QStringLiteral("defaultsNote"));
    ASSERT_TRUE(videos && note);
    EXPECT_FALSE(videos->isOn());
    EXPECT_TRUE(note->isHidden());

    // Clicking asks the desktop asynchronously, so the test waits for finished. The toggle falls
    // back to off and the note explains why.
    QSignalSpy finished(&MediaDefaults::shared(), &MediaDefaults::finished);
    QTest::mouseClick(videos->findChild<QCheckBox*>(QStringLiteral("toolToggleSwitch")), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished.count() == 1; }));
    EXPECT_FALSE(videos->isOn());
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(),
              QStringLiteral("The desktop can't find QuorvaneConverter's desktop entry, so it can't "
                             "open videos. It can become their default once it is installed."));
}

TEST(MediaPlayerSectionTest, EveryControlSaysWhatItIsAndThePickersHaveTheirLabels) {
    MediaPlayerSection section;
    section.show();
    QStringList offenders;
    // The audit lists every control without a proper accessible description. Only the complaint
    // about the section not being a window is dropped.
    for (const QString& offender : AccessibilityAudit::offenders(&section)) {
        // Shown here on its own; in the window "Media" it is a section, not the window.
        if (!offender.contains(QStringLiteral("does not read as a window")))
            offenders << offender;
    }
    EXPECT_EQ(offenders, QStringList());
    // Each picker needs a title label whose buddy is the picker and which accessibility reports as
    // its Label relation.
    for (const char* name : {"endActionPicker", "longSkipPicker", "slideshowPicker"}) {
        auto* picker = section.findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_TRUE(picker) << name;
        auto* title = section.findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Title"));
        ASSERT_TRUE(title) << name;
        EXPECT_EQ(title->buddy(), picker) << name;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(picker);
        ASSERT_TRUE(iface);
        const auto labels = iface->relations(QAccessible::Label);
        ASSERT_FALSE(labels.isEmpty()) << name;
        EXPECT_EQ(labels.first().first->text(QAccessible::Name), title->text()) << name;
    }
}
