/*
 * The tests drive a real MediaPlayerController and PlayerWindow offscreen and check what a person
 * sees and does: clicks, drags, swipes and wheel notches on the stage, the floating bar's place,
 * fading and layout, the adjust panel, the overlays, the context menu and accessible names. Most
 * use the PlayerWindowTest fixture, which saves three 640 × 400 pictures, opens them at the first,
 * waits for the first load and then sets the window to 800 × 600, so their numbers are in that
 * size. Tests that need a video or a large photo build their own window, by hand or with
 * OneFileWindow. Many changes land asynchronously, so checks poll with TestSupport::waitFor, and a
 * wait past the double-click interval or a fixed time shows that something did not happen.
 */
#include "media/ui/PlayerWindow.h"

#include "common/UserDefaults.h"
#include "common/WindowsSettings.h"
#include "media/audio/PlayerAudioEffects.h"
#include "media/entries/MediaEntry.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/settings/MediaPlayerSettings.h"
#include "media/ui/EQBandSlider.h"
#include "media/ui/MediaAdjustPanel.h"
#include "media/ui/MediaBar.h"
#include "media/ui/MediaSideArrow.h"
#include "media/ui/MediaStageView.h"
#include "media/ui/PlayerContextMenu.h"
#include "media/ui/PlayerRootView.h"
#include "support/AccessibilityAudit.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A real controller on a folder of generated pictures, in a real window, offscreen.
class PlayerWindowTest : public ::testing::Test {
protected:
    // Clears any stored bar place so each test starts with the bar at its default place, which the
    // bar test's numbers depend on.
    void SetUp() override {
        UserDefaults::media().remove(MediaPlayerSettings::Keys::barPosition);
        QList<MediaEntry> entries;
        // Three pictures, so the first entry has a next file but no previous one, and stepping can
        // reach index 2.
        for (const QString& name :
             {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}) {
            QImage image(640, 400, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            const QString path = m_folder.filePath(name);
            ASSERT_TRUE(image.save(path));
            // MediaEntry::file gives an optional; an empty one ends the test here instead of being
            // dereferenced.
            const auto entry = MediaEntry::file(QUrl::fromLocalFile(path));
            ASSERT_TRUE(entry);
            entries.append(*entry);
        }
        open(entries);
    }

    void open(const QList<MediaEntry>& entries) {
        // Drops the pointer to any earlier window before a new controller replaces the old one.
        m_window.clear();
        // The new controller opens the entries at index 0.
        m_controller = std::make_unique<MediaPlayerController>(entries, 0);
        auto* window = new PlayerWindow(*m_controller);
        m_window = window;
        // Attach comes before start, the order every window in this file is set up in.
        m_controller->attach(window->stage(), window);
        // The spy exists before start, so a loaded signal sent during start or soon after is
        // counted.
        QSignalSpy loaded(m_controller.get(), &MediaPlayerController::loaded);
        m_controller->start();
        window->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The window fits itself to the first picture; the tests want 800 × 600 after that.
        ASSERT_TRUE(TestSupport::waitFor([&] { return loaded.count() > 0; }));
        window->resize(800, 600);
        // The resize reaches the root view later; waiting for width 800 and a laid-out bar keeps
        // tests from reading the old geometry.
        ASSERT_TRUE(TestSupport::waitFor([&] { return window->root()->width() == 800; }));
        ASSERT_TRUE(TestSupport::waitFor([&] { return !window->root()->bar()->geometry().isEmpty(); }));
    }

    void TearDown() override {
        // The QPointer is null if the window was already deleted, and closing is skipped then.
        if (m_window)
            m_window->close();
        // The controller goes only after its window is closed.
        m_controller.reset();
        // Runs events queued by closing before the next test starts.
        QCoreApplication::processEvents();
    }

    MediaStageView* stage() const { return m_window->stage(); }
    MediaPlayerModel* model() const { return m_controller->model(); }
    PlayerRootView* root() const { return m_window->root(); }

    void wheel(const QPoint& pixels, Qt::ScrollPhase phase) {
        // The middle of the 800 × 600 stage. Only a pixel delta is given, no angle delta, with the
        // phase the caller picks.
        const QPointF at(400, 300);
        QWheelEvent event(at, stage()->mapToGlobal(at), pixels, QPoint(), Qt::NoButton, Qt::NoModifier, phase,
                          false);
        QApplication::sendEvent(stage(), &event);
    }

    // A trackpad scroll the way X11 delivers it: pixels, no phase, the server's time stamp.
    void unphased(const QPoint& pixels, quint64 milliseconds) {
        const QPointF at(400, 300);
        // The angle delta is four times the pixels. The time stamp is set by hand: the tests send
        // these events back to back and still expect 400 ms pauses to count, so the stage measures
        // gaps from the event times, not from the clock.
        QWheelEvent event(at, stage()->mapToGlobal(at), pixels, QPoint(pixels.x() * 4, pixels.y() * 4),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setTimestamp(milliseconds);
        QApplication::sendEvent(stage(), &event);
    }

    // Declared first, so it exists when SetUp writes the pictures, and destroyed last, after the
    // controller and window.
    QTemporaryDir m_folder;
    std::unique_ptr<MediaPlayerController> m_controller;
    // A QPointer, so a window deleted elsewhere reads as null instead of dangling.
    QPointer<PlayerWindow> m_window;
};

// A real controller and window on one file, offscreen; the window closes with it.
struct OneFileWindow {
    // The path must give a valid entry: the optional is dereferenced without a check.
    explicit OneFileWindow(const QString& path)
        : controller({*MediaEntry::file(QUrl::fromLocalFile(path))}, 0)
        , window(new PlayerWindow(controller)) {
        controller.attach(window->stage(), window);
        controller.start();
        window->present();
    }
    // The destructor body runs before the members are destroyed, so the window closes while its
    // controller is still alive.
    ~OneFileWindow() {
        if (window)
            window->close();
        QCoreApplication::processEvents();
    }
    MediaPlayerController controller;
    QPointer<PlayerWindow> window;
};

int doubleClickInterval() {
    // Tests wait this long plus 100 ms to show that a pending single click never fired.
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace

TEST_F(PlayerWindowTest, ClickPlaysOnlyAfterTheDoubleClickInterval) {
    // A single click on a picture starts the slideshow, but only once no second click can come.
    QTest::mouseClick(stage(), Qt::LeftButton, {}, QPoint(300, 300));
    // Right after the click the slideshow is still off and the click waits, in case a second click
    // turns it into a double click.
    EXPECT_FALSE(model()->slideshow());
    EXPECT_TRUE(stage()->clickPending());
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->slideshow(); }));
    // Turns the slideshow back off for the next part.
    m_controller->toggleSlideshow();

