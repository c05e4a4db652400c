/*
 * Drives the converter's main view with real Qt events against a live model, then checks what the
 * user would see and be able to do. Each test gets a fresh model, a temporary folder and an
 * 800×720 view that is already shown. Helpers write real PNG files or unreadable files into that
 * folder and deliver them as a drag-enter followed by a drop, then wait for the model's added
 * signal. Tests look up widgets by object name and compare their text, visibility, focus order and
 * accessibility with the model's state. Some tests run a conversion to the end by polling. Tests
 * that send keys first make the view the active window.
 */
#include "converter/ui/ConverterView.h"
#include "converter/ffmpeg/FFmpeg.h"
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterFileList.h"
#include "converter/ui/ConverterListModel.h"
#include "converter/ui/ConverterListView.h"
#include "converter/ui/ConverterOptionsPanel.h"
#include "converter/ui/DropArea.h"
#include "converter/ui/ElidedLabel.h"
#include "converter/ui/FormatButton.h"
#include "converter/ui/FormatSizeGrid.h"
#include "support/AccessibilityAudit.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Encodes a solid-colour image of the given size, 8×6 by default, as PNG in memory, so files
// written from these bytes are real pictures that the model accepts.
QByteArray pngBytes(int width = 8, int height = 6) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The members are declared in the order dir, model, view and are destroyed in reverse. The view,
// which is built on the model, therefore goes first, and the temporary folder goes last.
class ConverterViewTest : public ::testing::Test {
protected:
    // The view is shown so that isVisible checks on its children mean something. A failed
    // temporary folder stops the test before anything is written into it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        view = std::make_unique<ConverterView>(model);
        view->resize(800, 720);
        view->show();
    }

    // Writes a real PNG under the temporary folder and returns the path that writeFile gives back.
    QString picture(const QString& name) { return TestSupport::writeFile(dir.filePath(name), pngBytes()); }
    // Writes bytes that match no format, so the model skips the file and does not list it.
    QString junk(const QString& name) {
        return TestSupport::writeFile(dir.filePath(name), "not a format at all\x01\x02");
    }

    // Sends the same MIME data a file manager drag carries: a drag-enter, then a drop at the
    // view's centre. The enter must be accepted, or the view would never get the drop. The helper
    // expects added after every drop, even when every file in it is skipped.
    void drop(const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        // The drop event takes a QPointF, while the enter event above takes the point rounded to a
        // QPoint.
        QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // The folders are walked in the background: wait for the files to be in the list.
        QSignalSpy added(&model, &ConverterModel::added);
        // The spy is created before the drop is sent, so an added signal emitted during sendEvent
        // itself is still counted.
        QCoreApplication::sendEvent(view.get(), &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_TRUE(added.wait(10000));
        // Runs the view updates queued by added before the test reads any widgets.
        QCoreApplication::processEvents();
        // The MIME data is on the heap and is used by both events, so it is deleted only after the
        // last one.
        delete data;
    }

    // Looks up a child by object name. When none is found it records a failure carrying that name
    // and returns null.
    template <typename T> T* find(const QString& name) {
        T* widget = view->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // Tells the pages apart by object name: "dropArea" while the list is empty, "fileList" once it
    // has items.
    QWidget* currentPage() { return view->findChild<QStackedWidget*>()->currentWidget(); }

    QTemporaryDir dir;
    ConverterModel model;
    std::unique_ptr<ConverterView> view;
};

} // namespace

