/*
 * Tests for ToolToggle, a settings row made of a title, an optional detail line and a switch,
 * reached through their object names. Clicking the switch or either text flips the row and emits
 * set with the new state, while setOn changes the state without emitting. The detail line is
 * hidden when empty and serves as the switch's accessible description, and the title is the
 * switch's buddy.
 */
#include "common/ui/ToolToggle.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(ToolToggleTest, ShowsItsTextsAndReportsFlips) {
    // An empty detail is passed so the row must show only the title.
    ToolToggle row(QStringLiteral("Check for updates automatically"), QString(),
                   QStringLiteral("view-refresh"));
    row.show();
    auto* title = row.findChild<QLabel*>(QStringLiteral("toolToggleTitle"));
    auto* detail = row.findChild<QLabel*>(QStringLiteral("toolToggleDetail"));
    auto* toggle = row.findChild<QCheckBox*>(QStringLiteral("toolToggleSwitch"));
    ASSERT_TRUE(title && detail && toggle);
    EXPECT_EQ(title->text(), QStringLiteral("Check for updates automatically"));
    EXPECT_FALSE(detail->isVisible()) << "no detail, no second line";

    // The spy records each set signal; the first argument is the new state.
    QSignalSpy spy(&row, &ToolToggle::set);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // The row starts off, so the first click turns it on.
    EXPECT_TRUE(spy.first().first().toBool());

    // Showing the model's value is not a user's flip.
    row.setOn(false);
    EXPECT_FALSE(row.isOn());
    EXPECT_EQ(spy.count(), 1);
}

TEST(ToolToggleTest, DetailLineWhenGiven) {
    ToolToggle row(QStringLiteral("Title"), QStringLiteral("More words"), QStringLiteral("folder"));
    row.show();
    auto* detail = row.findChild<QLabel*>(QStringLiteral("toolToggleDetail"));
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(row.detail(), QStringLiteral("More words"));
}

// The title click turns the row on and the detail click turns it off again, and each click must
// emit set with the state it leads to.
TEST(ToolToggleTest, AClickOnItsWordsFlipsItLikeAClickOnTheSwitch) {
    ToolToggle row(QStringLiteral("Continue where you left off"),
                   QStringLiteral("Kept on this computer only."), QStringLiteral("folder"));
    row.show();
    auto* toggle = row.findChild<QCheckBox*>(QStringLiteral("toolToggleSwitch"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Kept on this computer only."));
    QSignalSpy spy(&row, &ToolToggle::set);
    struct Case {
        const char* label;
        bool on;
    };
    for (const Case& c : {Case{"toolToggleTitle", true}, Case{"toolToggleDetail", false}}) {
        auto* label = row.findChild<QLabel*>(QString::fromLatin1(c.label));
        ASSERT_TRUE(label) << c.label;
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(row.isOn(), c.on) << c.label;
        ASSERT_FALSE(spy.isEmpty()) << c.label;
        // takeLast removes the signal just checked, so the next case inspects only its own
        // emission.
        EXPECT_EQ(spy.takeLast().first().toBool(), c.on) << c.label;
    }
    // The title is the switch's label for a screen reader.
    EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("toolToggleTitle"))->buddy(), toggle);
}