    // A double click toggles full screen and never the slideshow.
    QTest::mouseClick(stage(), Qt::LeftButton, {}, QPoint(300, 300));
    // The first click leaves a click pending; the double click cancels it.
    QTest::mouseDClick(stage(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_FALSE(stage()->clickPending());
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->fullScreen(); }));
    // Past the interval, so a stray pending click would have started the slideshow by now.
    QTest::qWait(doubleClickInterval() + 100);
    EXPECT_FALSE(model()->slideshow());
    m_controller->toggleFullScreen();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model()->fullScreen(); }));

    // A press dragged more than 4 points is neither.
    QTest::mousePress(stage(), Qt::LeftButton, {}, QPoint(300, 300));
    // Moved 6 points, so the release ends a drag and leaves no click pending.
    QTest::mouseMove(stage(), QPoint(306, 300));
    QTest::mouseRelease(stage(), Qt::LeftButton, {}, QPoint(306, 300));
    EXPECT_FALSE(stage()->clickPending());
    QTest::qWait(doubleClickInterval() + 100);
    EXPECT_FALSE(model()->slideshow());
    EXPECT_FALSE(model()->fullScreen());
}

TEST_F(PlayerWindowTest, DraggingPansOnlyWhenZoomedAndStopsAtTheEdge) {
    QTest::mousePress(stage(), Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(stage(), QPoint(500, 450));
    QTest::mouseRelease(stage(), Qt::LeftButton, {}, QPoint(500, 450));
    // At zoom 1 there is nothing to pan, so the drag leaves the offset at zero.
    EXPECT_EQ(stage()->offset(), QPointF(0, 0));

    stage()->zoomBy(3);
    EXPECT_DOUBLE_EQ(model()->zoom(), 3);
    QTest::mousePress(stage(), Qt::LeftButton, {}, QPoint(100, 100));
    // A drag by (695, 495). At zoom 3 the limits are 800 × 2 / 2 = 800 and 600 × 2 / 2 = 600, so
    // this drag fits without clamping.
    QTest::mouseMove(stage(), QPoint(790, 590));
    QTest::mouseMove(stage(), QPoint(795, 595));
    QTest::mouseRelease(stage(), Qt::LeftButton, {}, QPoint(795, 595));
    // The picture's edge meets the view's edge: ±(size × (zoom − 1) / 2).
    EXPECT_EQ(stage()->offset(), QPointF(695, 495));
    QTest::mousePress(stage(), Qt::LeftButton, {}, QPoint(700, 500));
    // From (700, 500) to (−2000, −2000) is (−2700, −2500), which would give (−2005, −2005); the
    // clamp stops it at (−800, −600).
    QTest::mouseMove(stage(), QPoint(0, 0));
    QTest::mouseMove(stage(), QPoint(-2000, -2000));
    QTest::mouseRelease(stage(), Qt::LeftButton, {}, QPoint(-2000, -2000));
    EXPECT_EQ(stage()->offset(), QPointF(-800, -600));

    // Shrinking below 1 leaves 1 and reports nothing.
    stage()->resetZoom(false);
    QSignalSpy reported(model(), &MediaPlayerModel::zoomChanged);
    stage()->zoomBy(0.5);
    EXPECT_DOUBLE_EQ(stage()->zoom(), 1);
    EXPECT_EQ(reported.count(), 0);
}

TEST_F(PlayerWindowTest, ASwipeStepsOncePerGesture) {
    // A phased gesture: begin, eight updates of −40 points (320 to the left in all), a momentum
    // event and an end. A negative x steps forward.
    wheel(QPoint(0, 0), Qt::ScrollBegin);
    for (int i = 0; i < 8; ++i)
        wheel(QPoint(-40, 3), Qt::ScrollUpdate);
    wheel(QPoint(-40, 0), Qt::ScrollMomentum);
    wheel(QPoint(0, 0), Qt::ScrollEnd);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->index() == 1; }));
    // Waits a little longer to show the momentum and end did not step a second time.
    QTest::qWait(50);
    EXPECT_EQ(model()->index(), 1);

    // A mostly vertical scroll does not step.
    wheel(QPoint(0, 0), Qt::ScrollBegin);
    // 60 down for each 20 sideways: the 160 sideways points in all do not step while the vertical
    // part leads.
    for (int i = 0; i < 8; ++i)
        wheel(QPoint(20, 60), Qt::ScrollUpdate);
    wheel(QPoint(0, 0), Qt::ScrollEnd);
    QTest::qWait(50);
    EXPECT_EQ(model()->index(), 1);

    // The other way goes back once.
    wheel(QPoint(0, 0), Qt::ScrollBegin);
    // Positive x steps back, from index 1 to 0.
    for (int i = 0; i < 8; ++i)
        wheel(QPoint(40, 0), Qt::ScrollUpdate);
    wheel(QPoint(0, 0), Qt::ScrollEnd);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->index() == 0; }));
}

TEST_F(PlayerWindowTest, UnphasedSwipesAreToldApartByTheirPauses) {
    quint64 clock = 100000;
    // One long sideways scroll, events 16 ms apart: it steps once, however far it goes.
    for (int i = 0; i < 30; ++i)
        unphased(QPoint(-40, 2), clock += 16);
    // 30 × −40 = −1200 points with 16 ms gaps: no gap is long enough to end the gesture.
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->index() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(model()->index(), 1);

    // After a pause the next scroll is a new gesture, and steps again.
    clock += 400;
    // 5 × −40 = −200 points after the pause, enough for a step to index 2.
    for (int i = 0; i < 5; ++i)
        unphased(QPoint(-40, 0), clock += 16);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->index() == 2; }));

    // Short sideways nudges with pauses between them never add up to a swipe.
    for (int nudge = 0; nudge < 6; ++nudge) {
        // Each nudge comes 500 ms after the last and moves 80 points; six of them add to 480, more
        // than the 200 that stepped above, yet each stays its own gesture.
        clock += 500;
        unphased(QPoint(40, 0), clock += 16);
        unphased(QPoint(40, 0), clock += 16);
    }
    QTest::qWait(50);
    EXPECT_EQ(model()->index(), 2);

    // Back the other way once, after a pause.
    clock += 400;
    for (int i = 0; i < 10; ++i)
        unphased(QPoint(45, 0), clock += 16);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->index() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(model()->index(), 1);
}

