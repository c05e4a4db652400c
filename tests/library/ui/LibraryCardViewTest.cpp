/*
 * Exercises the card view and its geometry: where each hover control sits and what a point hits,
 * how one shared hover key moves between cards and even between views, and how clicks, keys and
 * right clicks turn into play, folder and menu signals. It also covers card faces, accessible
 * names, thumbnail requests limited to visible cards, and repaints when a picture arrives or hover
 * changes. The fixture builds a real window with a label above the view, resets the shared stores
 * and hover key, and drives the view through genuine mouse, key, help and paint events.
 */
#include "library/ui/LibraryCardView.h"

#include "common/UserDefaults.h"
#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"
#include "library/model/LibraryCardsModel.h"
#include "library/model/LibraryItemsModel.h"
#include "library/thumbnails/LibraryThumbnails.h"
#include "library/ui/LibraryCardDelegate.h"
#include "library/ui/LibraryCardGeometry.h"
#include "library/ui/LibraryHover.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Control = LibraryCardGeometry::Control;
using Rating = MediaMarks::Rating;

// Each card points at a real one-byte file inside the temporary folder. Its key is the absolute
// path, which is also what hover and marks are keyed by.
LibraryCard cardFor(const QString& folder, const QString& name,
                    const QString& kind = QStringLiteral("video")) {
    LibraryCard card;
    card.key = folder + QLatin1Char('/') + name;
    card.name = name;
    card.kind = kind;
    card.origin = MediaOrigin::file(card.key);
    card.subtitle = QStringLiteral("12 MB");
    TestSupport::writeFile(card.key, "x");
    return card;
}

// The path is the bare name while the url is absolute. Only files get a media kind, so folders
// stay kindless.
LibraryItem itemFor(const QString& folder, const QString& name, bool isFolder) {
    LibraryItem item;
    item.name = name;
    item.path = name;
    item.isFolder = isFolder;
    if (!isFolder)
        item.kind = PlayerMediaKind::video;
    item.url = QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
    return item;
}

QPoint centreOf(const QRect& rect) {
    return rect.center();
}

class LibraryCardViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& key : {MediaRecents::storeKey, MediaMarks::Keys::hidden,
                                   MediaMarks::Keys::privateFolders, MediaMarks::Keys::ratings})
            UserDefaults::media().remove(key);
        MediaMarks::shared().load();
        // A hover key left over from an earlier test would make some card show its controls before
        // the pointer ever moves.
        LibraryHover::shared().setKey(std::nullopt);
        ASSERT_TRUE(m_folder.isValid());
    }

    // A window with a label above two shelves (or one grid) of cards.
    void showCards(LibraryCardView::Layout layout, const QList<LibraryCard>& cards, const QSize& size) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        auto* column = new QVBoxLayout(m_window.get());
        auto* label = new QLabel(QStringLiteral("Home"), m_window.get());
        label->setObjectName(QStringLiteral("heading"));
        label->setMinimumHeight(40);
        column->addWidget(label);
        // The fixture's model backs the view. The heading label gives tests a place outside the
        // view to move the pointer to.
        m_cards.setCards(cards);
        m_view = new LibraryCardView(layout, m_window.get());
        m_view->setObjectName(QStringLiteral("cards"));
        m_view->setModel(&m_cards);
        column->addWidget(m_view, 1);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Looking the view up by object name confirms it really sits in the shown window.
        m_view = m_window->findChild<LibraryCardView*>(QStringLiteral("cards"));
        ASSERT_TRUE(m_view);
    }

    QModelIndex row(int row) const { return m_cards.index(row); }
    LibraryCardGeometry geometryOf(int index) const {
        return LibraryCardGeometry::of(m_view->visualRect(row(index)));
    }
    void moveTo(const QPoint& point) { QTest::mouseMove(m_view->viewport(), point); }
    void clickAt(const QPoint& point) {
        moveTo(point);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }
    QString shownToolTipAt(const QPoint& point) {
        // A ToolTip help event is delivered synchronously, just as the platform would deliver a
        // hover pause, so the tooltip's state can be read right after. An empty string means no
        // tooltip is showing.
        QHelpEvent help(QEvent::ToolTip, point, m_view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(m_view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // What the window shows now (the offscreen platform reads its backing store), at a point of
    // the view's viewport.
    QColor shownAt(const QPoint& point) const {
        const QImage shown = m_window->screen()->grabWindow(m_window->winId()).toImage();
        // The viewport point is mapped into window coordinates because the grab covers the whole
        // window.
        return shown.pixelColor(m_view->viewport()->mapTo(m_window.get(), point));
    }

    QTemporaryDir m_folder;
    LibraryCardsModel m_cards;
    // Members are destroyed in reverse order, so the window and the view it owns go before
    // m_cards, the model the view still refers to.
    std::unique_ptr<QWidget> m_window;
    LibraryCardView* m_view = nullptr;
};

} // namespace

TEST(LibraryCardGeometryTest, ControlsAnswerWhereTheyAreDrawn) {
    const LibraryCardGeometry g =
        LibraryCardGeometry::of(QRect(QPoint(100, 50), LibraryCardGeometry::cardSize));
    // 200 by 125 is 16:10, since 200 × 10 = 2000 = 125 × 16.
    EXPECT_EQ(g.picture.size(), QSize(200, 125));
    EXPECT_EQ(g.picture.width() * 10, g.picture.height() * 16) << "16:10";
    struct Case {
        QPoint point;
        bool shown;
        Control expected;
    };
    // The bounding rect's corner lies outside the round button, so a point there hits the card
    // itself.
    const QPoint corner = g.ratings[0].topLeft(); // outside the round button, on the picture
    // With shown false the controls are not drawn, so points on the play and hide buttons fall
    // through to the card.
    for (const Case& c : {
             Case{g.play.center(), true, Control::play}, Case{g.ratings[0].center(), true, Control::notForMe},
             Case{g.ratings[1].center(), true, Control::like},
             Case{g.ratings[2].center(), true, Control::love}, Case{g.hide.center(), true, Control::hide},
             Case{corner, true, Control::card}, Case{g.title.center(), true, Control::card},
             Case{g.play.center(), false, Control::card}, Case{g.hide.center(), false, Control::card},
             Case{QPoint(101, 51), true, Control::none}, // the margin between cards
         })
        EXPECT_EQ(g.controlAt(c.point, c.shown), c.expected)
            << c.point.x() << "," << c.point.y() << " " << c.shown;
    // Nothing overlaps: every control is its own target.
    EXPECT_FALSE(g.play.intersects(g.hide));
    for (const QRect& rating : g.ratings) {
        EXPECT_FALSE(rating.intersects(g.play));
        EXPECT_FALSE(rating.intersects(g.bar));
        EXPECT_TRUE(g.picture.contains(rating));
    }
}

// Six cards in a 760 by 520 grid wrap onto a second row, so moving from 2 to 4 to 3 also crosses
// rows.
TEST_F(LibraryCardViewTest, OneCardShowsHoverControlsAsThePointerCrossesCards) {
    QList<LibraryCard> cards;
    for (int i = 0; i < 6; ++i)
        cards.append(cardFor(m_folder.path(), QStringLiteral("Clip %1.mp4").arg(i)));
    showCards(LibraryCardView::Layout::grid, cards, QSize(760, 520));
    const auto hoveredRows = [&] {
        QList<int> rows;
        for (int i = 0; i < m_cards.rowCount(); ++i)
            if (LibraryCardDelegate::faceOf(row(i)).controls)
                rows.append(i);
        return rows;
    };

    // Straight from one card's picture to the next, with no move over the gap between them.
    for (int i : {0, 1, 2, 4, 3}) {
        moveTo(centreOf(geometryOf(i).picture));
        EXPECT_EQ(LibraryHover::shared().key(), cards[i].key);
        EXPECT_EQ(hoveredRows(), QList<int>{i});
    }

    // Leaving a card the pointer already left for another one keeps the other one's hover.
    moveTo(centreOf(geometryOf(1).picture));
    // clearIf only clears when the current key matches its argument. Card 1 now holds the hover,
    // so nothing changes.
    LibraryHover::shared().clearIf(cards[0].key);
    EXPECT_EQ(hoveredRows(), QList<int>{1});

    // Out of the view: no card keeps its controls.
    QTest::mouseMove(m_window->findChild<QLabel*>(QStringLiteral("heading")), QPoint(5, 5));
    EXPECT_FALSE(LibraryHover::shared().key().has_value());
    EXPECT_TRUE(hoveredRows().isEmpty());
}

TEST_F(LibraryCardViewTest, HoverCrossesFromOneShelfIntoTheNext) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    LibraryCardsModel first, second;
    first.setCards({cardFor(m_folder.path(), QStringLiteral("a.mp4")),
                    cardFor(m_folder.path(), QStringLiteral("b.mp4"))});
    second.setCards({cardFor(m_folder.path(), QStringLiteral("c.mp4"))});
    // Two separate shelf views share the single LibraryHover key, so hovering in one has to take
    // the controls away from the other.
    for (auto [model, name] : {std::pair{&first, "continueWatching"}, std::pair{&second, "recentlyPlayed"}}) {
        auto* shelf = new LibraryCardView(LibraryCardView::Layout::shelf, &window);
        shelf->setObjectName(QString::fromUtf8(name));
        shelf->setModel(model);
        column->addWidget(shelf);
    }
    window.resize(700, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* top = window.findChild<LibraryCardView*>(QStringLiteral("continueWatching"));
    auto* bottom = window.findChild<LibraryCardView*>(QStringLiteral("recentlyPlayed"));
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->height(), bottom->height());
    EXPECT_GE(top->height(), LibraryCardGeometry::cardSize.height());

    const QRect topCard = top->visualRect(first.index(1));
    QTest::mouseMove(top->viewport(), topCard.center());
    EXPECT_EQ(LibraryHover::shared().key(), first.cards()[1].key);
    QTest::mouseMove(bottom->viewport(), bottom->visualRect(second.index(0)).center());
    EXPECT_EQ(LibraryHover::shared().key(), second.cards()[0].key);
    EXPECT_FALSE(LibraryCardDelegate::faceOf(first.index(1)).controls);
    EXPECT_TRUE(LibraryCardDelegate::faceOf(second.index(0)).controls);

    // The top shelf hearing of the pointer's leave late does not take the hover away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(top->viewport(), &leave);
    EXPECT_EQ(LibraryHover::shared().key(), second.cards()[0].key);
}