// The drop area stays until something convertible arrives, and it comes back when the last item is
// removed.
TEST_F(ConverterViewTest, EmptyListShowsDropAreaAndFirstDropShowsList) {
    EXPECT_EQ(currentPage()->objectName(), QStringLiteral("dropArea"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("dropTitle"))->text(),
              QStringLiteral("Drop files here to convert them"));
    EXPECT_EQ(
        find<QLabel>(QStringLiteral("dropLine"))->text(),
        QStringLiteral("Videos, music, pictures, PDFs and documents. Your originals are never changed."));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("chooseFiles"))->text(), QStringLiteral("Choose Files…"));

    // Only unconvertible files: still the drop area.
    drop({junk(QStringLiteral("a.xyz"))});
    EXPECT_EQ(currentPage()->objectName(), QStringLiteral("dropArea"));

    drop({picture(QStringLiteral("first.png"))});
    EXPECT_EQ(currentPage()->objectName(), QStringLiteral("fileList"));
    // The size is asserted, not merely expected, because the next line reads items().first().
    ASSERT_EQ(model.items().size(), 1);

    // Removing the last item brings the drop area back.
    model.remove(model.items().first().id);
    EXPECT_EQ(currentPage()->objectName(), QStringLiteral("dropArea"));
}

// The folder walk is recursive: two.png sits in a subfolder and still counts, giving 2 items and
// the plural header.
TEST_F(ConverterViewTest, DroppedFolderAddsTheFilesInside) {
    TestSupport::writeFile(dir.filePath(QStringLiteral("folder/one.png")), pngBytes());
    TestSupport::writeFile(dir.filePath(QStringLiteral("folder/sub/two.png")), pngBytes());
    drop({dir.filePath(QStringLiteral("folder"))});
    EXPECT_EQ(model.items().size(), 2);
    EXPECT_EQ(find<QLabel>(QStringLiteral("fileCount"))->text(), QStringLiteral("2 files"));
}

TEST_F(ConverterViewTest, HeaderCountsFiles) {
    drop({picture(QStringLiteral("a.png"))});
    EXPECT_EQ(find<QLabel>(QStringLiteral("fileCount"))->text(), QStringLiteral("1 file"));
    drop({picture(QStringLiteral("b.png"))});
    EXPECT_EQ(find<QLabel>(QStringLiteral("fileCount"))->text(), QStringLiteral("2 files"));
    // countText is a static helper, and zero takes the plural form.
    EXPECT_EQ(ConverterFileList::countText(0), QStringLiteral("0 files"));
}

// The note reflects only the latest drop. Three skipped files show "3 skipped", and a later drop
// that skips nothing hides the note again.
TEST_F(ConverterViewTest, SkippedNoteAppearsWithThreeAndGoesAway) {
    drop({picture(QStringLiteral("a.png"))});
    auto* note = find<ElidedLabel>(QStringLiteral("skippedNote"));
    EXPECT_TRUE(note->isHidden());

    drop({junk(QStringLiteral("1.xyz")), junk(QStringLiteral("2.xyz")), junk(QStringLiteral("3.xyz"))});
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->fullText(), QStringLiteral("· 3 skipped (not a format QuorvaneConverter converts)"));

    drop({picture(QStringLiteral("b.png"))});
    EXPECT_TRUE(note->isHidden());
}

// The folder holds one picture, one unknown-format file, a FIFO named like a video and a symlink
// whose relative target is itself, so following it loops. The note gives one segment per reason,
// in the order format, not a file, link.
TEST_F(ConverterViewTest, SkippedNoteSaysWhyForEachReason) {
    const QString folder = dir.filePath(QStringLiteral("mixed"));
    TestSupport::writeFile(folder + QStringLiteral("/a.png"), pngBytes());
    TestSupport::writeFile(folder + QStringLiteral("/b.xyz"), "not a format at all\x01\x02");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.mp4")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("loop.mp4", QFile::encodeName(folder + QStringLiteral("/loop.mp4")).constData()), 0);
    drop({folder});
    // Only a.png is added. The three other entries are counted as skipped, not listed.
    EXPECT_EQ(model.items().size(), 1);
    auto* note = find<ElidedLabel>(QStringLiteral("skippedNote"));
    const QString all =
        QStringLiteral("· 1 skipped (not a format QuorvaneConverter converts) · 1 skipped (not a "
                       "file: a pipe, device or socket) · 1 skipped (a link that loops or leads "
                       "nowhere)");
    EXPECT_EQ(note->fullText(), all);
    // Cut to fit beside the buttons, never past them; the whole note stays readable.
    EXPECT_LE(note->geometry().right(), find<QPushButton>(QStringLiteral("addFiles"))->geometry().left());
    // Even when the label is elided, the tooltip and the accessible name carry the full note.
    EXPECT_EQ(note->toolTip(), all);
    EXPECT_EQ(note->accessibleName(), all);
}

