/*
 * Tests ConverterRow's plain rules directly: percent text, each state's buttons, status text, tone
 * and line count, button names, and layout arithmetic. It then drives a shown ConverterListView to
 * check each row state end to end: waiting, stopped, done, failed, running, and what screen
 * readers get. Fixture helpers read the list model's roles after a flush, click the centers of the
 * delegate's button rectangles, and walk the keyboard ring to read the spoken description. File
 * opening is redirected to an OpenedUrls object through QDesktopServices, so the tests can capture
 * it.
 */
#include "converter/ui/ConverterRow.h"
#include "converter/estimate/SizeText.h"
#include "converter/ffmpeg/FFmpeg.h"
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterListDelegate.h"
#include "converter/ui/ConverterListModel.h"
#include "converter/ui/ConverterListView.h"
#include "converter/ui/ConverterStyle.h"
#include "support/ConverterTestSupport.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

using ConverterRow::Button;
using State = ConverterModel::Status::State;

namespace {

// Receives what the row asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Each URL the desktop was asked to open, in request order.
    QList<QUrl> urls;
public Q_SLOTS:
    // The slot's name must match the "open" given to setUrlHandler, which calls it by name.
    void open(const QUrl& url) { urls.append(url); }
};

// A real 16×16 PNG in memory; the failed-row test also cuts its first bytes from here.
QByteArray pngBytes() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The rows as the window shows them: one view over the model, read through its roles and
// driven by clicks where the delegate draws the buttons.
class ConverterRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        view = std::make_unique<ConverterListView>(model);
        view->resize(700, 400);
        view->show();
        // Waits only for exposure; buttonRect and visualRect need real geometry, and helpers that
        // use keys set focus themselves.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QModelIndex row(int at) {
        view->listModel()->flush();
        return view->listModel()->index(at);
    }
    QString status(int at) { return row(at).data(ConverterListModel::StatusTextRole).toString(); }
    // The buttons a row offers, as object names such as "rowRemove", in the order the row shows
    // them.
    QStringList buttons(int at) { return row(at).data(ConverterListModel::ButtonsRole).toStringList(); }
    QString help(int at, Button button) {
        const QRect rect = view->buttonRect(row(at), button);
        // The tooltip the delegate gives at the button's center within the row's rectangle.
        return view->rowDelegate()->toolTipAt(view->visualRect(row(at)), row(at), rect.center());
    }
    // The name a screen reader gives the button once the keys are on it.
    QString spoken(int at, Button button) {
        view->setFocus();
        view->setCurrentIndex(row(at));
        const QStringList names = buttons(at);
        // The first Right leaves the row itself for button 0, so indexOf + 1 presses land on the
        // button. For {rowOpen, rowReveal}, Reveal takes two. An absent button gives indexOf −1,
        // no presses, and the row's own description.
        for (qsizetype i = 0; i <= names.indexOf(ConverterRow::objectName(button)); ++i)
            QTest::keyClick(view.get(), Qt::Key_Right);
        const QString name = view->accessibleDescription();
        // Left once per button always brings the ring back to the row, since Left on the row
        // itself stays put.
        for (qsizetype i = 0; i < names.size(); ++i)
            QTest::keyClick(view.get(), Qt::Key_Left);
        return name;
    }
    void click(int at, Button button) {
        const QRect rect = view->buttonRect(row(at), button);
        // An empty rect means the row does not offer the button; the ASSERT leaves only this
        // helper, and the test goes on.
        ASSERT_FALSE(rect.isEmpty()) << ConverterRow::objectName(button).toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    QTemporaryDir dir;
    ConverterModel model;
    std::unique_ptr<ConverterListView> view;
};

} // namespace

TEST(ConverterRowPercent, TruncatesTheFraction) {
    const struct {
        double fraction;
        const char* text;
    } cases[] = {{0.426, "42 %"}, {0.999, "99 %"}, {1.0, "100 %"},
                 {0.29, "29 %"},  {0.001, "0 %"},  {1.7, "100 %"}};
    for (const auto& c : cases)
        EXPECT_EQ(ConverterRow::percentText(c.fraction), QString::fromUtf8(c.text)) << c.fraction;
}