TEST_F(LibraryCardViewTest, RatingButtonsRateAndTheCurrentOneClears) {
    const LibraryCard card = cardFor(m_folder.path(), QStringLiteral("Tom & Jerry.mp4"));
    showCards(LibraryCardView::Layout::grid, {card}, QSize(600, 400));
    const QList<Rating> ratings = MediaMarks::allRatings();
    // Clicking the buttons in turn moves the rating from each one to the next. The stored mark
    // must carry the card's name, kind and origin.
    for (int i = 0; i < ratings.size(); ++i) {
        const QPoint button = geometryOf(0).ratings[size_t(i)].center();
        clickAt(button);
        EXPECT_EQ(MediaMarks::shared().rating(card.key), ratings[i]);
        EXPECT_EQ(shownToolTipAt(button), MediaMarks::title(ratings[i]));
        const MediaMarks::Rated rated = MediaMarks::shared().ratings().value(card.key);
        EXPECT_EQ(rated.mark.name, card.name);
        EXPECT_EQ(rated.mark.kind, QStringLiteral("video"));
        EXPECT_EQ(rated.mark.origin, card.origin);
    }
    // Away from the card its badge shows the rating.
    QTest::mouseMove(m_window->findChild<QLabel*>(QStringLiteral("heading")), QPoint(5, 5));
    // Once the pointer is away and the controls are hidden, the last rating set, the third
    // button's, shows as a badge.
    EXPECT_EQ(LibraryCardDelegate::faceOf(row(0)).badge, QStringLiteral("heart.fill"));

    // The current rating again clears it, and the badge goes.
    clickAt(geometryOf(0).ratings[2].center());
    EXPECT_FALSE(MediaMarks::shared().rating(card.key).has_value());
    QTest::mouseMove(m_window->findChild<QLabel*>(QStringLiteral("heading")), QPoint(5, 5));
    EXPECT_TRUE(LibraryCardDelegate::faceOf(row(0)).badge.isEmpty());
}