// The checkbox needs three things at once: PDF chosen for pictures, at least two pictures, and
// pictures still waiting or running.
TEST_F(ConverterViewTest, CombineToggleNeedsPicturesPdfAndTwoPictures) {
    auto* combine = find<QCheckBox>(QStringLiteral("combinePDF"));
    EXPECT_EQ(combine->text(), QStringLiteral("Combine the pictures into one PDF"));
    drop({picture(QStringLiteral("a.png"))});
    // The choice is made after the drop, so the checkbox has to react to a model change, not only
    // to new files.
    model.setChoice(QStringLiteral("pdf"), ConvertKind::image);
    EXPECT_TRUE(combine->isHidden()) << "one picture is not enough";

    drop({picture(QStringLiteral("b.png"))});
    EXPECT_TRUE(combine->isVisible());

    model.setChoice(QStringLiteral("png"), ConvertKind::image);
    EXPECT_TRUE(combine->isHidden()) << "only when PDF is the chosen picture format";

    model.setChoice(QStringLiteral("pdf"), ConvertKind::image);
    // A click on the checkbox writes straight through to the model.
    combine->click();
    EXPECT_TRUE(model.combinePDF());

    // No picture waiting or running: pictures are no longer among the kinds.
    for (const auto& item : model.items())
        model.cancel(item.id);
    EXPECT_TRUE(combine->isHidden());
}

// The label counts only waiting items, and the button is disabled at zero. Cancelling one of three
// brings it to "Convert 2".
TEST_F(ConverterViewTest, ConvertButtonCountsWaitingItems) {
    auto* convert = find<QPushButton>(QStringLiteral("convert"));
    EXPECT_EQ(convert->text(), QStringLiteral("Convert"));
    EXPECT_FALSE(convert->isEnabled());

    drop({picture(QStringLiteral("a.png")), picture(QStringLiteral("b.png")),
          picture(QStringLiteral("c.png"))});
    EXPECT_EQ(convert->text(), QStringLiteral("Convert 3"));
    EXPECT_TRUE(convert->isEnabled());

    model.cancel(model.items().first().id);
    EXPECT_EQ(convert->text(), QStringLiteral("Convert 2"));
}

// No output folder is set, so the JPEG is written next to a.png. The finished item shows Clear
// Finished, which empties the list.
TEST_F(ConverterViewTest, ReturnKeyConvertsAndPicturesFinish) {
    model.setChoice(QStringLiteral("jpeg"), ConvertKind::image);
    drop({picture(QStringLiteral("a.png"))});
    // Key clicks reach the focus widget only in the active window, so activation is awaited before
    // any key is sent.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Focus on no control that takes Return itself.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Return);
    // Return starts the conversion at once, so the item has stopped waiting before the next event
    // loop runs.
    EXPECT_FALSE(model.items().first().status.isWaiting());
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.items().first().status.finished(); }, 30000));
    EXPECT_EQ(model.items().first().status.state, ConverterModel::Status::State::done);
    // The output name uses the extension jpg, although the choice was set as "jpeg".
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("a.jpg"))));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("clearFinished"))->isVisible());
    find<QPushButton>(QStringLiteral("clearFinished"))->click();
    EXPECT_TRUE(model.items().isEmpty());
}

