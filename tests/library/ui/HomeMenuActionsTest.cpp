/*
 * Checks the confirmation behind clearing all watch history: its question, its explanation, that
 * Cancel is the default button, and that only the Clear History answer empties the recents. Each
 * case re-seeds exactly one history entry, then a timer answers the modal box from inside its own
 * event loop, so the count left afterwards shows which answer was taken.
 */
#include "library/ui/HomeMenuActions.h"
#include "common/UserDefaults.h"
#include "library/history/MediaRecents.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses the button named `label` of the confirmation once it is open, noting its texts.
void pressWhenShown(const QString& label, QString* text, QString* informative, QString* defaultButton) {
    // Polls every 50 ms until a modal message box is active, retrying itself while none is. Only
    // then does it copy the texts out through the pointers and click the button whose text equals
    // label.
    QTimer::singleShot(50, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            pressWhenShown(label, text, informative, defaultButton);
            return;
        }
        *text = box->text();
        *informative = box->informativeText();
        *defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == label)
                button->click();
        }
    });
}

void seedHistory() {
    MediaEntry entry;
    entry.key = QStringLiteral("/v/a.mp4");
    entry.name = QStringLiteral("a.mp4");
    entry.origin = MediaOrigin::file(entry.key);
    // Sixty seconds into a six hundred second video leaves it part watched, so the history holds
    // one entry.
    MediaRecents::note(entry, 60, 600);
}

} // namespace

TEST(HomeMenuActionsTest, ConfirmClearAll) {
    struct Case {
        const char* button;
        int left;
    };
    // Cancel must leave the single seeded entry, while Clear History must leave none.
    for (const Case& c : {Case{"Cancel", 1}, Case{"Clear History", 0}}) {
        // Emptying the store first means each case starts from exactly the one seeded entry,
        // whatever the previous case did.
        UserDefaults::media().remove(MediaRecents::storeKey);
        seedHistory();
        QString text, informative, defaultButton;
        // The timer is armed before the call because the call returns only after the box has been
        // shown and answered; the strings it fills are read right after.
        pressWhenShown(QString::fromUtf8(c.button), &text, &informative, &defaultButton);
        HomeMenuActions::confirmClearAll();
        EXPECT_EQ(text, QStringLiteral("Clear all watch history?"));
        EXPECT_EQ(informative,
                  QStringLiteral("Continue Watching and Recently Played are emptied and videos forget "
                                 "where you left off. Ratings, hidden items and private folders stay."));
        EXPECT_EQ(MediaRecents::all().size(), c.left) << c.button;
        // Return never empties the history.
        EXPECT_EQ(defaultButton, QStringLiteral("Cancel"));
    }
}