TEST(ConverterRowRules, ButtonsTextsAndTonesByStatus) {
    ConverterModel model;
    ConverterModel::Item item;
    item.url = QStringLiteral("/m/clip.mp4");
    const struct {
        ConverterModel::Status status;
        QList<Button> buttons;
        const char* text;
        ConverterRow::Tone tone;
        int lines;
    } cases[] = {
        {ConverterModel::Status::running(0), {Button::stop}, "Converting…", ConverterRow::Tone::secondary, 1},
        {ConverterModel::Status::running(0.426), {Button::stop}, "42 %", ConverterRow::Tone::secondary, 1},
        {ConverterModel::Status::done(QStringLiteral("/m/clip.webm")),
         {Button::open, Button::reveal},
         "Saved as clip.webm",
         ConverterRow::Tone::success,
         1},
        {ConverterModel::Status::failed(QStringLiteral("No picture found in this file.")),
         {Button::remove},
         "No picture found in this file.",
         ConverterRow::Tone::warning,
         3},
        {ConverterModel::Status::cancelled(),
         {Button::again, Button::remove},
         "Stopped",
         ConverterRow::Tone::secondary,
         1},
    };
    for (const auto& c : cases) {
        item.status = c.status;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConverterRow::buttons(c.status.state), c.buttons);
        EXPECT_EQ(ConverterRow::statusText(model, item), QString::fromUtf8(c.text));
        EXPECT_EQ(ConverterRow::tone(c.status.state), c.tone);
        EXPECT_EQ(ConverterRow::maxLines(c.status.state), c.lines);
    }
    // A waiting row's status is exactly the size line SizeText builds for the item.
    item.status = ConverterModel::Status::waiting();
    EXPECT_EQ(ConverterRow::buttons(State::waiting), QList<Button>{Button::remove});
    EXPECT_EQ(ConverterRow::statusText(model, item), SizeText::itemLine(model, item));

    // With a done status, Open and Show in Folder name the output clip.webm, while Stop, Remove
    // and Again name the source clip.mp4.
    item.status = ConverterModel::Status::done(QStringLiteral("/m/clip.webm"));
    const struct {
        Button button;
        const char* help;
        const char* spoken;
    } names[] = {{Button::stop, "Stop", "Stop clip.mp4"},
                 {Button::open, "Open", "Open clip.webm"},
                 {Button::reveal, "Show in Folder", "Show clip.webm in Folder"},
                 {Button::remove, "Remove from the list", "Remove clip.mp4 from the list"},
                 {Button::again, "Wait with the others for the next Convert", "Convert clip.mp4 Again"}};
    for (const auto& n : names) {
        EXPECT_EQ(ConverterRow::help(n.button), QString::fromUtf8(n.help));
        EXPECT_EQ(ConverterRow::accessibleName(n.button, item), QString::fromUtf8(n.spoken));
    }
}