TEST_F(LibraryCardViewTest, HideButtonHidesAndUnhides) {
    const LibraryCard card = cardFor(m_folder.path(), QStringLiteral("Holiday.mp4"));
    showCards(LibraryCardView::Layout::shelf, {card}, QSize(600, 400));
    // The spy confirms that hide clicks never fall through into playing the card.
    QSignalSpy plays(m_view, &LibraryCardView::playRequested);
    const QPoint hide = geometryOf(0).hide.center();
    moveTo(hide);
    EXPECT_EQ(shownToolTipAt(hide), QStringLiteral("Hide from Home & Recents"));
    clickAt(hide);
    EXPECT_TRUE(MediaMarks::shared().isHidden(card.key));
    EXPECT_EQ(MediaMarks::shared().hidden().value(card.key).name, card.name);
    EXPECT_EQ(shownToolTipAt(hide), QStringLiteral("Unhide"));
    clickAt(hide);
    EXPECT_FALSE(MediaMarks::shared().isHidden(card.key));
    EXPECT_EQ(shownToolTipAt(hide), QStringLiteral("Hide from Home & Recents"));
    EXPECT_EQ(plays.count(), 0) << "the card's buttons never play it";
}

TEST_F(LibraryCardViewTest, ClicksPlayCardsAndOpenFolders) {
    showCards(LibraryCardView::Layout::grid,
              {cardFor(m_folder.path(), QStringLiteral("a.mp4")),
               cardFor(m_folder.path(), QStringLiteral("b.mp3"), QStringLiteral("audio"))},
              QSize(700, 400));
    QSignalSpy plays(m_view, &LibraryCardView::playRequested);
    struct Case {
        int row;
        QPoint point;
    };
    // Clicking the play button and clicking the title both count as playing their row, once per
    // click.
    for (const Case& c : {Case{0, geometryOf(0).play.center()}, Case{1, geometryOf(1).title.center()}}) {
        plays.clear();
        clickAt(c.point);
        ASSERT_EQ(plays.count(), 1);
        EXPECT_EQ(plays.first().first().toModelIndex(), row(c.row));
    }
    // A double click plays once. (Through the window, as the platform sends it: press, release,
    // and a second press that arrives as a double click.)
    plays.clear();
    // A point inside the picture that is not on any control, chosen so that the double click lands
    // on the card itself.
    const QPoint picture = geometryOf(0).picture.topLeft() + QPoint(50, 20);
    moveTo(picture);
    // Sent to the window handle rather than the widget, so the second press arrives as a genuine
    // double-click event. It must still emit just one play.
    QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       m_view->viewport()->mapTo(m_window.get(), picture));
    EXPECT_EQ(plays.count(), 1);

    LibraryItemsModel items;
    items.setItems({itemFor(m_folder.path(), QStringLiteral("Season 1"), true)});
    // Switching to a listing model with a folder item checks that clicking a folder asks to open
    // it instead of playing it.
    m_view->setModel(&items);
    QSignalSpy folders(m_view, &LibraryCardView::folderRequested);
    plays.clear();
    clickAt(LibraryCardGeometry::of(m_view->visualRect(items.index(0))).picture.center());
    EXPECT_EQ(folders.count(), 1);
    EXPECT_EQ(plays.count(), 0);
}