// Return should convert only from the Convert button. Pop-ups, closed combo boxes and format cards
// each use the key for their own purpose.
TEST_F(ConverterViewTest, ReturnConvertsOnlyFromConvertOrWhereNothingElseTakesIt) {
    model.setChoice(QStringLiteral("jpeg"), ConvertKind::image);
    model.setChoice(QStringLiteral("mp3"), ConvertKind::audio);
    const QString tone = MediaFixtures::sound(dir.path(), QStringLiteral("tone.wav"), 0.5);
    ASSERT_FALSE(tone.isEmpty());
    drop({picture(QStringLiteral("a.png")), tone});
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Stays true while every item is still waiting, meaning no conversion has started.
    const auto nothingStarted = [&] {
        return std::all_of(model.items().begin(), model.items().end(),
                           [](const ConverterModel::Item& item) { return item.status.isWaiting(); });
    };

    // Return in an open pop-up takes the choice there, and nothing more.
    for (const char* name : {"quality", "size", "formatPicker-image"}) {
        // Tags every failure in this pass with the combo box's name.
        SCOPED_TRACE(name);
        auto* box = find<QComboBox>(QString::fromLatin1(name));
        box->setFocus();
        const int before = box->currentIndex();
        box->showPopup();
        // The pop-up has to be the active pop-up before keys are sent to its view, or they would
        // go to the combo box instead.
        ASSERT_TRUE(TestSupport::waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        // Moves away from the current entry, up unless it is the first. For example, index 0 goes
        // down to 1, so the choice changes either way.
        QTest::keyClick(box->view(), before > 0 ? Qt::Key_Up : Qt::Key_Down);
        QTest::keyClick(box->view(), Qt::Key_Return);
        EXPECT_TRUE(TestSupport::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        // Shows that Return inside the pop-up committed the new entry.
        EXPECT_NE(box->currentIndex(), before);
        EXPECT_TRUE(nothingStarted());
        // Return on the closed box converts nothing either.
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(nothingStarted());
    }

    // Return on a card that is not chosen chooses it.
    auto* flac = find<QAbstractButton>(QStringLiteral("format-flac"));
    // Makes sure FLAC is not already chosen, so the change below is really caused by Return.
    ASSERT_NE(model.choice(ConvertKind::audio), QStringLiteral("flac"));
    flac->setFocus();
    // Return on a focused card that is not chosen selects it but does not convert.
    QTest::keyClick(flac, Qt::Key_Return);
    EXPECT_EQ(model.choice(ConvertKind::audio), QStringLiteral("flac"));
    EXPECT_TRUE(nothingStarted());

    // On Convert, Return converts.
    auto* convert = find<QPushButton>(QStringLiteral("convert"));
    convert->setFocus();
    QTest::keyClick(convert, Qt::Key_Return);
    EXPECT_FALSE(nothingStarted());
    // Cancels and waits for the model to go idle, so no conversion is still running when the
    // fixture is destroyed. The result of the wait is not checked.
    model.cancelAll();
    TestSupport::waitFor([&] { return !model.isBusy(); }, 30000);
}

// Without the FFmpeg tools the orange warning shows, yet pictures still convert.
TEST_F(ConverterViewTest, MissingFFmpegShowsTheOrangeWarningWhilePicturesStillConvert) {
    auto* warning = find<QWidget>(QStringLiteral("ffmpegMissing"));
    // Before any change, the warning's visibility matches whether the real tools are available.
    EXPECT_EQ(warning->isVisible(), !FFmpeg::available());

    // Points the tool lookup at a folder that is never created. refresh makes the view check
    // again.
    FFmpeg::setFolderForTesting(dir.filePath(QStringLiteral("no-tools")));
    view->refresh();
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("ffmpegMissingText"))->text(),
              QStringLiteral("Video and audio conversion is unavailable: FFmpeg is missing from this copy of "
                             "QuorvaneConverter."));

    model.setChoice(QStringLiteral("png"), ConvertKind::image);
    // The source is a JPEG converted to PNG, a picture path that does not need FFmpeg.
    TestSupport::writeFile(dir.filePath(QStringLiteral("photo.jpg")), [] {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::cyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }());
    drop({dir.filePath(QStringLiteral("photo.jpg"))});
    find<QPushButton>(QStringLiteral("convert"))->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.items().first().status.finished(); }, 30000));
    EXPECT_EQ(model.items().first().status.state, ConverterModel::Status::State::done);
    // The empty path restores the default lookup for the tests that follow.
    FFmpeg::setFolderForTesting(QString());
}