TEST_F(PlayerWindowTest, TheWheelOverTheBarsSlidersIsTheBars) {
    // On a picture a scroll over the bar goes to the stage: one notch down is the next file,
    // even over a slider, which would otherwise take it.
    auto* volume = root()->bar()->findChild<QSlider*>(QStringLiteral("barVolume"));
    ASSERT_TRUE(volume);
    const double before = model()->volume();
    // A point inside the volume slider; one notch down is an angle delta of −120 with no pixel
    // delta.
    const QPointF at(20, 5);
    QWheelEvent notch(at, volume->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(volume, &notch);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->index() == 1; }));
    // The slider did not take the notch: the volume is unchanged.
    EXPECT_DOUBLE_EQ(model()->volume(), before);
}

TEST_F(PlayerWindowTest, RotateRightFrom270TurnsAQuarterClockwise) {
    // 270 is shown as a turn of −90; a quarter turn right from there is 360, stored as 0.
    m_controller->setRotation(270);
    EXPECT_EQ(stage()->turned(), -90);
    m_controller->setRotation(model()->rotation() + 90);
    EXPECT_EQ(model()->rotation(), 0);
    EXPECT_EQ(stage()->turned(), 0) << "a quarter turn clockwise from −90, not three quarters back";
}

TEST_F(PlayerWindowTest, TheBarStaysInsideAndKeepsItsFractionalPlace) {
    MediaBar* bar = root()->bar();
    ASSERT_EQ(root()->width(), 800);
    // A picture's bar is as wide as its few controls; a video's takes the 640 points it may.
    EXPECT_LT(bar->width(), 400);
    model()->setKind(PlayerMediaKind::video);
    ASSERT_TRUE(TestSupport::waitFor([&] { return bar->width() == 640; })) << bar->width();
    // x stops at +72 when dragged right and at −72 when dragged left, the same distance each way
    // in an 800-point root with a 640-point bar.
    root()->dragBar(QPointF(500, 0));
    EXPECT_DOUBLE_EQ(root()->barPlace().x, 72);
    root()->dragBar(QPointF(-500, -2000));
    EXPECT_DOUBLE_EQ(root()->barPlace().x, -72);
    // Clear of the title-bar area.
    EXPECT_DOUBLE_EQ(root()->barPlace().bottom, -(600 - bar->height() - 34));
    EXPECT_EQ(bar->geometry().top(), 34);
    root()->endBarDrag();
    // endBarDrag stores the place as two numbers; the first is x as a fraction of the width, −72 /
    // 800 = −0.09.
    const QList<double> stored = UserDefaults::media().numbers(MediaPlayerSettings::Keys::barPosition);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_DOUBLE_EQ(stored[0], -72.0 / 800);

    // A larger window: the same fractions, clamped inside.
    m_window->resize(1000, 700);
    ASSERT_TRUE(TestSupport::waitFor([&] { return root()->width() == 1000; }));
    // −0.09 × 1000 = −90 in the wider window.
    EXPECT_DOUBLE_EQ(root()->barPlace().x, -90);
    // The second stored number, scaled by the new height 700 below the default −16, is clamped so
    // the bar's top does not rise above 34.
    EXPECT_DOUBLE_EQ(root()->barPlace().bottom,
                     std::max(-16 - stored[1] * 700, -(700.0 - bar->height() - 34)));

    // A double click on the grip puts the bar back and forgets the place.
    QWidget* grip = bar->findChild<QWidget*>(QStringLiteral("barGrip"));
    ASSERT_TRUE(grip);
    QTest::mouseDClick(grip, Qt::LeftButton, {}, QPoint(7, 16));
    EXPECT_EQ(root()->barPlace(), (BarGeometry::Place{0, -16}));
    EXPECT_FALSE(UserDefaults::media().contains(MediaPlayerSettings::Keys::barPosition));
}

TEST_F(PlayerWindowTest, VolumeSymbolsAndChipsWithoutEffects) {
    struct Case {
        bool muted;
        double volume;
        const char* symbol;
    };
    // Muted or at zero volume the speaker is slashed; 0.8 and 1.0 give two waves, 1.5 three.
    const Case cases[] = {{true, 0.8, "speaker.slash.fill"},
                          {false, 0, "speaker.slash.fill"},
                          {false, 0.8, "speaker.wave.2.fill"},
                          {false, 1.0, "speaker.wave.2.fill"},
                          {false, 1.5, "speaker.wave.3.fill"}};
    for (const Case& c : cases)
        EXPECT_EQ(MediaBar::volumeSymbol(c.muted, c.volume), QString::fromUtf8(c.symbol)) << c.volume;

    model()->setKind(PlayerMediaKind::video);
    model()->setVolume(0.8);
    model()->setMuted(true);
    auto* mute = root()->bar()->findChild<QToolButton*>(QStringLiteral("barMute"));
    auto* volume = root()->bar()->findChild<QSlider*>(QStringLiteral("barVolume"));
    ASSERT_TRUE(mute && volume);
    EXPECT_EQ(mute->property("symbol").toString(), QStringLiteral("speaker.slash.fill"));
    // Muted, the slider shows 0 though the volume was set to 0.8.
    EXPECT_EQ(volume->value(), 0);
    model()->setMuted(false);
    model()->setVolume(1.5);
    EXPECT_EQ(mute->property("symbol").toString(), QStringLiteral("speaker.wave.3.fill"));
    // The slider reads the volume in percent: 1.5 is 150.
    EXPECT_EQ(volume->value(), 150);

    MediaAdjustPanel* panel = root()->adjustPanel();
    // Without effects, the chips above 100 % are disabled, a caption explains why, and the value
    // still reads the 1.5 set above as a boost.
    model()->setEffectsAvailable(false);
    QStringList disabled;
    for (QPushButton* chip : panel->findChildren<QPushButton*>(QStringLiteral("volumeChip"))) {
        if (!chip->isEnabled())
            disabled << chip->text();
    }
    EXPECT_EQ(disabled, (QStringList{QStringLiteral("150 %"), QStringLiteral("200 %")}));
    auto* caption = panel->findChild<QLabel*>(QStringLiteral("adjustVolumeCaption"));
    ASSERT_TRUE(caption);
    EXPECT_FALSE(caption->isHidden());
    EXPECT_EQ(caption->text(), QStringLiteral("Boost and the equalizer aren't available while a converted or "
                                              "server stream plays."));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("adjustVolumeValue"))->text(),
              QStringLiteral("150 % boost"));
}

