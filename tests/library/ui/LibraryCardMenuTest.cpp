/*
 * Checks the context menu built for one library card: which entries it lists for the card's watch
 * record, how its Rate submenu reflects and changes the shared rating, how Hide toggles to Unhide,
 * and that no entry text carries a keyboard mnemonic. Each menu reads the shared MediaRecents and
 * MediaMarks state when it is built, so every case first resets that state, then builds a fresh
 * menu and triggers actions by their object names.
 */
#include "library/ui/LibraryCardMenu.h"

#include "common/UserDefaults.h"
#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

using Rating = MediaMarks::Rating;

QAction* actionNamed(const QMenu& menu, const char* name) {
    return menu.findChild<QAction*>(QString::fromUtf8(name));
}

// The texts as the menu shows them, "&&" read as the ampersand it draws.
QStringList shownTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            texts.append(QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
    return texts;
}

class LibraryCardMenuTest : public ::testing::Test {
protected:
    // Removing the four stores and reloading the shared marks keeps ratings, hidden items and
    // history from one test out of the next.
    void SetUp() override {
        for (const QString& key : {MediaRecents::storeKey, MediaMarks::Keys::hidden,
                                   MediaMarks::Keys::privateFolders, MediaMarks::Keys::ratings})
            UserDefaults::media().remove(key);
        MediaMarks::shared().load();
    }

    // The default name holds an ampersand, which exercises the literal escaping. Its key becomes
    // "/videos/Tom & Jerry.mp4".
    static LibraryCard card(const QString& name = QStringLiteral("Tom & Jerry.mp4")) {
        LibraryCard card;
        card.key = QStringLiteral("/videos/") + name;
        card.name = name;
        card.kind = QStringLiteral("video");
        card.origin = MediaOrigin::file(card.key);
        return card;
    }

    static MediaMarks::Mark markOf(const LibraryCard& card) {
        // The mark carries the card's key, name, kind and origin, stamped with the current UTC
        // time.
        return {card.key, card.name, card.kind, card.origin, QDateTime::currentDateTimeUtc()};
    }
};

} // namespace

TEST_F(LibraryCardMenuTest, EntriesFollowTheCardsRecord) {
    struct Case {
        const char* what;
        double seconds;
        double duration;
        bool recorded;
        const char* removeText;
    };
    // 300 of 1800 seconds counts as in progress and 1800 of 1800 as finished, and each gets its
    // own remove wording. A card with no record gets no remove entry at all.
    for (const Case& c : {Case{"in progress", 300, 1800, true, "Remove from Continue Watching"},
                          Case{"finished", 1800, 1800, true, "Remove from Recently Played"},
                          Case{"never played", 0, 0, false, nullptr}}) {
        UserDefaults::media().remove(MediaRecents::storeKey);
        LibraryCard shown = card();
        if (c.recorded) {
            MediaEntry entry;
            entry.key = shown.key;
            entry.name = shown.name;
            entry.origin = shown.origin;
            MediaRecents::note(entry, c.seconds, c.duration);
            ASSERT_EQ(MediaRecents::all().size(), 1) << c.what;
            // The card is shown with the record exactly as the history stored it, so the menu sees
            // what the Home shelves would see.
            shown.record = MediaRecents::all().first();
        }
        bool played = false;
        LibraryCardMenu menu(shown, [&] { played = true; });
        EXPECT_EQ(menu.objectName(), QStringLiteral("libraryCardMenu"));
        QStringList expected{QStringLiteral("Play"), QStringLiteral("Rate"),
                             QStringLiteral("Hide from Home & Recents")};
        if (c.removeText)
            expected.append(QString::fromUtf8(c.removeText));
        expected.append(QStringLiteral("Show in Folder"));
        EXPECT_EQ(shownTexts(menu), expected) << c.what;

        actionNamed(menu, "cardPlay")->trigger();
        EXPECT_TRUE(played);
        // The remove entry exists only for recorded cards. Triggering it must drop the card's only
        // history entry.
        if (QAction* remove = actionNamed(menu, "cardRemoveRecord")) {
            remove->trigger();
            EXPECT_TRUE(MediaRecents::all().isEmpty()) << c.what;
        }
    }
}