// Options run both ways: a model change updates the control, and using the control sets the model.
TEST_F(ConverterViewTest, OptionsFollowTheModelAndCallIt) {
    drop({picture(QStringLiteral("a.png"))});
    auto* quality = find<QComboBox>(QStringLiteral("quality"));
    auto* size = find<QComboBox>(QStringLiteral("size"));
    EXPECT_EQ(quality->currentText(), ConvertQuality(ConvertQuality::balanced).title());
    EXPECT_EQ(size->currentText(), QStringLiteral("Original"));
    EXPECT_EQ(size->toolTip(),
              QStringLiteral(
                  "Videos: the most lines tall. Pictures: the longest side. Never makes anything bigger."));

    QStringList labels;
    for (int i = 0; i < size->count(); ++i)
        labels.append(size->itemText(i));
    // The list has an entry with empty text at index 1, between Original and the sizes.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Original"), QString(), QStringLiteral("4K (2160)"),
                                   QStringLiteral("1080p / 1920 px"), QStringLiteral("720p / 1280 px"),
                                   QStringLiteral("480p / 640 px")}));

    size->setCurrentIndex(size->findText(QStringLiteral("720p / 1280 px")));
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to act like a
    // user's pick.
    Q_EMIT size->activated(size->currentIndex());
    // The "720p / 1280 px" entry sets the model's maximum size to 720.
    EXPECT_EQ(model.maxSize(), 720);
    model.setQuality(ConvertQuality::best);
    EXPECT_EQ(quality->currentText(), ConvertQuality(ConvertQuality::best).title());

    auto* folder = find<QLabel>(QStringLiteral("folderLabel"));
    auto* nextToOriginals = find<QPushButton>(QStringLiteral("nextToOriginals"));
    // With no folder set, the text says the files are saved next to the originals and the reset
    // button is hidden. Setting a folder shows the button, and clicking it empties the folder
    // again.
    EXPECT_TRUE(folder->toolTip() == QStringLiteral("Save next to the originals"));
    EXPECT_TRUE(nextToOriginals->isHidden());
    model.setFolder(dir.path());
    EXPECT_TRUE(nextToOriginals->isVisible());
    EXPECT_EQ(folder->toolTip(), ConverterOptionsPanel::folderText(dir.path()));
    nextToOriginals->click();
    EXPECT_TRUE(model.folder().isEmpty());
}

// Only a whole home-folder path component becomes "~". "/srv/media" stays as it is, and a path
// like home + "x/a" is not shortened.
TEST(ConverterOptionsPanelTexts, FolderAndConvertTexts) {
    const QString home = QDir::homePath();
    EXPECT_EQ(ConverterOptionsPanel::folderText(QString()), QStringLiteral("Save next to the originals"));
    EXPECT_EQ(ConverterOptionsPanel::folderText(home + QStringLiteral("/Movies/Out")),
              QStringLiteral("Save to ~/Movies/Out"));
    EXPECT_EQ(ConverterOptionsPanel::folderText(home), QStringLiteral("Save to ~"));
    EXPECT_EQ(ConverterOptionsPanel::folderText(QStringLiteral("/srv/media")),
              QStringLiteral("Save to /srv/media"));
    // A sibling whose name merely starts like the home folder is not shortened.
    EXPECT_EQ(ConverterOptionsPanel::folderText(home + QStringLiteral("x/a")),
              QStringLiteral("Save to ") + home + QStringLiteral("x/a"));
    EXPECT_EQ(ConverterOptionsPanel::convertText(0), QStringLiteral("Convert"));
    EXPECT_EQ(ConverterOptionsPanel::convertText(3), QStringLiteral("Convert 3"));
}