TEST_F(PlayerWindowTest, TheSpeedOnTheBarIsLightOnTheDarkGlass) {
    model()->setKind(PlayerMediaKind::video);
    auto* speed = root()->bar()->findChild<QToolButton*>(QStringLiteral("barSpeed"));
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->text(), QStringLiteral("1×"));
    // Drawn on black, the brightest pixel of its text shows the colour it was given.
    QImage image(speed->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    speed->render(&image, {}, {}, QWidget::DrawChildren);
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
    }
    EXPECT_GT(brightest, 200);
}

TEST_F(PlayerWindowTest, AdjustSlidersTellTheControllerOfKeysAndTrackClicks) {
    model()->setKind(PlayerMediaKind::video);
    MediaAdjustPanel* panel = root()->adjustPanel();
    auto* speed = panel->findChild<QSlider*>(QStringLiteral("adjustSpeedSlider"));
    auto* volume = panel->findChild<QSlider*>(QStringLiteral("adjustVolumeSlider"));
    ASSERT_TRUE(speed && volume);
    m_controller->setRate(1);
    // The speed slider counts in hundredths of the rate: rate 1 is 100.
    ASSERT_EQ(speed->value(), 100);

    // Keys on the slider.
    QTest::keyClick(speed, Qt::Key_Right);
    // Right is one step of 0.01; End and Home go to the ends, 4 and 0.1.
    EXPECT_DOUBLE_EQ(model()->rate(), 1.01);
    QTest::keyClick(speed, Qt::Key_End);
    EXPECT_DOUBLE_EQ(model()->rate(), 4);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("adjustSpeedValue"))->text(), QStringLiteral("4×"));
    QTest::keyClick(speed, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(model()->rate(), 0.1);

    // A click on the track, away from the handle, which sits at the far left now.
    speed->resize(288, speed->sizeHint().height());
    QTest::mouseClick(speed, Qt::LeftButton, {}, QPoint(250, speed->height() / 2));
    EXPECT_GT(model()->rate(), 0.1);
    EXPECT_EQ(qRound(model()->rate() * 100), speed->value());

    m_controller->setVolume(0.5, false);
    ASSERT_EQ(volume->value(), 50);
    // PageUp adds 0.1 and Left takes 0.01: 0.5, then 0.6, then 0.59.
    QTest::keyClick(volume, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(model()->volume(), 0.6);
    QTest::keyClick(volume, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(model()->volume(), 0.59);

    // Changes from the model move the sliders without coming back as requests.
    model()->setRate(2);
    // Exactly 2 afterwards: no rounded value came back from the slider.
    EXPECT_EQ(speed->value(), 200);
    EXPECT_DOUBLE_EQ(model()->rate(), 2);
}

TEST_F(PlayerWindowTest, TheBarFadesOutAndComesBack) {
    MediaBar* bar = root()->bar();
    const QRect shown = bar->geometry();
    model()->setControlsVisible(false);
    // Going: no clicks from the start, then gone once faded, 10 points lower.
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !bar->isVisible(); }));
    EXPECT_EQ(bar->geometry().top(), shown.top() + 10);

    model()->setControlsVisible(true);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Back in its place, drawn without the fading's effect.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !bar->graphicsEffect(); }));
    EXPECT_EQ(bar->geometry(), shown);
}

TEST_F(PlayerWindowTest, SideArrowsAreEnabledWhereThereIsAFileToGoTo) {
    auto* previous = root()->findChild<MediaSideArrow*>(QStringLiteral("previousArrow"));
    auto* next = root()->findChild<MediaSideArrow*>(QStringLiteral("nextArrow"));
    ASSERT_TRUE(previous && next);
    EXPECT_EQ(previous->toolTip(), QStringLiteral("Previous file"));
    EXPECT_EQ(next->toolTip(), QStringLiteral("Next file"));
    // The first of three.
    EXPECT_FALSE(previous->isEnabled());
    // At an end the arrow with nowhere to go is dimmed to 0.25, not hidden.
    EXPECT_DOUBLE_EQ(previous->shownOpacity(), 0.25);
    EXPECT_TRUE(next->isEnabled());
    EXPECT_DOUBLE_EQ(next->shownOpacity(), 1);

    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->index() == 1; }));
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    // Stepping from the controller, not the arrow, updates them too; at the last file next is
    // disabled.
    m_controller->step(1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model()->index() == 2; }));
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    // Hidden controls: neither, and not drawn.
    model()->setControlsVisible(false);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_DOUBLE_EQ(previous->shownOpacity(), 0);
    model()->setControlsVisible(true);

    // A single entry: nowhere to go.
    model()->setFiles({model()->files().first()});
    model()->setIndex(0);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_DOUBLE_EQ(next->shownOpacity(), 0);
}