TEST(ConverterRowRules, LayoutPlacesButtonsRightAndTextBetween) {
    const ConverterRow::Measures measures{17, 15, 30};
    // For measures {17, 15, 30} the tallest part is the text column, 17 + 3 + 15 = 35 (above the
    // 28 icon and the 30 button). With 12 of margins and a 6 gap the height is 53.
    const int height = ConverterRow::height(measures, 1);
    // Margins and the gap around the tallest of icon, text column and buttons.
    EXPECT_EQ(height, std::max({28, 17 + 3 + 15, 30}) + 2 * 6 + 6);
    // Three status lines stack 3 × 15 = 45 under the name: 17 + 3 + 45 + 18 = 83.
    EXPECT_EQ(ConverterRow::height(measures, 3), 17 + 3 + 45 + 12 + 6);

    const QRect item(0, 0, 700, height);
    const ConverterRow::Geometry g = ConverterRow::layout(item, measures, 1, {Button::open, Button::reveal},
                                                          {QSize(80, 30), QSize(26, 26)});
    // The panel leaves the item's last 4 px on the right and the 6 px gap at the bottom.
    EXPECT_EQ(g.panel, QRect(0, 0, 696, height - 6));
    EXPECT_EQ(g.icon.left(), 12);
    EXPECT_EQ(g.icon.size(), QSize(28, 28));
    // Reveal ends 12 px inside the panel's right edge, at x = 683; Open sits 10 px to its left.
    EXPECT_EQ(g.rectOf(Button::reveal).right(), 696 - 12 - 1);
    EXPECT_EQ(g.rectOf(Button::open).right(), g.rectOf(Button::reveal).left() - 10 - 1);
    EXPECT_TRUE(g.rectOf(Button::remove).isNull());
    // The name begins after the 12 margin, the 28 icon and a 10 gap, at x = 50, and ends 10 px
    // before the first button.
    EXPECT_EQ(g.name.left(), 12 + 28 + 10);
    EXPECT_EQ(g.name.right(), g.rectOf(Button::open).left() - 10 - 1);
    EXPECT_EQ(g.status.top(), g.name.bottom() + 1 + 3);
    EXPECT_EQ(g.buttonAt(g.rectOf(Button::open).center()), Button::open);
    EXPECT_EQ(g.buttonAt(g.name.center()), std::nullopt);
    // The bar stops at 280 and leaves room for its label.
    EXPECT_EQ(ConverterRow::barRect(QRect(50, 20, 600, 15), 15, 30).width(), 280);
    EXPECT_EQ(ConverterRow::barRect(QRect(50, 20, 200, 15), 15, 30).width(), 200 - 8 - 30);
}

TEST_F(ConverterRowTest, WaitingRowShowsNameSizeLineAndRemove) {
    const QString path = TestSupport::writeFile(
        dir.filePath(QStringLiteral("a rather long holiday picture name.png")), pngBytes());
    ConverterTestSupport::addAndWait(model, {path});
    EXPECT_EQ(row(0).data(Qt::DisplayRole).toString(),
              QStringLiteral("a rather long holiday picture name.png"));
    EXPECT_EQ(status(0), SizeText::itemLine(model, model.items().first()));
    // The size line shows source and estimated result joined by an arrow.
    EXPECT_TRUE(status(0).contains(QStringLiteral(" → ")));

    EXPECT_EQ(buttons(0), QStringList{QStringLiteral("rowRemove")});
    EXPECT_EQ(help(0, Button::remove), QStringLiteral("Remove from the list"));
    EXPECT_EQ(spoken(0, Button::remove),
              QStringLiteral("Remove a rather long holiday picture name.png from the list"));
    // Buttons a row does not offer have a null rectangle, so clicks there can never hit them.
    EXPECT_TRUE(view->buttonRect(row(0), Button::stop).isNull());
    EXPECT_TRUE(view->buttonRect(row(0), Button::open).isNull());
    click(0, Button::remove);
    EXPECT_TRUE(model.items().isEmpty());
}

TEST_F(ConverterRowTest, CancelledRowReadsStopped) {
    ConverterTestSupport::addAndWait(
        model, {TestSupport::writeFile(dir.filePath(QStringLiteral("a.png")), pngBytes())});
    model.cancel(model.items().first().id);
    EXPECT_EQ(status(0), QStringLiteral("Stopped"));
    EXPECT_TRUE(buttons(0).contains(QStringLiteral("rowRemove")));
    // A stopped row is not counted as pending.
    EXPECT_EQ(model.pending(), 0);

    // A stopped file is not lost: it waits again for the next Convert.
    ASSERT_TRUE(buttons(0).contains(QStringLiteral("rowAgain")));
    EXPECT_EQ(ConverterRow::title(Button::again), QStringLiteral("Convert Again"));
    EXPECT_EQ(spoken(0, Button::again), QStringLiteral("Convert a.png Again"));
    click(0, Button::again);
    EXPECT_TRUE(model.items().first().status.isWaiting());
    // Convert Again makes the row count as pending, and its kind is among the model's kinds again.
    EXPECT_EQ(model.pending(), 1);
    EXPECT_TRUE(model.kinds().contains(ConvertKind::image));
    EXPECT_FALSE(buttons(0).contains(QStringLiteral("rowAgain")));
    // Only a stopped row goes back: a waiting one stays as it is.
    model.requeue(model.items().first().id);
    EXPECT_TRUE(model.items().first().status.isWaiting());
}