// The junk file is dropped too, so the controls that come with skipped files are checked as well.
// Every button and combo box must have the Tab focus bit in its policy.
TEST_F(ConverterViewTest, EveryControlTakesKeyboardFocus) {
    drop({picture(QStringLiteral("a.png")), junk(QStringLiteral("b.xyz"))});
    for (QWidget* widget : view->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)) {
            EXPECT_NE(widget->focusPolicy() & Qt::TabFocus, 0) << widget->objectName().toStdString();
        }
    }
}

// Checks that Tab goes through the controls in reading order and comes back to the start. The list
// is one stop, and inside it the arrow keys reach each row's buttons.
TEST_F(ConverterViewTest, TabFollowsTheWindowAsItReads) {
    model.setChoice(QStringLiteral("jpeg"), ConvertKind::image);
    model.setChoice(QStringLiteral("mp3"), ConvertKind::audio);
    const QString tone = MediaFixtures::sound(dir.path(), QStringLiteral("tone.wav"), 0.5);
    ASSERT_FALSE(tone.isEmpty());
    drop({picture(QStringLiteral("a.png")), tone});
    // The format grid is built after the drop, so the test waits for it before walking the focus.
    ASSERT_TRUE(TestSupport::waitFor([&] { return view->findChild<FormatSizeGrid*>() != nullptr; }));
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    // What the window shows, top to bottom and left to right. The cards are one group of radio
    // buttons: Tab stops at the chosen one, the arrows move among them. The rows are one stop,
    // the list: the arrows move among them and among a row's buttons.
    QStringList expected{QStringLiteral("addFiles"), QStringLiteral("fileView"),
                         QStringLiteral("format-mp3")};
    expected << QStringLiteral("formatPicker-image") << QStringLiteral("quality") << QStringLiteral("size")
             << QStringLiteral("changeFolder") << QStringLiteral("convert") << QStringLiteral("legalPrivacy")
             << QStringLiteral("legalTerms");

    find<QPushButton>(QStringLiteral("addFiles"))->setFocus(Qt::TabFocusReason);
    QStringList order;
    QStringList rowButtons;
    // Runs one more time than there are expected stops. The ten stops are recorded first, and the
    // eleventh reading, taken after ten Tabs, must be addFiles again.
    for (int i = 0; i < expected.size() + 1; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        order << focus->objectName();
        // In the list: each row's remove button, in order, by the arrows.
        if (auto* list = qobject_cast<ConverterListView*>(focus)) {
            for (int row = 0; row < list->listModel()->rowCount(); ++row) {
                QTest::keyClick(focus, row == 0 ? Qt::Key_Home : Qt::Key_Down);
                QTest::keyClick(focus, Qt::Key_Right);
                rowButtons << ConverterRow::objectName(
                                  list->keyButton().value_or(ConverterRow::Button::again)) +
                                  QLatin1Char(' ') +
                                  list->accessibleDescription().section(QLatin1Char(' '), 1, 1);
            }
        }
        // The last pass also presses Tab, so after the loop focus has moved on to fileView.
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(rowButtons,
              (QStringList{QStringLiteral("rowRemove a.png"), QStringLiteral("rowRemove tone.wav")}));
    // Round once, back to the start.
    EXPECT_EQ(order.mid(0, expected.size()), expected);
    EXPECT_EQ(order.last(), QStringLiteral("addFiles"));
    // Backwards the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("addFiles"));
}

// The format cards act as radio buttons: only the chosen card reads as checked. Up and Down move
// by a whole row and carry the choice with them, without starting a conversion.
TEST_F(ConverterViewTest, FormatCardsAreOneOfManyAndArrowsMoveByPlace) {
    model.setChoice(QStringLiteral("mp3"), ConvertKind::audio);
    const QString tone = MediaFixtures::sound(dir.path(), QStringLiteral("tone.wav"), 0.5);
    ASSERT_FALSE(tone.isEmpty());
    drop({tone});
    ASSERT_TRUE(TestSupport::waitFor([&] { return view->findChild<FormatSizeGrid*>() != nullptr; }));
    auto* grid = view->findChild<FormatSizeGrid*>();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // At least two columns and more cards than columns, so a card directly below the first one
    // exists.
    ASSERT_TRUE(TestSupport::waitFor([&] { return grid->columns() >= 2; }));
    const QList<FormatButton*>& cards = grid->buttons();
    ASSERT_GT(cards.size(), grid->columns());
    // The cards stand in their columns once the grid has been laid out at its width.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const QWidget* first = cards.first();
        const QWidget* under = cards.at(grid->columns());
        return under->x() == first->x() && under->y() > first->y();
    }));

    for (FormatButton* card : cards) {
        QAccessibleInterface* card11y = QAccessible::queryAccessibleInterface(card);
        ASSERT_TRUE(card11y);
        EXPECT_EQ(card11y->role(), QAccessible::RadioButton) << card->objectName().toStdString();
        EXPECT_EQ(card11y->state().checked, card->targetId() == QLatin1String("mp3"))
            << card->objectName().toStdString();
    }

    // Down goes to the card below, and the choice goes with it, as among radio buttons.
    FormatButton* chosen = nullptr;
    // Takes the last checked card. The loop above already showed that only mp3 is checked.
    for (FormatButton* card : cards)
        chosen = card->isChecked() ? card : chosen;
    ASSERT_TRUE(chosen);
    const int at = int(cards.indexOf(chosen));
    // Down moves by one row: with 3 columns, the card at index 1 goes to index 4. That card has to
    // exist.
    ASSERT_LT(at + grid->columns(), cards.size());
    chosen->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chosen, Qt::Key_Down);
    FormatButton* below = cards.at(at + grid->columns());
    EXPECT_EQ(QApplication::focusWidget(), below);
    EXPECT_EQ(model.choice(ConvertKind::audio), below->targetId());
    EXPECT_TRUE(below->isChecked());
    EXPECT_FALSE(chosen->isChecked());
    QTest::keyClick(below, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), chosen);
    EXPECT_EQ(model.choice(ConvertKind::audio), chosen->targetId());
    // Moving the choice changes only the choice: every item is still waiting.
    EXPECT_TRUE(std::all_of(model.items().begin(), model.items().end(),
                            [](const ConverterModel::Item& item) { return item.status.isWaiting(); }));
}