TEST_F(PlayerWindowTest, TheAdjustPanelOpensFromItsButtonAndCloses) {
    model()->setKind(PlayerMediaKind::video);
    auto* button = root()->bar()->findChild<QToolButton*>(QStringLiteral("barAdjust"));
    ASSERT_TRUE(button);
    // The bar's change to video is awaited before the button is clicked.
    ASSERT_TRUE(TestSupport::waitFor([&] { return button->isVisible(); }));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Speed, volume boost, equalizer, rotate (A)"));
    auto* panel = root()->findChild<MediaAdjustPanel*>(QStringLiteral("adjustPanel"));
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(model()->showAdjust());
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel->isVisible(); }));
    QStringList titles;
    // Section titles are the labels whose object name ends in Title.
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->objectName().endsWith(QStringLiteral("Title")))
            titles << label->text();
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Speed"))) << titles.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Volume")));

    // Closed from outside (a click elsewhere hides the popup): the flag follows.
    panel->hide();
    EXPECT_FALSE(model()->showAdjust());
    // And the flag closes it too.
    model()->setShowAdjust(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel->isVisible(); }));
    model()->setShowAdjust(false);
    // Clearing the flag hides the panel at once, without a wait.
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PlayerWindowTest, TheNextFileLineShowsOnlyWhereThereIsANextFile) {
    // The failure overlay with three entries at index 0: there is a next file, so the hint shows.
    model()->setFailed(QStringLiteral("This file can't be shown."));
    auto* next = root()->findChild<QLabel*>(QStringLiteral("overlayFailureNext"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text(), QStringLiteral("Press → for the next file."));
    EXPECT_FALSE(next->isHidden()) << "first of three entries";
    // At index 2 of 3 there is no next file.
    model()->setIndex(2);
    EXPECT_TRUE(next->isHidden()) << "the last entry";
    model()->setIndex(0);
    // The index is set to 0 before the list shrinks to one, keeping the index in range.
    model()->setFiles({model()->files().first()});
    EXPECT_TRUE(next->isHidden()) << "a single entry";
    EXPECT_EQ(root()->findChild<QLabel*>(QStringLiteral("overlayFailureText"))->text(),
              QStringLiteral("This file can't be shown."));
}

TEST_F(PlayerWindowTest, OverlayTextsFitAtEveryWindowSize) {
    const QString failure =
        QStringLiteral("This file couldn't be read in time. Its disk or share isn't answering.");
    const QString preparing = QStringLiteral("Getting ready to continue at 1:02:03…");
    // Widths from narrow to wide, at a low 300-point height.
    for (const int width : {420, 480, 640, 1120}) {
        m_window->resize(width, 300);
        ASSERT_TRUE(TestSupport::waitFor([&] { return root()->width() == width; })) << width;
        for (const char* name : {"overlayFailureText", "overlayPreparingText"}) {
            // Both overlays are cleared first so only one shows at a time.
            model()->setFailed(std::nullopt);
            model()->setPreparing(std::nullopt);
            if (QByteArray(name) == "overlayFailureText")
                model()->setFailed(failure);
            else
                model()->setPreparing(preparing);
            auto* label = root()->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_TRUE(label);
            // The layouts settle on the next turns of the event loop.
            TestSupport::waitFor(
                [&] {
                    const QRect inWindow(label->mapTo(root(), QPoint()), label->size());
                    const QRect inPanel(label->mapTo(label->parentWidget(), QPoint()), label->size());
                    return label->isVisible() && root()->rect().contains(inWindow) &&
                           label->parentWidget()->rect().contains(inPanel);
                },
                2000);
            // The wait above is not asserted; this check and those below report the label and
            // width that failed.
            ASSERT_TRUE(label->isVisible());
            // Every wrapped line has room, and the text stays inside its panel and the window.
            const QRect needed =
                label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                  Qt::AlignCenter | Qt::TextWordWrap, label->text());
            // needed is the size the text takes wrapped at the label's content width, in a
            // rectangle tall enough never to cut it off; the label must be at least that tall and
            // that wide.
            EXPECT_GE(label->contentsRect().height(), needed.height()) << name << " at " << width;
            EXPECT_LE(needed.width(), label->contentsRect().width()) << name << " at " << width;
            const QRect inPanel(label->mapTo(label->parentWidget(), QPoint()), label->size());
            EXPECT_TRUE(label->parentWidget()->rect().contains(inPanel)) << name << " at " << width;
            const QRect inWindow(label->mapTo(root(), QPoint()), label->size());
            EXPECT_TRUE(root()->rect().contains(inWindow)) << name << " at " << width;
        }
    }
}

TEST_F(PlayerWindowTest, NonSquarePixelsAreDrawnAtTheirDisplayShape) {
    // 720 × 480 pixels of 32:27 are a 16:9 picture: in a 16:9 stage it fills the width, no bars.
    m_window->resize(854, 480 + root()->height() - stage()->height());
    ASSERT_TRUE(TestSupport::waitFor([&] { return stage()->width() == 854; }));
    MediaVideoFrame frame;
    frame.image = QImage(720, 480, QImage::Format_RGB32);
    frame.image.fill(Qt::white);
    // 720 × 32 / 27 = 853.3 display width, and 853.3 / 480 is 16:9, so the frame should fill the
    // 854-point width.
    frame.pixelAspect = 32.0 / 27.0;
    stage()->showVideo();
    stage()->presentFrame(frame);
    const QImage shown = stage()->grab().toImage();
    const int middle = shown.height() / 2;
    // The frame is white, so a dark pixel 4 points in from either side means a bar; the messages
    // name what failed.
    EXPECT_GT(qGray(shown.pixel(4, middle)), 200) << "a bar on the left";
    EXPECT_GT(qGray(shown.pixel(shown.width() - 5, middle)), 200) << "a bar on the right";
}

TEST_F(PlayerWindowTest, ASongWithoutACoverShowsTheMusicSymbol) {
    stage()->showImage(QImage(), true);
    const QImage shown = stage()->grab().toImage();
    // Every second pixel each way is sampled, counting those with a grey level above 60.
    int lit = 0;
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            lit += qGray(shown.pixel(x, y)) > 60 ? 1 : 0;
    EXPECT_GT(lit, 50) << "a black window";
    // A picture that is not artwork and is empty stays black (a picture that failed).
    stage()->showImage(QImage(), false);
    const QImage cleared = stage()->grab().toImage();
    int clearedLit = 0;
    for (int y = 0; y < cleared.height(); y += 2)
        for (int x = 0; x < cleared.width(); x += 2)
            clearedLit += qGray(cleared.pixel(x, y)) > 60 ? 1 : 0;
    // With false nothing is drawn: no sampled pixel is lit.
    EXPECT_EQ(clearedLit, 0);
}

TEST(EQBandSliderTest, StopsAtTwelveAndDoubleClickSendsZero) {
    EQBandSlider band(96);
    band.show();
    QSignalSpy asked(&band, &EQBandSlider::set);
    // The press at y 48 first reports 0; dragging to y −40, above the slider, ends at 12 and no
    // higher.
    QTest::mousePress(&band, Qt::LeftButton, {}, QPoint(10, 48));
    QTest::mouseMove(&band, QPoint(10, -40));
    QTest::mouseRelease(&band, Qt::LeftButton, {}, QPoint(10, -40));
    ASSERT_GE(asked.count(), 1);
    EXPECT_FLOAT_EQ(asked.first().first().toFloat(), 0.0f);
    EXPECT_FLOAT_EQ(asked.last().first().toFloat(), 12.0f);
    asked.clear();
    // A double click, here at y 20, ends with 0, not the value at that point.
    QTest::mouseDClick(&band, Qt::LeftButton, {}, QPoint(10, 20));
    ASSERT_GE(asked.count(), 1);
    EXPECT_FLOAT_EQ(asked.last().first().toFloat(), 0.0f);
}

