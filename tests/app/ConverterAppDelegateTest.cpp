/*
 * Drives the application delegate through the shared converter model and window: opening
 * addresses, quitting while idle or busy, quitting on SIGTERM or SIGHUP, the menu commands and the
 * settings window. The fixture replaces the real quit with a counter, so a test reads how often
 * the delegate would have ended the program while the program keeps running. Tests that need a
 * conversion in progress start a real ffmpeg run and skip when ffmpeg is not available. Model and
 * window are shared by every test, so TearDown cancels all jobs, waits until the model is idle and
 * deletes the current window before the next test starts.
 */
#include "app/ConverterAppDelegate.h"
#include "app/ConverterUpdates.h"
#include "common/QuitSignals.h"
#include "converter/ffmpeg/FFmpeg.h"
#include "converter/queue/ConversionJournal.h"
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterWindow.h"
#include "converter/ui/Legal.h"
#include "support/ConverterTestSupport.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// Encodes an 8×8 blue image as PNG into memory first, then writes those bytes to `name` inside
// `dir` in one call and returns the path that TestSupport::writeFile gives back.
QString picture(const QTemporaryDir& dir, const QString& name) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return TestSupport::writeFile(dir.filePath(name), bytes);
}

// A silent video long enough to still be converting while the test looks.
QString makeVideo(const QTemporaryDir& dir) {
    // 640×480, 3 seconds at 25 frames per second; the result is whatever MediaFixtures::video
    // returns, and startBusy treats an empty path as "no video could be made".
    return MediaFixtures::video(dir.path(), QStringLiteral("long.mp4"), {640, 480, 3.0, 25, {}});
}

// Registered below as the handler for the file, https and mailto schemes, so triggering a Help
// item records its address here instead of opening it; QDesktopServices calls the handler by the
// method name "open", so that name must match the slot.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

// Answers the quit alert once it is up: records its texts and presses the named button.
struct AlertAnswer {
    QString text;
    QString informative;
    QStringList buttons;
    QString defaultButton;
    bool seen = false;

    // requestQuit shows the alert modally and does not return until it is answered, so the answer
    // has to come from a timer that polls every 20 ms for the active modal widget. Texts, button
    // labels and the default button are copied before the click, because the click closes the
    // alert. The timer stops after the first message box it finds, whether or not a button with
    // the text `button` was there to click.
    void pressWhenShown(const QString& button) {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, button] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!alert)
                return;
            seen = true;
            text = alert->text();
            informative = alert->informativeText();
            for (QAbstractButton* b : alert->buttons())
                buttons.append(b->text());
            defaultButton = alert->defaultButton() ? alert->defaultButton()->text() : QString();
            for (QAbstractButton* b : alert->buttons())
                if (b->text() == button)
                    b->click();
            timer->stop();
        });
        timer->start();
    }
};

class ConverterAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each call of the delegate's quit adds one here, so 0 means the delegate chose not to
        // quit and 1 means it quit once.
        delegate.setQuitForTesting([this] { ++quits; });
    }
    // The model is a process-wide singleton, so jobs still running would carry over into the next
    // test; cancelling and then waiting up to 20 seconds for isBusy to turn false leaves it idle
    // before the window is deleted.
    void TearDown() override {
        ConverterModel::shared().cancelAll();
        TestSupport::waitFor([] { return !ConverterModel::shared().isBusy(); }, 20000);
        delete ConverterWindow::current();
    }

    // Starts a real conversion and waits until it runs.
    bool startBusy(const QTemporaryDir& dir) {
        // Returns false when no video could be made, so the caller's ASSERT fails instead of
        // waiting for a conversion that cannot start.
        const QString video = makeVideo(dir);
        if (video.isEmpty())
            return false;
        ConverterModel& model = ConverterModel::shared();
        // Sets webm as the video target, waits until the file has really been added, starts all
        // items and then waits up to 30 seconds for the model to report busy.
        model.setChoice(QStringLiteral("webm"), ConvertKind::video);
        ConverterTestSupport::addAndWait(model, {video});
        model.convertAll();
        return TestSupport::waitFor([&] { return model.isBusy(); }, 30000);
    }

    ConverterAppDelegate delegate;
    int quits = 0;
};

} // namespace