// A cancelled item can be queued again with its row's again button, and then it converts normally.
TEST_F(ConverterViewTest, AStoppedFileConvertsAgain) {
    model.setChoice(QStringLiteral("jpeg"), ConvertKind::image);
    drop({picture(QStringLiteral("a.png"))});
    auto* convert = find<QPushButton>(QStringLiteral("convert"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return convert->isEnabled(); }));
    model.cancel(model.items().first().id);
    QCoreApplication::processEvents();
    // With nothing waiting, Convert is disabled and the format cards are hidden.
    EXPECT_FALSE(convert->isEnabled());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("formatScroll"))->isVisible());

    auto* list = find<ConverterListView>(QStringLiteral("fileView"));
    // The list model is flushed before the row is measured, and the row is then clicked at the
    // again button's centre in viewport coordinates.
    list->listModel()->flush();
    const QRect again = list->buttonRect(list->listModel()->index(0), ConverterRow::Button::again);
    ASSERT_FALSE(again.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, again.center());
    ASSERT_TRUE(TestSupport::waitFor([&] { return convert->isEnabled(); }));
    // The item is waiting again: Convert counts 1 and the format cards come back.
    EXPECT_EQ(convert->text(), QStringLiteral("Convert 1"));
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return find<QWidget>(QStringLiteral("formatScroll"))->isVisible(); }));
    convert->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.items().first().status.finished(); }, 30000));
    EXPECT_EQ(model.items().first().status.state, ConverterModel::Status::State::done);
}