TEST_F(PlayerWindowTest, TheSkipButtonsFollowAChangedSkipStep) {
    auto* back = root()->bar()->findChild<QToolButton*>(QStringLiteral("barBack"));
    auto* forward = root()->bar()->findChild<QToolButton*>(QStringLiteral("barForward"));
    ASSERT_TRUE(back && forward);
    for (const int seconds : {30, 10}) {
        // The tooltips change with the setting at once.
        WindowsSettings::shared().set(MediaPlayerSettings::Keys::longSkip, seconds);
        EXPECT_EQ(back->toolTip(), QStringLiteral("Back %1 seconds (J, ⇧←)").arg(seconds));
        EXPECT_EQ(forward->toolTip(), QStringLiteral("Forward %1 seconds (L, ⇧→)").arg(seconds));
    }
    // An empty value clears the setting again, so later tests start without it.
    WindowsSettings::shared().set(MediaPlayerSettings::Keys::longSkip, QVariant());
}

TEST_F(PlayerWindowTest, ContextMenuItemsInOrder) {
    // Each call fills a fresh menu, so the list follows the controller's current state.
    auto items = [&] {
        QMenu menu;
        PlayerContextMenu::fill(&menu, *m_controller, *stage());
        QStringList titles;
        for (QAction* action : menu.actions()) {
            // What the menu shows: a doubled ampersand is one, a single one marks a mnemonic.
            QString shown = action->text();
            // \x01 holds the place of a doubled ampersand while the single ones go: A&&B becomes
            // A&B and &Next becomes Next.
            shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
            shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
            titles << (action->isSeparator() ? QStringLiteral("—") : shown);
            // No menu item carries a shortcut of its own.
            EXPECT_TRUE(action->shortcut().isEmpty());
        }
        return titles;
    };
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Start Slideshow"), QStringLiteral("Next File"),
                                    QStringLiteral("Previous File"), QStringLiteral("—"),
                                    QStringLiteral("Rotate Right (R)"), QStringLiteral("Rotate Left (⇧R)"),
                                    QStringLiteral("Enter Full Screen"), QStringLiteral("—"),
                                    QStringLiteral("Show in Folder"), QStringLiteral("Convert…"),
                                    QStringLiteral("Move to Trash")}));
    // Rotated, zoomed and a playing video: Pause replaces Start Slideshow, and Actual Fit,
    // Original Orientation and the adjust item appear. Only the first ten items are compared.
    m_controller->setRotation(90);
    stage()->zoomBy(2);
    model()->setKind(PlayerMediaKind::video);
    model()->setPlaying(true);
    const QStringList video = items();
    EXPECT_EQ(
        video.mid(0, 10),
        (QStringList{QStringLiteral("Pause"), QStringLiteral("Next File"), QStringLiteral("Previous File"),
                     QStringLiteral("—"), QStringLiteral("Actual Fit (Reset Zoom)"),
                     QStringLiteral("Rotate Right (R)"), QStringLiteral("Rotate Left (⇧R)"),
                     QStringLiteral("Original Orientation"), QStringLiteral("Speed, Volume & Equalizer…"),
                     QStringLiteral("Enter Full Screen")}));
}

TEST(PlayerWindowPlaybackTest, AVideosFramesReachTheStage) {
    QTemporaryDir folder;
    // MediaFixtures::video writes a clip into the folder and returns its path; an empty path ends
    // the test.
    const QString clip = MediaFixtures::video(folder.path(), QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty());
    const auto entry = MediaEntry::file(QUrl::fromLocalFile(clip));
    ASSERT_TRUE(entry);
    MediaPlayerController controller({*entry}, 0);
    QPointer<PlayerWindow> window = new PlayerWindow(controller);
    controller.attach(window->stage(), window);
    controller.start();
    window->present();
    // Up to 30 s for the first frame drawn on the stage.
    ASSERT_TRUE(TestSupport::waitFor([&] { return window->stage()->framesDrawn() > 0; }, 30000));
    EXPECT_EQ(controller.model()->kind(), PlayerMediaKind::video);
    // The bar shows the video's controls and its time.
    auto* elapsed = window->root()->bar()->findChild<QLabel*>(QStringLiteral("barElapsed"));
    ASSERT_TRUE(elapsed);
    EXPECT_FALSE(elapsed->isHidden());
    EXPECT_TRUE(elapsed->text().contains(QLatin1Char(':')));

    // A click on the timeline's track jumps there; a key on it seeks too.
    MediaPlayerModel* model = controller.model();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->duration() > 0; }, 30000));
    auto* position = window->root()->bar()->findChild<QSlider*>(QStringLiteral("barPosition"));
    ASSERT_TRUE(position);
    const double duration = model->duration();
    // A click three quarters along the track must land within 15 % of the duration of the 0.75
    // point.
    const int x = position->width() * 3 / 4;
    QTest::mouseClick(position, Qt::LeftButton, {}, QPoint(x, position->height() / 2));
    EXPECT_NEAR(model->current(), duration * 0.75, duration * 0.15);
    // Home seeks to the start; the position is polled until it drops below a quarter.
    QTest::keyClick(position, Qt::Key_Home);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->current() < duration * 0.25; }, 30000));
    // Closed before the controller on the stack goes out of scope.
    window->close();
    QCoreApplication::processEvents();
}

TEST(PlayerWindowPlaybackTest, TheBarsControlsNeverOverlapAtAnyWidth) {
    // Tiny and portrait videos get narrow windows: controls that do not fit go, in a fixed
    // order, rather than lying on top of each other.
    QTemporaryDir folder;
    const QString clip = MediaFixtures::video(folder.path(), QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty());
    OneFileWindow opened(clip);
    MediaPlayerController& controller = opened.controller;
    PlayerWindow* window = opened.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(TestSupport::waitFor([&] { return controller.model()->duration() > 0; }, 30000));
    MediaBar* bar = window->root()->bar();
    auto* volume = bar->findChild<QSlider*>(QStringLiteral("barVolume"));
    ASSERT_TRUE(volume);
    for (const int width : {420, 480, 640, 1120}) {
        window->resize(width, 400);
        ASSERT_TRUE(TestSupport::waitFor([&] { return window->root()->width() == width; })) << width;
        controller.showControls();
        // A condition that never holds makes this a 100 ms wait that keeps events running.
        TestSupport::waitFor([] { return false; }, 100);
        QList<QWidget*> shown;
        // Direct children that are shown and have a size; controls left out at this width are
        // hidden and skipped.
        for (QWidget* child : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isHidden() && child->isVisibleTo(bar) && !child->geometry().isEmpty())
                shown << child;
        // At least four controls remain even at 420.
        ASSERT_GE(shown.size(), 4) << width;
        // Each shown control lies inside the bar and overlaps none of the others, checked pair by
        // pair in both orders.
        for (QWidget* a : shown) {
            EXPECT_TRUE(bar->rect().contains(a->geometry()))
                << a->objectName().toStdString() << " at " << width;
            for (QWidget* b : shown) {
                if (a != b) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << a->objectName().toStdString() << " and " << b->objectName().toStdString() << " at "
                        << width;
                }
            }
        }
        // The volume slider is the first to go, and comes back once there is room.
        if (width == 1120) {
            EXPECT_FALSE(volume->isHidden());
        }
    }
}