TEST_F(LibraryCardViewTest, KeyboardMovesPlaysOpensAndAsksForTheMenu) {
    QList<LibraryItem> items{itemFor(m_folder.path(), QStringLiteral("Extras"), true)};
    for (int i = 1; i < 9; ++i)
        items.append(itemFor(m_folder.path(), QStringLiteral("Episode %1.mkv").arg(i), false));
    LibraryItemsModel listing;
    listing.setItems(items);
    // A width of three cards plus 60 px for margins and the scroll bar gives a viewport that fits
    // exactly three columns, which the assert confirms.
    showCards(LibraryCardView::Layout::grid, {}, QSize(3 * LibraryCardGeometry::cardSize.width() + 60, 700));
    m_view->setModel(&listing);
    m_view->setFocus();
    m_view->setCurrentIndex(listing.index(0));
    QApplication::processEvents();
    const int columns = m_view->viewport()->width() / LibraryCardGeometry::cardSize.width();
    ASSERT_EQ(columns, 3);

    struct Step {
        Qt::Key key;
        int row;
    };
    // With three columns, Down adds 3 and Up subtracts 3: 0 → 1 → 2 → 5 → 4 → 1 → 4.
    for (const Step& step : {Step{Qt::Key_Right, 1}, Step{Qt::Key_Right, 2}, Step{Qt::Key_Down, 5},
                             Step{Qt::Key_Left, 4}, Step{Qt::Key_Up, 1}, Step{Qt::Key_Down, 4}}) {
        QTest::keyClick(m_view, step.key);
        EXPECT_EQ(m_view->currentIndex().row(), step.row) << step.key;
    }

    QSignalSpy plays(m_view, &LibraryCardView::playRequested);
    QSignalSpy folders(m_view, &LibraryCardView::folderRequested);
    QSignalSpy menus(m_view, &LibraryCardView::menuRequested);
    QTest::keyClick(m_view, Qt::Key_Return);
    ASSERT_EQ(plays.count(), 1);
    // Row 0 is the Extras folder, so row 4 is the fourth episode.
    EXPECT_EQ(plays.first().first().toModelIndex().data().toString(), QStringLiteral("Episode 4.mkv"));
    QTest::keyClick(m_view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(plays.count(), 2);

    // Return on the folder in row 0 opens it and adds no play, leaving the play count at 2.
    m_view->setCurrentIndex(listing.index(0));
    QTest::keyClick(m_view, Qt::Key_Return);
    EXPECT_EQ(folders.count(), 1);
    EXPECT_EQ(plays.count(), 2);

    struct Menu {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The Menu key and Shift+F10 both ask for the menu for the current card. The point they report
    // is a global position inside that card.
    for (const Menu& menu : {Menu{Qt::Key_Menu, Qt::NoModifier}, Menu{Qt::Key_F10, Qt::ShiftModifier}}) {
        menus.clear();
        QTest::keyClick(m_view, menu.key, menu.modifiers);
        ASSERT_EQ(menus.count(), 1) << menu.key;
        EXPECT_EQ(menus.first().first().toModelIndex(), listing.index(0));
        const QPoint at = menus.first().at(1).toPoint();
        const QRect card = m_view->visualRect(listing.index(0));
        EXPECT_TRUE(QRect(m_view->viewport()->mapToGlobal(card.topLeft()), card.size()).contains(at));
    }

    menus.clear();
    const QPoint second = m_view->visualRect(listing.index(1)).center();
    // A right click asks for the menu for the card under the pointer, reported at the clicked
    // point in global coordinates.
    QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      m_view->viewport()->mapTo(m_window.get(), second));
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.last().first().toModelIndex(), listing.index(1));
    EXPECT_EQ(menus.last().at(1).toPoint(), m_view->viewport()->mapToGlobal(second));
    EXPECT_EQ(plays.count(), 2) << "a right click never plays";
}