// Runs the accessibility audit on the empty window and again with pictures, audio, a skipped file
// and PDF chosen, so the combine checkbox is shown too. The frame owns content through
// setCentralWidget.
TEST_F(ConverterViewTest, EveryControlSaysWhatItIs) {
    QMainWindow frame;
    auto* content = new ConverterView(model);
    frame.setCentralWidget(content);
    frame.resize(800, 720);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(AccessibilityAudit::offenders(&frame), QStringList());

    model.setChoice(QStringLiteral("mp3"), ConvertKind::audio);
    const QString tone = MediaFixtures::sound(dir.path(), QStringLiteral("tone.wav"), 0.5);
    ASSERT_FALSE(tone.isEmpty());
    QSignalSpy added(&model, &ConverterModel::added);
    // Items are added straight to the model rather than dropped, so the test waits for added
    // itself.
    model.add({picture(QStringLiteral("a.png")), picture(QStringLiteral("b.png")), tone,
               junk(QStringLiteral("c.xyz"))});
    ASSERT_TRUE(added.wait(10000));
    ASSERT_TRUE(TestSupport::waitFor([&] { return content->findChild<FormatSizeGrid*>() != nullptr; }));
    model.setChoice(QStringLiteral("pdf"), ConvertKind::image);
    QCoreApplication::processEvents();
    EXPECT_EQ(AccessibilityAudit::offenders(&frame), QStringList());
}

// Uses the converter window's minimum size of 600×420. The chosen card must be wholly inside the
// format scroll area and no shorter than its size hint, and Convert must fit in the frame.
TEST_F(ConverterViewTest, AtTheSmallestSizeTheChosenCardIsWhole) {
    model.setChoice(QStringLiteral("mp3"), ConvertKind::audio);
    const QString tone = MediaFixtures::sound(dir.path(), QStringLiteral("tone.wav"), 0.5);
    ASSERT_FALSE(tone.isEmpty());
    drop({picture(QStringLiteral("a.png")), picture(QStringLiteral("b.png")), tone});
    ASSERT_TRUE(TestSupport::waitFor([&] { return view->findChild<FormatSizeGrid*>() != nullptr; }));
    // The converter window's smallest size.
    QMainWindow frame;
    frame.setMinimumSize(600, 420);
    // The fixture's view is moved into the frame. takeCentralWidget at the end hands it back, so
    // only the unique_ptr deletes it.
    view->setParent(nullptr);
    frame.setCentralWidget(view.get());
    frame.resize(600, 420);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto* chosen = view->findChild<FormatButton*>(QStringLiteral("format-mp3"));
    ASSERT_TRUE(chosen);
    // Waits up to 20 s for the card's sizeLine text to fill in, since that text can change the
    // card's height.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !chosen->sizeLine().isEmpty(); }, 20000));
    auto* scroll = find<QScrollArea>(QStringLiteral("formatScroll"));
    QCoreApplication::processEvents();
    const QRect shown = scroll->viewport()->rect();
    const QRect card(chosen->mapTo(scroll->viewport(), QPoint(0, 0)), chosen->size());
    EXPECT_TRUE(shown.contains(card)) << card.y() << "+" << card.height() << " in " << shown.height();
    EXPECT_GE(chosen->height(), chosen->sizeHint().height());
    // Convert stays whole below it.
    auto* convert = find<QPushButton>(QStringLiteral("convert"));
    EXPECT_TRUE(frame.rect().contains(QRect(convert->mapTo(&frame, QPoint(0, 0)), convert->size())));
    frame.takeCentralWidget();
}