TEST_F(ConverterRowTest, DoneRowOffersOpenAndShowInFolder) {
    OpenedUrls opened;
    // Every file URL opened from here on goes to opened instead of the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    model.setChoice(QStringLiteral("jpeg"), ConvertKind::image);
    ConverterTestSupport::addAndWait(
        model, {TestSupport::writeFile(dir.filePath(QStringLiteral("shot.png")), pngBytes())});
    model.convertAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.items().first().status.finished(); }, 30000));
    ASSERT_EQ(model.items().first().status.state, State::done);
    // The output keeps the base name and takes the JPEG suffix, so the row reads its new name.
    EXPECT_EQ(status(0), QStringLiteral("Saved as shot.jpg"));
    EXPECT_EQ(ConverterRow::tone(State::done), ConverterRow::Tone::success);
    EXPECT_EQ(buttons(0), (QStringList{QStringLiteral("rowOpen"), QStringLiteral("rowReveal")}));

    EXPECT_EQ(help(0, Button::reveal), QStringLiteral("Show in Folder"));
    EXPECT_EQ(spoken(0, Button::reveal), QStringLiteral("Show shot.jpg in Folder"));
    EXPECT_EQ(spoken(0, Button::open), QStringLiteral("Open shot.jpg"));
    click(0, Button::open);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first().toLocalFile(), dir.filePath(QStringLiteral("shot.jpg")));

    // No file manager answers on this bus (or there is none): the folder opens instead.
    click(0, Button::reveal);
    // Reveal reaches the handler later, hence the wait; the folder is compared by canonical path
    // because the temp path may contain links.
    ASSERT_TRUE(TestSupport::waitFor([&] { return opened.urls.size() == 2; }, 10000));
    EXPECT_EQ(QDir(opened.urls.last().toLocalFile()).canonicalPath(), QDir(dir.path()).canonicalPath());

    // Return on the finished row opens what it made.
    view->setFocus();
    view->setCurrentIndex(row(0));
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_EQ(opened.urls.size(), 3);
    EXPECT_EQ(opened.urls.last().toLocalFile(), dir.filePath(QStringLiteral("shot.jpg")));
    // Removes the handler before the local opened is destroyed, so later opens do not reach it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(ConverterRowTest, FailedRowShowsTheMessageInOrange) {
    // A PNG signature followed by nothing usable: a picture that cannot be read.
    QByteArray broken = pngBytes().left(12) + QByteArray(64, '\x7f');
    model.setChoice(QStringLiteral("jpeg"), ConvertKind::image);
    ConverterTestSupport::addAndWait(
        model, {TestSupport::writeFile(dir.filePath(QStringLiteral("broken.png")), broken)});
    ASSERT_EQ(model.items().size(), 1);
    model.convertAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.items().first().status.finished(); }, 30000));
    ASSERT_EQ(model.items().first().status.state, State::failed);
    EXPECT_EQ(status(0), model.items().first().status.message);
    EXPECT_FALSE(status(0).isEmpty());
    // A failed row's tone maps to the style's warning color in the view's palette.
    EXPECT_EQ(ConverterListDelegate::statusColor(ConverterRow::tone(State::failed), view->palette()),
              ConverterStyle::warning(view->palette()));
    EXPECT_EQ(ConverterRow::maxLines(State::failed), 3);
    // The whole message is at hand where it is cut.
    const QRect rect = view->visualRect(row(0));
    const QRect line = view->rowDelegate()->geometry(rect, row(0)).status;
    // The status line's tooltip holds the whole message, even where the drawn text is cut.
    EXPECT_EQ(view->rowDelegate()->toolTipAt(rect, row(0), line.center()), status(0));
    EXPECT_EQ(buttons(0), QStringList{QStringLiteral("rowRemove")});

    // A narrow list wraps the message on up to three lines; the row grows to hold them.
    view->resize(260, 400);
    // Waits for the narrower width to re-lay the rows and the failed row to grow taller.
    ASSERT_TRUE(TestSupport::waitFor([&] { return view->visualRect(row(0)).height() > 60; }));
    const int lines = view->rowDelegate()->statusLines(row(0));
    EXPECT_GT(lines, 1);
    EXPECT_LE(lines, 3);
    // The row's height follows the same formula as the layout test, with the wrapped line count.
    EXPECT_EQ(view->visualRect(row(0)).height(),
              ConverterRow::height(view->rowDelegate()->measures(), lines));
}

