/*
 * Checks ConverterListView as a shown, active window over a real ConverterModel. Files go in
 * through the model, the view's list model is read only after a flush, and keys and mouse events
 * are sent to the view or its viewport. The tests check four things: rows and changes from the
 * model reach the list model in one batch per event-loop turn; keyboard selection with Delete
 * removes only waiting rows; arrow keys move a ring across each row's buttons; and a click counts
 * only where it started. A last test checks that Shift+F10 opens the row menu.
 */
#include "converter/ui/ConverterListView.h"
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterListDelegate.h"
#include "converter/ui/ConverterListModel.h"
#include "support/ConverterTestSupport.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using ConverterRow::Button;
using State = ConverterModel::Status::State;

namespace {

// Encodes a 12×12 filled image as PNG in memory, so every file the tests write is a real,
// decodable picture.
QByteArray pngBytes() {
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Members are destroyed in reverse order of declaration, so the view built over model goes first,
// then model, and dir with the files on disk goes last.
class ConverterListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        view = std::make_unique<ConverterListView>(model);
        view->resize(700, 500);
        view->show();
        // Key clicks only reach a widget in the active window, so the fixture waits for
        // activation; a failed ASSERT here ends the test before its body runs.
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    // Writes count pictures named prefix0.png, prefix1.png, … into the temporary dir and returns
    // their paths in that order.
    QStringList pictures(const QString& prefix, int count) {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << TestSupport::writeFile(
                dir.filePath(prefix + QString::number(i) + QStringLiteral(".png")), pngBytes());
        return paths;
    }
    // File names of the model's items in model order, compared against expected lists after adds
    // and deletes.
    QStringList names() {
        QStringList out;
        for (const auto& item : model.items())
            out << QFileInfo(item.url).fileName();
        return out;
    }
    QModelIndex row(int at) {
        // The list model holds changes until a turn ends; flushing first makes the index match the
        // model now. Several tests call row(0) alone just for this.
        view->listModel()->flush();
        return view->listModel()->index(at);
    }

    QTemporaryDir dir;
    ConverterModel model;
    std::unique_ptr<ConverterListView> view;
};

} // namespace

TEST_F(ConverterListViewTest, AFolderGoesInByTheTurnAndChangesAreToldOnce) {
    const QString folder = dir.filePath(QStringLiteral("many"));
    for (int i = 0; i < 45; ++i)
        TestSupport::writeFile(folder + QStringLiteral("/p") + QString::number(i) + QStringLiteral(".png"),
                               pngBytes());
    ConverterListModel* list = view->listModel();
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
    // Adding a folder brings in all 45 pictures inside it, and the list model receives them in
    // batches.
    ConverterTestSupport::addAndWait(model, {folder});
    // Delivers any batch still queued, so rowCount sees every file.
    QCoreApplication::processEvents();
    ASSERT_EQ(list->rowCount(), 45);
    // Whole turns' worth of rows at a time, never a row per file.
    EXPECT_GE(inserted.size(), 1);
    EXPECT_LT(inserted.size(), 45);
    int total = 0;
    for (const QList<QVariant>& call : inserted)
        total += call.at(2).toInt() - call.at(1).toInt() + 1;
    EXPECT_EQ(total, 45);

    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    // Three rows change in one turn: one notice from the first to the last.
    for (int at : {30, 7, 12})
        model.cancel(model.items().at(at).id);
    EXPECT_EQ(changed.size(), 0) << "told at the end of the turn";
    QCoreApplication::processEvents();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 7);
    EXPECT_EQ(changed.first().at(1).value<QModelIndex>().row(), 30);
    EXPECT_EQ(list->index(12).data(ConverterListModel::StatusTextRole).toString(), QStringLiteral("Stopped"));

    // A new format choice changes every waiting row's size line: once more, over them all.
    changed.clear();
    // Format and quality changed in the same turn still give one notice, spanning every row from 0
    // to 44.
    model.setChoice(QStringLiteral("heic"), ConvertKind::image);
    model.setQuality(ConvertQuality::best);
    QCoreApplication::processEvents();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed.first().at(1).value<QModelIndex>().row(), 44);
    EXPECT_TRUE(
        list->index(0).data(ConverterListModel::StatusTextRole).toString().endsWith(QStringLiteral("HEIC")))
        << list->index(0).data(ConverterListModel::StatusTextRole).toString().toStdString();
}

TEST_F(ConverterListViewTest, KeysSelectRangesAndDeleteRemovesOnlyWaitingRows) {
    model.setChoice(QStringLiteral("jpeg"), ConvertKind::image);
    ConverterTestSupport::addAndWait(model, pictures(QStringLiteral("done"), 2));
    // Converts the two "done" pictures to JPEG and waits up to 30 s for both to finish before the
    // waiting ones are added.
    model.convertAll();
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return model.items().at(0).status.finished() && model.items().at(1).status.finished(); },
        30000));
    ConverterTestSupport::addAndWait(model, pictures(QStringLiteral("wait"), 3));
    // Item 4 is wait2.png; stopping it leaves two truly waiting rows (wait0, wait1) among five.
    model.cancel(model.items().at(4).id);
    ASSERT_EQ(names(), (QStringList{QStringLiteral("done0.png"), QStringLiteral("done1.png"),
                                    QStringLiteral("wait0.png"), QStringLiteral("wait1.png"),
                                    QStringLiteral("wait2.png")}));
    ASSERT_EQ(model.items().at(0).status.state, State::done);

    view->setFocus(Qt::TabFocusReason);
    // Called only to flush the list model before keys move through it.
    row(0);
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(view->currentIndex().row(), 0);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), 1);
    // From row 1, two Shift+Down select rows 1–3 and Shift+End stretches to row 4: done1, wait0,
    // wait1 and the stopped wait2.
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), 3);
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), 4);

    // Done, stopped: they stay. Only the two that still wait go.
    QTest::keyClick(view.get(), Qt::Key_Delete);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("done0.png"), QStringLiteral("done1.png"),
                                    QStringLiteral("wait2.png")}));
    EXPECT_EQ(view->listModel()->rowCount(), 3);
    // The keys stay in the list, on the row after the removed ones.
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(QApplication::focusWidget(), view.get());

    // Nothing waits any more: Delete does nothing.
    QTest::keyClick(view.get(), Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Delete);
    EXPECT_EQ(model.items().size(), 3);
}