TEST(PlayerWindowPictureTest, ZoomingInShowsTheFilesFullDetail) {
    // A large photo is shown at the screen's size; zoomed in, the part in view is decoded again
    // from the file at the detail the zoom needs, without decoding the rest at that size.
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/large.png");
    QImage photo(4000, 3000, QImage::Format_RGB32);
    // A checkerboard of 2 × 2 squares, near white and near black, across 4000 × 3000.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, (x / 2 + y / 2) % 2 ? qRgb(250, 250, 250) : qRgb(10, 10, 10));
    ASSERT_TRUE(photo.save(path));
    OneFileWindow opened(path);
    MediaPlayerController& controller = opened.controller;
    PlayerWindow* window = opened.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->resize(800, 600);
    ASSERT_TRUE(TestSupport::waitFor([&] { return window->stage()->width() == 800; }));
    // The screen's width in pixels, the size the whole picture is decoded for.
    const int screen = QGuiApplication::primaryScreen()->size().width();
    ASSERT_TRUE(TestSupport::waitFor([&] { return controller.model()->kind() == PlayerMediaKind::image; }));
    // Half a second for any decoding to finish before checking that no detail exists yet.
    TestSupport::waitFor([] { return false; }, 500);
    EXPECT_TRUE(window->stage()->detail().isNull()) << "no detail before zooming";

    window->stage()->zoomBy(4);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !window->stage()->detail().isNull(); }));
    const QRectF region = window->stage()->detailRegion();
    // At zoom 4 a quarter of the picture's width is in view, held as the fraction 0.25.
    EXPECT_NEAR(region.width(), 0.25, 0.05);
    // More pixels for that part than the whole picture, decoded for the screen, holds there.
    EXPECT_GT(window->stage()->detail().width(), 2 * region.width() * screen);
    EXPECT_LE(window->stage()->detail().width(), region.width() * 4000 + 2);

    // Back to the whole picture: the detail goes.
    window->stage()->resetZoom(false);
    // The detail goes at once, without a wait.
    EXPECT_TRUE(window->stage()->detail().isNull());
}