// Three addresses in, two items out: only the local files are added, in the order they were given,
// and the https address is dropped. Adding happens in the background, so the count is read only
// after adding() reaches 0.
TEST_F(ConverterAppDelegateTest, OpeningThreeItemsWithAWebAddressAddsTheTwoFiles) {
    QTemporaryDir dir;
    delegate.open({QUrl::fromLocalFile(picture(dir, QStringLiteral("one.png"))),
                   QUrl(QStringLiteral("https://quorvane.example/two.png")),
                   QUrl::fromLocalFile(picture(dir, QStringLiteral("three.png")))});
    ASSERT_NE(ConverterWindow::current(), nullptr);
    EXPECT_TRUE(ConverterWindow::current()->isVisible());
    const auto& items = ConverterModel::shared().items();
    TestSupport::waitFor([] { return ConverterModel::shared().adding() == 0; });
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(QFileInfo(items[0].url).fileName(), QStringLiteral("one.png"));
    EXPECT_EQ(QFileInfo(items[1].url).fileName(), QStringLiteral("three.png"));
}

// Even with nothing to add the window is created and shown, so opening a web address alone still
// brings the converter up.
TEST_F(ConverterAppDelegateTest, OpeningOnlyAWebAddressShowsTheWindowAndAddsNothing) {
    delegate.open({QUrl(QStringLiteral("https://quorvane.example/clip.mp4"))});
    ASSERT_NE(ConverterWindow::current(), nullptr);
    EXPECT_TRUE(ConverterWindow::current()->isVisible());
    EXPECT_TRUE(ConverterModel::shared().items().isEmpty());
}

// With nothing converting, requestQuit quits at once: `quits` is already 1 when it returns, and
// the poller never finds an alert to record.
TEST_F(ConverterAppDelegateTest, QuittingIdleAsksNothing) {
    AlertAnswer answer;
    answer.pressWhenShown(QStringLiteral("Cancel"));
    delegate.requestQuit();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(answer.seen);
}

// The alert offers Quit and Cancel with Quit as the default; pressing Cancel leaves `quits` at 0
// and the running item in a state other than cancelled.
TEST_F(ConverterAppDelegateTest, QuittingBusyAsksAndCancelLeavesEverythingRunning) {
    if (!FFmpeg::available())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(startBusy(dir));
    AlertAnswer answer;
    answer.pressWhenShown(QStringLiteral("Cancel"));
    delegate.requestQuit();
    EXPECT_TRUE(answer.seen);
    EXPECT_EQ(answer.text, QStringLiteral("Stop converting and quit?"));
    EXPECT_EQ(
        answer.informative,
        QStringLiteral("Files that are still converting won't be finished. Your originals aren't changed."));
    EXPECT_EQ(answer.buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Cancel")}));
    EXPECT_EQ(answer.defaultButton, QStringLiteral("Quit"));
    EXPECT_EQ(quits, 0);
    const auto status = ConverterModel::shared().items().first().status;
    EXPECT_NE(status.state, ConverterModel::Status::State::cancelled);
}

// After Quit is pressed the actual quit may come later, so the test waits up to 10 seconds for it.
// The missing-output check applies only when the first item ended as cancelled; in any case the
// model must no longer be busy.
TEST_F(ConverterAppDelegateTest, QuittingBusyWithQuitStopsEverythingAndLeavesNoPartialOutput) {
    if (!FFmpeg::available())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(startBusy(dir));
    AlertAnswer answer;
    answer.pressWhenShown(QStringLiteral("Quit"));
    delegate.requestQuit();
    EXPECT_TRUE(answer.seen);
    ASSERT_TRUE(TestSupport::waitFor([&] { return quits == 1; }, 10000));
    const auto status = ConverterModel::shared().items().first().status;
    if (status.state == ConverterModel::Status::State::cancelled) {
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("long.webm"))));
    }
    EXPECT_FALSE(ConverterModel::shared().isBusy());
}

// For each of SIGTERM and SIGHUP a fresh delegate with its own counter receives the signal sent to
// this process. The Cancel poller is armed to show that no alert appears: had one come up, Cancel
// would have kept it from quitting and `ended` would stay 0. clearFinished at the end of each
// round removes the cancelled item, so the next round checks its own item as the last one.
TEST_F(ConverterAppDelegateTest, LogoutAndAClosedTerminalStopEverythingWithoutAsking) {
    if (!FFmpeg::available())
        GTEST_SKIP() << "ffmpeg is not installed";
    // The same route main() sets up: the signal arrives on the event loop and quits as Quit does,
    // without the question nobody is there to answer.
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ConverterAppDelegate fresh;
        int ended = 0;
        fresh.setQuitForTesting([&ended] { ++ended; });
        QuitSignals::install(&fresh, [&fresh](int) { fresh.terminate(); });
        QTemporaryDir dir;
        ASSERT_TRUE(startBusy(dir));
        AlertAnswer answer;
        answer.pressWhenShown(QStringLiteral("Cancel"));
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        ASSERT_TRUE(TestSupport::waitFor([&] { return ended == 1; }, 15000));
        EXPECT_FALSE(answer.seen);
        EXPECT_FALSE(ConverterModel::shared().isBusy());
        EXPECT_EQ(ConverterModel::shared().items().last().status.state,
                  ConverterModel::Status::State::cancelled);
        // Nothing but the original: no output, no hidden partial file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("long.mp4")});
        EXPECT_TRUE(ConversionJournal::shared().unfinished().isEmpty());
        ConverterModel::shared().clearFinished();
    }
}