TEST_F(ConverterListViewTest, ArrowsReachTheRowButtonsAndSpaceOrReturnPressesThem) {
    ConverterTestSupport::addAndWait(model, pictures(QStringLiteral("k"), 2));
    // Row 1 is stopped, so it offers Convert Again and Remove, the two buttons the arrow steps
    // walk through.
    model.cancel(model.items().at(1).id);
    view->setFocus(Qt::TabFocusReason);
    row(0);
    QTest::keyClick(view.get(), Qt::Key_Home);
    // The row itself first; Return there is not the row's (the window's Convert takes it).
    EXPECT_EQ(view->keyButton(), std::nullopt);
    // With the ring on the row itself, the view leaves the Return shortcut override unaccepted.
    QKeyEvent returnKey(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &returnKey);
    EXPECT_FALSE(returnKey.isAccepted());

    QTest::keyClick(view.get(), Qt::Key_Down);
    // Each step is a key, the button the ring should then be on, and the description a screen
    // reader gets. Right at the last button stays there, and Left past the first returns to the
    // row with an empty description.
    const struct {
        Qt::Key key;
        std::optional<Button> on;
        const char* spoken;
    } steps[] = {{Qt::Key_Right, Button::again, "Convert k1.png Again"},
                 {Qt::Key_Right, Button::remove, "Remove k1.png from the list"},
                 {Qt::Key_Right, Button::remove, "Remove k1.png from the list"},
                 {Qt::Key_Left, Button::again, "Convert k1.png Again"},
                 {Qt::Key_Left, std::nullopt, ""},
                 {Qt::Key_Right, Button::again, "Convert k1.png Again"}};
    for (const auto& step : steps) {
        QTest::keyClick(view.get(), step.key);
        EXPECT_EQ(view->keyButton(), step.on) << step.spoken;
        EXPECT_EQ(view->accessibleDescription(), QString::fromUtf8(step.spoken));
    }
    // The ring ends on Convert Again, so now the view does claim Return.
    QKeyEvent claimed(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &claimed);
    EXPECT_TRUE(claimed.isAccepted()) << "Return presses the ringed button";

    // Space presses Convert Again; the row becomes waiting, offers only Remove, and the ring
    // resets to the row.
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_TRUE(model.items().at(1).status.isWaiting());
    // The row offers other buttons now: the ring is back on the row.
    EXPECT_EQ(view->keyButton(), std::nullopt);
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->keyButton(), Button::remove);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(names(), QStringList{QStringLiteral("k0.png")});
}

TEST_F(ConverterListViewTest, ThePointerLightsButtonsAndAClickCountsOnlyWhereItStarted) {
    ConverterTestSupport::addAndWait(model, pictures(QStringLiteral("m"), 2));
    // Geometry of row 0's Remove button as the delegate lays it out; the hover, press and release
    // below all aim at its center.
    const QRect remove = view->buttonRect(row(0), Button::remove);
    ASSERT_FALSE(remove.isEmpty());
    QTest::mouseMove(view->viewport(), remove.center());
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return view->viewport()->cursor().shape() == Qt::PointingHandCursor; }));
    // A point 60 px right and 10 px down from the row's top-left lies off every button, so the
    // cursor leaves the pointing hand.
    QTest::mouseMove(view->viewport(), view->visualRect(row(0)).topLeft() + QPoint(60, 10));
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return view->viewport()->cursor().shape() != Qt::PointingHandCursor; }));

    // Pressed on the button, let go off it: nothing happens, as with a real button.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, remove.center());
    // Moves 200 px left of the button before release, so press and release land in different
    // places and the press is dropped.
    QTest::mouseMove(view->viewport(), remove.center() - QPoint(200, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, remove.center() - QPoint(200, 0));
    EXPECT_EQ(model.items().size(), 2);
    // A click on the row's text selects it and removes nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(row(1)).topLeft() + QPoint(80, 12));
    EXPECT_EQ(model.items().size(), 2);
    EXPECT_TRUE(view->selectionModel()->isSelected(row(1)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->buttonRect(row(1), Button::remove).center());
    EXPECT_EQ(names(), QStringList{QStringLiteral("m0.png")});
}

TEST_F(ConverterListViewTest, TheMenuKeyOffersTheRowsActions) {
    ConverterTestSupport::addAndWait(model, pictures(QStringLiteral("c"), 1));
    // A stopped row offers two actions, and the menu is expected to list them in button order.
    model.cancel(model.items().first().id);
    view->setFocus(Qt::TabFocusReason);
    row(0);
    QTest::keyClick(view.get(), Qt::Key_Home);
    // Shift+F10 opens the menu for the current row; the view owns it as a child named rowMenu.
    QTest::keyClick(view.get(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = view->findChild<QMenu*>(QStringLiteral("rowMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(TestSupport::waitFor([&] { return menu->isVisible(); }));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Convert Again"), QStringLiteral("Remove from the list")}));
    // Triggering Convert Again puts the stopped row back to waiting; the menu is closed by hand
    // since trigger() does not hide it.
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_TRUE(model.items().first().status.isWaiting());
}