TEST(PlayerWindowPlaybackTest, TheBarsControlsSayWhatTheyAreAndHold) {
    QTemporaryDir folder;
    const QString clip = MediaFixtures::video(folder.path(), QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty());
    OneFileWindow opened(clip);
    MediaPlayerController& controller = opened.controller;
    PlayerWindow* window = opened.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(TestSupport::waitFor([&] { return controller.model()->duration() > 0; }, 30000));
    MediaBar* bar = window->root()->bar();
    // Every control a person can reach has a name.
    QStringList unnamed;
    for (QWidget* control : bar->findChildren<QWidget*>()) {
        // Buttons and sliders count as reachable; hidden ones are skipped.
        const bool reachable =
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSlider*>(control);
        if (reachable && !control->isHidden() && control->accessibleName().isEmpty())
            unnamed << control->objectName();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
    auto named = [&](const char* object) { return bar->findChild<QWidget*>(QString::fromLatin1(object)); };
    EXPECT_EQ(named("barBack")->accessibleName(), QStringLiteral("Back 10 seconds"));
    // Values a person can read, and states in the names.
    EXPECT_TRUE(named("barPosition")->accessibleDescription().contains(QStringLiteral(" of 0:0")))
        << named("barPosition")->accessibleDescription().toStdString();
    EXPECT_EQ(named("barVolume")->accessibleDescription(), QStringLiteral("volume 100 %"));
    // A screen reader's value: seconds and percent, and the text a person reads.
    QAccessibleInterface* position = QAccessible::queryAccessibleInterface(named("barPosition"));
    ASSERT_TRUE(position && position->valueInterface());
    EXPECT_EQ(position->role(), QAccessible::Slider);
    // The timeline's accessible value runs in seconds up to the duration, and its value text is
    // the same as its description, which holds the total time (this clip's starts with 0:0).
    EXPECT_NEAR(position->valueInterface()->maximumValue().toDouble(), controller.model()->duration(), 0.01);
    EXPECT_EQ(position->text(QAccessible::Value), named("barPosition")->accessibleDescription());
    QAccessibleInterface* volume = QAccessible::queryAccessibleInterface(named("barVolume"));
    ASSERT_TRUE(volume && volume->valueInterface());
    // Volume is exposed as a percent, 100 at full volume.
    EXPECT_DOUBLE_EQ(volume->valueInterface()->currentValue().toDouble(), 100);
    EXPECT_EQ(volume->text(QAccessible::Value), QStringLiteral("volume 100 %"));
    // Muting changes the slider's text to muted and the button's name to Unmute, the action it
    // would take.
    controller.toggleMute();
    EXPECT_EQ(named("barVolume")->accessibleDescription(), QStringLiteral("muted"));
    EXPECT_EQ(volume->text(QAccessible::Value), QStringLiteral("muted"));
    EXPECT_EQ(named("barMute")->accessibleName(), QStringLiteral("Unmute"));
    controller.model()->setPlaying(true);
    EXPECT_EQ(named("barPlay")->accessibleName(), QStringLiteral("Pause"));
    controller.model()->setPlaying(false);
    EXPECT_EQ(named("barPlay")->accessibleName(), QStringLiteral("Play"));

    // The menu a right click opens comes from the keyboard too.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        // The Menu key and Shift+F10 each must open the stage's context menu as the active popup,
        // which is closed before the next key.
        QTest::keyClick(window->stage(), key, modifiers);
        ASSERT_TRUE(TestSupport::waitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000))
            << int(key);
        EXPECT_EQ(QApplication::activePopupWidget()->objectName(), QStringLiteral("stageContextMenu"));
        QApplication::activePopupWidget()->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(PlayerWindowTest, TheAdjustPanelOpensFromItsKeyAndTabReachesEveryControlInOrder) {
    model()->setKind(PlayerMediaKind::video);
    model()->setEffectsAvailable(true);
    MediaAdjustPanel* panel = root()->adjustPanel();
    // The window is made active and the stage focused so the key reaches the stage.
    QApplication::setActiveWindow(m_window);
    stage()->setFocus();
    QTest::keyClick(stage(), Qt::Key_A);
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel->isVisible(); }));
    EXPECT_TRUE(model()->showAdjust());
    // A picture has nothing for the panel: its key does nothing there.

    const auto name = [](QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    // The expected Tab order: each section title, its chips, the pitch toggle, the preset named
    // after the model's current one, one band per label, then the rotate buttons.
    QStringList expected{QStringLiteral("Speed"),
                         QStringLiteral("Speed 0.25×"),
                         QStringLiteral("Speed 0.5×"),
                         QStringLiteral("Speed Normal"),
                         QStringLiteral("Speed 1.5×"),
                         QStringLiteral("Speed 2×"),
                         QStringLiteral("Keep voice pitch"),
                         QStringLiteral("Volume"),
                         QStringLiteral("Volume 50 %"),
                         QStringLiteral("Volume 100 %"),
                         QStringLiteral("Volume 150 %"),
                         QStringLiteral("Volume 200 %"),
                         QStringLiteral("Equalizer"),
                         QStringLiteral("Equalizer preset ") + model()->eqPreset()};
    for (const auto label : PlayerAudioEffects::bandLabels)
        expected << QStringLiteral("Equalizer band ") +
                        QString::fromUtf8(label.data(), qsizetype(label.size()));
    expected << QStringLiteral("Rotate left") << QStringLiteral("Rotate right")
             << QStringLiteral("Reset rotation");

    ASSERT_TRUE(TestSupport::waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    QStringList order;
    // One more Tab than there are controls, so the last name read shows whether focus wraps to the
    // first.
    for (int i = 0; i <= expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        // Focus never leaves the panel's window while tabbing.
        ASSERT_EQ(focus->window(), panel) << i;
        order << name(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // Each once, in the order they stand, then round again.
    EXPECT_EQ(order.mid(0, expected.size()), expected);
    EXPECT_EQ(order.last(), expected.first());

    // The chips and bands work from the keys they are reached with.
    auto* band = panel->findChild<QWidget*>(QStringLiteral("eqBand3"));
    band->setFocus(Qt::TabFocusReason);
    // Up raises band 3 by 0.5 dB, End takes it to the top, 12, and the 0 key resets it.
    QTest::keyClick(band, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(model()->eqBands()[3], 0.5);
    QTest::keyClick(band, Qt::Key_End);
    EXPECT_DOUBLE_EQ(model()->eqBands()[3], 12);
    QAccessibleInterface* band11y = QAccessible::queryAccessibleInterface(band);
    ASSERT_TRUE(band11y && band11y->valueInterface());
    EXPECT_EQ(band11y->role(), QAccessible::Slider);
    EXPECT_DOUBLE_EQ(band11y->valueInterface()->currentValue().toDouble(), 12);
    // The band reads to assistive tools as a slider at 12, with the text +12 dB.
    EXPECT_EQ(band11y->text(QAccessible::Value), QStringLiteral("+12 dB"));
    QTest::keyClick(band, Qt::Key_0);
    EXPECT_DOUBLE_EQ(model()->eqBands()[3], 0);
    // The second speed chip, 0.5× in the order above; Space presses it.
    auto* half = panel->findChildren<QPushButton*>(QStringLiteral("speedChip")).at(1);
    half->setFocus(Qt::TabFocusReason);
    QTest::keyClick(half, Qt::Key_Space);
    EXPECT_DOUBLE_EQ(model()->rate(), 0.5);

    // Escape closes it, and the player's keys work again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape, sent to whatever had focus in the panel, hides it and clears the flag.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(model()->showAdjust());
    // Focus returns to the stage, so A there opens the panel again.
    ASSERT_TRUE(TestSupport::waitFor([&] { return m_window->focusWidget() == stage(); }));
    QTest::keyClick(stage(), Qt::Key_A);
    EXPECT_TRUE(model()->showAdjust());
    model()->setShowAdjust(false);
}

TEST_F(PlayerWindowTest, EveryControlSaysWhatItIs) {
    // AccessibilityAudit::offenders lists problems, and an empty list passes: once for the picture
    // window, again for video with effects.
    EXPECT_EQ(AccessibilityAudit::offenders(m_window), QStringList());
    QAccessibleInterface* stage11y = QAccessible::queryAccessibleInterface(stage());
    ASSERT_TRUE(stage11y);
    // The stage is named after the shown file, the first of the three.
    EXPECT_EQ(stage11y->text(QAccessible::Name), QStringLiteral("a.png"));
    model()->setKind(PlayerMediaKind::video);
    model()->setEffectsAvailable(true);
    EXPECT_EQ(AccessibilityAudit::offenders(m_window), QStringList());
    model()->setShowAdjust(true);
    MediaAdjustPanel* panel = root()->adjustPanel();
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel->isVisible(); }));
    QStringList inPanel;
    for (const QString& offender : AccessibilityAudit::offenders(panel)) {
        // The panel is a pop-up of the player's window, not a window of its own.
        if (!offender.contains(QStringLiteral("does not read as a window")))
            inPanel << offender;
    }
    EXPECT_EQ(inPanel, QStringList());
    model()->setShowAdjust(false);
}

TEST_F(PlayerWindowTest, TheMenuFromTheKeyboardOpensAtTheBar) {
    QApplication::setActiveWindow(m_window);
    stage()->setFocus();
    // The bar's rectangle in global coordinates, to compare with the menu's.
    const QRect bar(root()->bar()->mapToGlobal(QPoint(0, 0)), root()->bar()->size());
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QTest::keyClick(stage(), key, modifiers);
        ASSERT_TRUE(TestSupport::waitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000))
            << int(key);
        QWidget* menu = QApplication::activePopupWidget();
        EXPECT_EQ(menu->objectName(), QStringLiteral("stageContextMenu"));
        const QRect shown = menu->geometry();
        // Just above the bar, starting where it starts.
        EXPECT_EQ(shown.left(), bar.left()) << int(key);
        // QRect's bottom is the last row inside, so bottom + 1 is the row just below the menu,
        // which must be the bar's top.
        EXPECT_EQ(shown.bottom() + 1, bar.top()) << int(key);
        menu->close();
        QCoreApplication::processEvents();
    }
}