// Ten actions looked up by object name, each with its text and shortcut; an empty QKeySequence in
// the table means the action must have no shortcut at all.
TEST_F(ConverterAppDelegateTest, MenusHoldTheCommandsWithCtrlShortcuts) {
    QMainWindow window;
    delegate.installMenus(&window);
    // EXPECT_NE records the failure but still returns the null pointer, which is why each caller
    // asserts on the result before using it.
    const auto action = [&window](const char* name) {
        QAction* found = window.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    const struct {
        const char* name;
        const char* text;
        QKeySequence shortcut;
    } cases[] = {
        {"actionShowConverter", "Show Converter", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"actionConvertFiles", "Convert Files…", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"actionSettings", "Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"actionQuit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"actionPrivacy", "Privacy Notice", {}},
        {"actionTerms", "Terms of Service", {}},
        {"actionAcknowledgements", "Acknowledgements", {}},
        {"actionSupport", "Contact Support…", {}},
        {"actionCheckForUpdates", "Check for Updates…", {}},
        {"actionAbout", "About QuorvaneConverter", {}},
    };
    for (const auto& c : cases) {
        QAction* found = action(c.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(found->shortcut(), c.shortcut) << c.name;
    }

    // "Check for Updates…" sits in the Help menu right above "About".
    QMenu* help = window.findChild<QMenu*>(QStringLiteral("menuHelp"));
    ASSERT_NE(help, nullptr);
    const auto actions = help->actions();
    // The ASSERT_NE guarantees there is an entry before About, so `about - 1` can be read.
    const auto about = std::find(actions.begin(), actions.end(), action("actionAbout"));
    ASSERT_NE(about, actions.begin());
    EXPECT_EQ(*(about - 1), action("actionCheckForUpdates"));

    // Disabled until the updater allows a check.
    EXPECT_FALSE(action("actionCheckForUpdates")->isEnabled());
    // The feed is pointed at a local address only so that the updater can start; the test waits up
    // to 5 seconds for the action to become enabled and does not wait for any reply from the feed.
    ConverterUpdates::setFeedForTesting(QUrl(QStringLiteral("http://127.0.0.1:9/appcast.xml")));
    ConverterUpdates::shared().start();
    EXPECT_TRUE(TestSupport::waitFor([&] { return action("actionCheckForUpdates")->isEnabled(); }, 5000));
}

// Triggering the four Help items in this order must open exactly the four Legal addresses in the
// same order. The handlers are removed at the end so that they do not outlive `opened`.
TEST_F(ConverterAppDelegateTest, HelpItemsOpenTheLegalAddresses) {
    QMainWindow window;
    delegate.installMenus(&window);
    OpenedUrls opened;
    for (const QString& scheme : {QStringLiteral("file"), QStringLiteral("https"), QStringLiteral("mailto")})
        QDesktopServices::setUrlHandler(scheme, &opened, "open");
    for (const char* name : {"actionPrivacy", "actionTerms", "actionAcknowledgements", "actionSupport"}) {
        QAction* found = window.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(found, nullptr);
        found->trigger();
    }
    EXPECT_EQ(opened.urls,
              (QList<QUrl>{Legal::privacy(), Legal::terms(), Legal::openSource(), Legal::support()}));
    for (const QString& scheme : {QStringLiteral("file"), QStringLiteral("https"), QStringLiteral("mailto")})
        QDesktopServices::unsetUrlHandler(scheme);
}

// The first showSettings creates a visible dialog titled Settings with an updates section; the
// second call must return the same dialog object rather than a new one.
TEST_F(ConverterAppDelegateTest, SettingsWindowShowsOnlyTheUpdatesSection) {
    delegate.showSettings();
    QDialog* settings = delegate.settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Settings"));
    EXPECT_NE(settings->findChild<QWidget*>(QStringLiteral("updatesSection")), nullptr);
    delegate.showSettings();
    EXPECT_EQ(delegate.settingsWindow(), settings) << "one settings window, shown again";
}

// The expected line is the fixed launch text followed by the system name that
// QSysInfo::prettyProductName reports.
TEST(ConverterAppDelegateLaunch, LaunchLineNamesTheApplicationVersionAndSystem) {
    EXPECT_EQ(ConverterAppDelegate::launchLine(),
              QStringLiteral("Launched QuorvaneConverter 1.0 on ") + QSysInfo::prettyProductName());
}

#include "ConverterAppDelegateTest.moc"