TEST_F(ConverterRowTest, RunningRowShowsTruncatedPercentAndStop) {
    if (!FFmpeg::available())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString video =
        MediaFixtures::video(dir.path(), QStringLiteral("clip.mp4"), {320, 240, 3.0, 25, {}});
    ASSERT_FALSE(video.isEmpty());

    model.setChoice(QStringLiteral("webm"), ConvertKind::video);
    ConverterTestSupport::addAndWait(model, {video});
    // The conversion starts only after the file has been probed.
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.items().first().probed; }, 30000));
    model.convertAll();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.items().first().status.isRunning(); }, 30000));
    EXPECT_EQ(buttons(0), QStringList{QStringLiteral("rowStop")});
    EXPECT_EQ(help(0, Button::stop), QStringLiteral("Stop"));

    // The job may finish before any progress is seen, so the wait also ends on finishing, and the
    // bar and Stop checks run only if it is still running.
    const bool moved = TestSupport::waitFor(
        [&] {
            const auto& status = model.items().first().status;
            return !status.isRunning() || status.fraction > 0;
        },
        60000);
    ASSERT_TRUE(moved);
    const auto now = model.items().first().status;
    if (now.isRunning()) {
        EXPECT_TRUE(ConverterRow::showsBar(now));
        EXPECT_FALSE(ConverterRow::showsSpinner(now));
        EXPECT_EQ(status(0), ConverterRow::percentText(now.fraction));
        click(0, Button::stop);
        ASSERT_TRUE(TestSupport::waitFor([&] { return model.items().first().status.finished(); }, 30000));
        EXPECT_EQ(status(0), QStringLiteral("Stopped"));
    }
}

TEST_F(ConverterRowTest, ScreenReadersHearEachRowAndWhatItsButtonsDo) {
    ConverterTestSupport::addAndWait(
        model, {TestSupport::writeFile(dir.filePath(QStringLiteral("a.png")), pngBytes())});
    row(0);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Files"));
    ASSERT_EQ(list->childCount(), 1);
    QAccessibleInterface* cell = list->child(0);
    ASSERT_TRUE(cell);
    // The cell's name joins the file name and its status text; its description names the one
    // button a waiting row offers.
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("a.png, ") + status(0));
    EXPECT_EQ(cell->text(QAccessible::Description), QStringLiteral("Remove a.png from the list"));

    // The row's deeds are the view's actions too, named, and on only for what the row offers.
    view->setCurrentIndex(row(0));
    EXPECT_EQ(view->action(Button::remove)->text(), QStringLiteral("Remove from the list"));
    EXPECT_EQ(view->action(Button::remove)->toolTip(), QStringLiteral("Remove a.png from the list"));
    EXPECT_TRUE(view->action(Button::remove)->isEnabled());
    // The view's actions follow the current row: a waiting row offers Remove but not Open.
    EXPECT_FALSE(view->action(Button::open)->isEnabled());
    view->action(Button::remove)->trigger();
    EXPECT_TRUE(model.items().isEmpty());
}

#include "ConverterRowTest.moc"