TEST_F(LibraryCardMenuTest, RateSubmenuChecksTheCurrentRatingAndClears) {
    const LibraryCard shown = card();
    struct Case {
        std::optional<Rating> current;
        QStringList texts;
        const char* checked;
    };
    const QStringList titles{QStringLiteral("Not for Me"), QStringLiteral("I Like This"),
                             QStringLiteral("Love This!")};
    // An unrated card lists only the three ratings. A rated one adds Clear Rating and checks only
    // its current rating.
    for (const Case& c :
         {Case{std::nullopt, titles, nullptr},
          Case{Rating::like, titles + QStringList{QStringLiteral("Clear Rating")}, "cardRateLike"},
          Case{Rating::love, titles + QStringList{QStringLiteral("Clear Rating")}, "cardRateLove"}}) {
        // Clearing first makes each case start unrated, so the rating set next is the only one in
        // effect.
        MediaMarks::shared().rate(markOf(shown), std::nullopt);
        if (c.current)
            MediaMarks::shared().rate(markOf(shown), *c.current);
        LibraryCardMenu menu(shown, {});
        QMenu* rate = menu.findChild<QMenu*>(QStringLiteral("cardRateMenu"));
        ASSERT_TRUE(rate);
        EXPECT_EQ(shownTexts(*rate), c.texts);
        for (const char* name : {"cardRateNotForMe", "cardRateLike", "cardRateLove"})
            EXPECT_EQ(actionNamed(menu, name)->isChecked(), c.checked && qstrcmp(name, c.checked) == 0)
                << name;
    }

    // Loved: choosing "I Like This" changes it, choosing it again clears it, as does Clear Rating.
    {
        // This starts from Love, which the last loop case left in place.
        LibraryCardMenu menu(shown, {});
        actionNamed(menu, "cardRateLike")->trigger();
        EXPECT_EQ(MediaMarks::shared().rating(shown.key), Rating::like);
        // Rating from the menu stores the card's origin with the mark, not just its key.
        EXPECT_EQ(MediaMarks::shared().ratings().value(shown.key).mark.origin, shown.origin);
    }
    {
        // A new menu is built so that it sees Like as the current rating; choosing the current
        // rating again clears it.
        LibraryCardMenu menu(shown, {});
        actionNamed(menu, "cardRateLike")->trigger();
        EXPECT_FALSE(MediaMarks::shared().rating(shown.key).has_value());
    }
    MediaMarks::shared().rate(markOf(shown), Rating::notForMe);
    {
        LibraryCardMenu menu(shown, {});
        actionNamed(menu, "cardClearRating")->trigger();
        EXPECT_FALSE(MediaMarks::shared().rating(shown.key).has_value());
    }
}

TEST_F(LibraryCardMenuTest, HiddenCardOffersUnhide) {
    const LibraryCard shown = card();
    MediaMarks::shared().setHidden(markOf(shown), true);
    LibraryCardMenu menu(shown, {});
    QAction* hide = actionNamed(menu, "cardHide");
    ASSERT_TRUE(hide);
    EXPECT_EQ(hide->text(), QStringLiteral("Unhide"));
    hide->trigger();
    EXPECT_FALSE(MediaMarks::shared().isHidden(shown.key));

    // A fresh menu is needed because the entry's text and action follow the hidden state at
    // construction, which is now unhidden.
    LibraryCardMenu again(shown, {});
    actionNamed(again, "cardHide")->trigger();
    EXPECT_TRUE(MediaMarks::shared().isHidden(shown.key));
}

TEST_F(LibraryCardMenuTest, NoMnemonicsAndNoShowInFolderOffDisk) {
    LibraryCard shown = card(QStringLiteral("R&B Mix"));
    // A server origin has no local folder, so Show in Folder must not be offered.
    shown.origin =
        MediaOrigin::server(QStringLiteral("srv"), QStringLiteral("lib"), QStringLiteral("/R&B Mix"), false);
    LibraryCardMenu menu(shown, {});
    EXPECT_EQ(actionNamed(menu, "cardShowInFolder"), nullptr);
    EXPECT_EQ(menu.accessibleName(), QStringLiteral("R&B Mix"));
    for (QAction* action : menu.findChildren<QAction*>())
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
    EXPECT_EQ(LibraryCardMenu::literal(QStringLiteral("Home & Recents")), QStringLiteral("Home && Recents"));
}