TEST_F(LibraryCardViewTest, FolderTilesAndAccessibleNames) {
    const QString secret = m_folder.path() + QStringLiteral("/Secret");
    // Folders are marked private by their path with a trailing slash, so "Secret" is listed as a
    // private folder.
    MediaMarks::shared().setPrivate(secret + QLatin1Char('/'), true);
    LibraryItemsModel listing;
    listing.setItems({itemFor(m_folder.path(), QStringLiteral("Secret"), true),
                      itemFor(m_folder.path(), QStringLiteral("Shows"), true),
                      itemFor(m_folder.path(), QStringLiteral("Pilot.mp4"), false)});
    showCards(LibraryCardView::Layout::grid, {}, QSize(800, 500));
    m_view->setModel(&listing);

    struct Case {
        int row;
        const char* symbol;
        const char* subtitle;
    };
    // Private folders show a lock, plain folders a folder symbol, and video files a film symbol
    // with their size as the subtitle.
    for (const Case& c : {Case{0, "lock.fill", "Private folder"}, Case{1, "folder.fill", "Folder"},
                          Case{2, "film", "Zero KB"}}) {
        const LibraryCardDelegate::Face face = LibraryCardDelegate::faceOf(listing.index(c.row));
        EXPECT_EQ(face.symbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(face.subtitle, QString::fromUtf8(c.subtitle));
    }
    // Hovering a folder shows no media controls.
    QTest::mouseMove(m_view->viewport(), m_view->visualRect(listing.index(0)).center());
    EXPECT_FALSE(LibraryCardDelegate::faceOf(listing.index(0)).controls);

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(m_view);
    ASSERT_TRUE(view);
    QStringList names;
    // Only list-item children are collected, so any other accessible children of the view do not
    // change the expected names.
    for (int i = 0; i < view->childCount(); ++i)
        if (QAccessibleInterface* child = view->child(i); child && child->role() == QAccessible::ListItem)
            names.append(child->text(QAccessible::Name));
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Secret"), QStringLiteral("Shows"), QStringLiteral("Pilot.mp4")}));
}

TEST_F(LibraryCardViewTest, TenThousandItemsAskForTheVisiblePicturesOnly) {
    QList<LibraryItem> items;
    items.reserve(10000);
    const QString folder = m_folder.path() + QStringLiteral("/big");
    for (int i = 0; i < 10000; ++i)
        items.append(itemFor(folder, QStringLiteral("Clip %1.mp4").arg(i, 5, 10, QLatin1Char('0')), false));
    LibraryItemsModel listing;
    listing.setItems(items);
    showCards(LibraryCardView::Layout::grid, {}, QSize(1000, 740));
    m_view->setModel(&listing);
    const int columns = m_view->viewport()->width() / LibraryCardGeometry::cardSize.width();
    // bottom is the scroll-bar maximum once every row is laid out. With 4 columns, for example,
    // rows = 2500 and bottom = 2500 × card height − viewport height.
    const int rows = (10000 + columns - 1) / columns;
    const int bottom = rows * LibraryCardGeometry::cardSize.height() - m_view->viewport()->height();
    // The grid lays its items out in batches while the window stays responsive.
    ASSERT_TRUE(TestSupport::waitFor([&] { return m_view->verticalScrollBar()->maximum() >= bottom; }));
    // Collects the rows whose picture the shared thumbnail loader has been asked for.
    const auto requested = [&] {
        QList<int> rowsAsked;
        for (int i = 0; i < items.size(); ++i)
            if (LibraryThumbnails::shared().requested(items[i].url))
                rowsAsked.append(i);
        return rowsAsked;
    };
    m_view->viewport()->repaint();
    const QList<int> top = requested();
    // One screen of rows plus two rows of slack for partly visible cards, multiplied by the number
    // of columns.
    const int perScreen =
        columns * (m_view->viewport()->height() / LibraryCardGeometry::cardSize.height() + 2);
    EXPECT_GE(top.size(), columns * 3);
    EXPECT_LE(top.size(), perScreen);
    EXPECT_EQ(top.first(), 0);

    // A jump of thousands of cards is a fling: the cards it passes ask for nothing, and those
    // it stops at ask once it settles.
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    m_view->viewport()->repaint();
    // Right after the jump nothing new has been requested, because requests wait until scrolling
    // settles.
    EXPECT_EQ(requested(), top);
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return LibraryThumbnails::shared().requested(items.last().url); }));
    const QList<int> after = requested();
    EXPECT_TRUE(after.contains(9999));
    EXPECT_LE(after.size() - top.size(), perScreen) << "only the cards scrolled into view";
    for (int i : after)
        EXPECT_TRUE(i < perScreen || i >= 10000 - perScreen) << i;
}

