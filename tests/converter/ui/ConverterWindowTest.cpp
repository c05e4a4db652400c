/*
 * Tests the converter window as a single shared instance: show creates it the first time, adds
 * only local files to the shared model, and reuses the same window after it is closed. Closing
 * clears finished items and saves the window frame to user settings. The file chooser path adds
 * the chosen files and folders. Every test uses the shared model and the static current(), so each
 * one deletes the window at the end, and the next test starts with none.
 */
#include "converter/ui/ConverterWindow.h"
#include "common/UserDefaults.h"
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterView.h"
#include "converter/ui/FileChooser.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes an 8×8 PNG under dir and returns its path. Some callers pass a path in a subfolder that
// does not exist yet.
QString picture(const QTemporaryDir& dir, const QString& name) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return TestSupport::writeFile(dir.filePath(name), bytes);
}

} // namespace

TEST(ConverterWindow, FirstShowMakesTheWindow) {
    EXPECT_EQ(ConverterWindow::current(), nullptr);
    ConverterWindow::show(QList<QUrl>{});
    ConverterWindow* window = ConverterWindow::current();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Converter"));
    EXPECT_EQ(window->minimumSize(), QSize(600, 420));
    // 800 × 720, never larger than the screen it opens on (offscreen: 800 × 600).
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The window's size is 800×720, capped by the available screen area. On the offscreen
    // platform's 800×600 screen this gives 800×600.
    EXPECT_EQ(window->size(), QSize(800, 720).boundedTo(available));
    EXPECT_EQ(&window->view()->model(), &ConverterModel::shared());
    EXPECT_TRUE(ConverterModel::shared().items().isEmpty());
    // Later tests expect current() to be null, so the window is deleted here.
    delete window;
}

// The https URL is ignored. The two local files keep their order, so a.png comes before c.png.
TEST(ConverterWindow, ShowAddsOnlyLocalFiles) {
    QTemporaryDir dir;
    ConverterWindow::show({QUrl::fromLocalFile(picture(dir, QStringLiteral("a.png"))),
                           QUrl(QStringLiteral("https://quorvane.example/b.png")),
                           QUrl::fromLocalFile(picture(dir, QStringLiteral("c.png")))});
    const auto& items = ConverterModel::shared().items();
    // The adding work runs in the background, so the test waits for it to finish before counting
    // items.
    TestSupport::waitFor([&] { return ConverterModel::shared().adding() == 0; });
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(QFileInfo(items[0].url).fileName(), QStringLiteral("a.png"));
    EXPECT_EQ(QFileInfo(items[1].url).fileName(), QStringLiteral("c.png"));
    delete ConverterWindow::current();
}

TEST(ConverterWindow, ClosingClearsFinishedItemsAndShowingAgainReusesTheWindow) {
    QTemporaryDir dir;
    ConverterModel& model = ConverterModel::shared();
    ConverterWindow::show({QUrl::fromLocalFile(picture(dir, QStringLiteral("a.png"))),
                           QUrl::fromLocalFile(picture(dir, QStringLiteral("b.png")))});
    ConverterWindow* window = ConverterWindow::current();
    TestSupport::waitFor([&] { return model.adding() == 0; });
    ASSERT_EQ(model.items().size(), 2);
    // Cancelling a.png makes it finished. Closing then clears it, while b.png, still waiting,
    // stays.
    model.cancel(model.items().first().id);
    window->move(40, 30);
    window->resize(700, 600);
    const QRect frame = window->geometry();

    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(model.items().size(), 1) << "the stopped item is cleared, the waiting one stays";
    EXPECT_EQ(QFileInfo(model.items().first().url).fileName(), QStringLiteral("b.png"));
    // Closing saves the frame under a fixed settings key, and the next show restores its size.
    EXPECT_FALSE(UserDefaults::media().data(QStringLiteral("fx.windowFrame.HalcyrinConverter")).isEmpty());

    ConverterWindow::show(QList<QUrl>{});
    EXPECT_EQ(ConverterWindow::current(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry().size(), frame.size());
    delete window;
}

// The installer runs once, when the window is created, even though show is called twice. Resetting
// it to an empty function keeps later windows free of the test menu.
TEST(ConverterWindow, MenuInstallerRunsOnceForTheNewWindow) {
    int installs = 0;
    ConverterWindow::setMenuInstaller([&installs](QMainWindow* window) {
        ++installs;
        window->menuBar()->addMenu(QStringLiteral("&File"));
    });
    ConverterWindow::show(QList<QUrl>{});
    ConverterWindow::show(QList<QUrl>{});
    EXPECT_EQ(installs, 1);
    delete ConverterWindow::current();
    ConverterWindow::setMenuInstaller({});
}

// The chooser opens as its own top-level widget. The test looks for a visible one for up to 5 s
// and then checks its labels and combo boxes for file wording.
TEST(ConverterWindow, ChooseAndShowOpensThePanelWithItsMessage) {
    ConverterWindow::chooseAndShow();
    FileChooser* chooser = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if ((chooser = qobject_cast<FileChooser*>(widget)) && chooser->isVisible())
                    return true;
            return false;
        },
        5000));
    auto* message = chooser->findChild<QLabel*>(QStringLiteral("chooserMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(
        message->text(),
        QStringLiteral("Choose files or folders to convert. Videos, music, pictures, PDFs and documents."));
    // Files are picked here: the panel does not speak of directories only.
    QStringList texts;
    for (QLabel* label : chooser->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    for (QComboBox* box : chooser->findChildren<QComboBox*>())
        if (box->isVisible())
            texts << box->currentText();
    EXPECT_FALSE(texts.contains(QStringLiteral("Directory:"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Directories"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Name:"))) << texts.join(QLatin1Char('|')).toStdString();
    // Cancelling adds nothing and shows nothing.
    chooser->reject();
    EXPECT_TRUE(ConverterModel::shared().items().isEmpty());
    EXPECT_EQ(ConverterWindow::current(), nullptr);
}

// The chosen signal is emitted by hand with one file and one folder. Walking the folder adds
// sub/two.png, giving 2 items in the window created for them.
TEST(ConverterWindow, ChosenFilesAndFoldersGoToTheWindow) {
    QTemporaryDir dir;
    picture(dir, QStringLiteral("one.png"));
    picture(dir, QStringLiteral("sub/two.png"));
    ConverterWindow::chooseAndShow();
    FileChooser* chooser = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if ((chooser = qobject_cast<FileChooser*>(widget)) && chooser->isVisible())
                    return true;
            return false;
        },
        5000));
    chooser->setDirectory(dir.path());
    Q_EMIT chooser->chosen({dir.filePath(QStringLiteral("one.png")), dir.filePath(QStringLiteral("sub"))});
    chooser->reject();
    ASSERT_NE(ConverterWindow::current(), nullptr);
    TestSupport::waitFor([] { return ConverterModel::shared().adding() == 0; });
    EXPECT_EQ(ConverterModel::shared().items().size(), 2);
    delete ConverterWindow::current();
}