TEST_F(LibraryCardViewTest, ArrivingPictureAndHoverRepaintTheirCard) {
    const QString path = m_folder.path() + QStringLiteral("/Red.png");
    // A solid red picture in the 16:10 proportions of the card's picture area, so the thumbnail
    // fills that area with red.
    QImage red(640, 400, QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    ASSERT_TRUE(red.save(path));
    LibraryCard card;
    card.key = path;
    card.name = QStringLiteral("Red.png");
    card.kind = QStringLiteral("image");
    card.origin = MediaOrigin::file(path);
    // Half progress should fill the left half of the bar with the accent colour, which the samples
    // at a quarter and at three quarters of its width check.
    card.progress = 0.5;
    showCards(LibraryCardView::Layout::shelf, {card}, QSize(600, 400));
    const LibraryCardGeometry g = geometryOf(0);
    const auto isRed = [](const QColor& c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
    const auto isAccent = [](const QColor& c) {
        // Accepts colours within 16 of the fixed accent colour on each channel.
        return qAbs(c.red() - 0xA7) < 16 && qAbs(c.green() - 0x8B) < 16 && qAbs(c.blue() - 0xFA) < 16;
    };
    const QPoint inPicture = g.picture.topLeft() + QPoint(60, 40);
    EXPECT_FALSE(isRed(shownAt(inPicture))) << "the placeholder until the picture comes";

    // Nothing else repaints the card: only the picture's arrival can turn it red.
    ASSERT_TRUE(TestSupport::waitFor([&] { return isRed(shownAt(inPicture)); }));
    EXPECT_TRUE(LibraryThumbnails::shared().requested(QUrl::fromLocalFile(path)));
    EXPECT_TRUE(isAccent(shownAt(QPoint(g.bar.left() + g.bar.width() / 4, g.bar.center().y()))));
    EXPECT_FALSE(isAccent(shownAt(QPoint(g.bar.left() + g.bar.width() * 3 / 4, g.bar.center().y()))));

    // Hovering draws the play control over the picture, leaving takes it away.
    const QPoint inPlay = g.play.center() + QPoint(0, LibraryCardGeometry::playSize / 2 - 4);
    moveTo(inPicture);
    ASSERT_TRUE(TestSupport::waitFor([&] { return shownAt(inPlay).lightness() > 200; }));
    QTest::mouseMove(m_window->findChild<QLabel*>(QStringLiteral("heading")), QPoint(5, 5));
    // Moving to the heading takes the hover away, so the play control must vanish and the red
    // picture show again.
    ASSERT_TRUE(TestSupport::waitFor([&] { return isRed(shownAt(inPlay)); }));
}
