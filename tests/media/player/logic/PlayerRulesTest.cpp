/*
 * Checks the helpers in PlayerRules that format times and toasts, clamp rate, volume and equaliser
 * values, and decide seek targets, resume behaviour and what happens at the end of an item. Each
 * test feeds fixed numbers and compares the exact result, mostly through small case tables whose
 * failures name the input.
 */
#include "media/player/logic/PlayerRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace R = PlayerRules;

TEST(PlayerRulesTest, Clock) {
    struct Case {
        double seconds;
        const char* text;
    };
    // 59.9 shows 0:59, so seconds are truncated; 3725 shows 1:02:05 while 2400 stays 40:00;
    // infinity and NaN both fall back to 0:00.
    for (const Case& c : {Case{59.9, "0:59"}, Case{65, "1:05"}, Case{3725, "1:02:05"}, Case{0, "0:00"},
                          Case{std::numeric_limits<double>::infinity(), "0:00"},
                          Case{std::numeric_limits<double>::quiet_NaN(), "0:00"}, Case{2400, "40:00"}})
        EXPECT_EQ(R::clock(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    // The index is zero-based (2 shows "3 of 12"), and a one-item list shows no position at all.
    EXPECT_EQ(R::position(2, 12), QStringLiteral("3 of 12"));
    EXPECT_EQ(R::position(0, 1), QString());
}

TEST(PlayerRulesTest, RateLadderAndLimits) {
    // Rates are clamped to 0.1–4 and rounded to two decimals, so 1.234 gives 1.23.
    EXPECT_DOUBLE_EQ(R::limitRate(0.05), 0.1);
    EXPECT_DOUBLE_EQ(R::limitRate(9), 4);
    EXPECT_DOUBLE_EQ(R::limitRate(1.234), 1.23);
    struct Case {
        double rate;
        bool faster;
        std::optional<double> next;
    };
    // From a rung the step moves one rung (1 to 1.25 or 0.75); 4 and 0.1 have nowhere to go; an
    // off-ladder 1.1 moves to the nearest rung in that direction, 1.25 up or 1.0 down; 3.0005
    // going up lands on 4.
    for (const Case& c : {Case{1, true, 1.25}, Case{1, false, 0.75}, Case{4, true, std::nullopt},
                          Case{0.1, false, std::nullopt}, Case{1.1, true, 1.25}, Case{1.1, false, 1.0},
                          Case{3.0005, true, 4.0}, Case{0.25, false, 0.1}}) {
        const auto next = R::stepRate(c.rate, c.faster);
        ASSERT_EQ(next.has_value(), c.next.has_value()) << c.rate << c.faster;
        if (next) {
            EXPECT_NEAR(*next, *c.next, 1e-6) << c.rate << c.faster;
        }
    }
    EXPECT_EQ(R::rateToast(1), QStringLiteral("Normal speed"));
    EXPECT_EQ(R::rateToast(1.5), QStringLiteral("1.5×"));
    EXPECT_EQ(R::rateToast(0.5), QStringLiteral("0.5× slow motion"));
}

TEST(PlayerRulesTest, VolumeAndEqualiser) {
    // limitVolume rounds to two decimals (1.504 to 1.5) and clamps into 0 to the given maximum, so
    // 1.5 with a maximum of 1 gives 1.
    EXPECT_DOUBLE_EQ(R::limitVolume(1.504, 2), 1.5);
    EXPECT_DOUBLE_EQ(R::limitVolume(3, 2), 2);
    EXPECT_DOUBLE_EQ(R::limitVolume(1.5, 1), 1);
    EXPECT_DOUBLE_EQ(R::limitVolume(-1, 2), 0);
    EXPECT_EQ(R::volumeText(1.5), QStringLiteral("Volume 150 % (boost)"));
    EXPECT_EQ(R::volumeText(0.8), QStringLiteral("Volume 80 %"));
    // Bands clamp to ±12 and snap to half steps: 2.26 becomes 2.5 and −0.2 becomes 0.
    EXPECT_DOUBLE_EQ(R::eqBand(13), 12);
    EXPECT_DOUBLE_EQ(R::eqBand(2.26), 2.5);
    EXPECT_DOUBLE_EQ(R::eqBand(-20), -12);
    EXPECT_DOUBLE_EQ(R::eqBand(-0.2), 0);
    // Every preset's gains give its own name back; one band off gives "Custom".
    for (const auto& preset : PlayerAudioEffects::presets()) {
        std::array<double, 10> bands{};
        for (int i = 0; i < 10; ++i)
            bands[i] = preset.bands[i];
        const QString name = QString::fromUtf8(preset.name.data(), qsizetype(preset.name.size()));
        EXPECT_EQ(R::presetName(bands), name);
        ASSERT_TRUE(R::preset(name));
        // Raising band 4 by 0.5 is enough for the gains to match no preset.
        bands[4] += 0.5;
        EXPECT_EQ(R::presetName(bands), QStringLiteral("Custom")) << name.toStdString();
    }
    EXPECT_FALSE(R::preset(QStringLiteral("Nonesuch")));
}

TEST(PlayerRulesTest, RotationAndSeekTexts) {
    EXPECT_EQ(R::normalizedRotation(-90), 270);
    EXPECT_EQ(R::normalizedRotation(360), 0);
    EXPECT_EQ(R::normalizedRotation(450), 90);
    EXPECT_EQ(R::rotationToast(90), QStringLiteral("Rotated 90°"));
    EXPECT_EQ(R::rotationToast(0), QStringLiteral("Original orientation"));
    EXPECT_EQ(R::seekToast(10), QStringLiteral("+10 s"));
    // Negative seeks use the Unicode minus sign U+2212, not a hyphen.
    EXPECT_EQ(R::seekToast(-5), QStringLiteral("\u22125 s"));
    EXPECT_EQ(R::edgeToast(1), QStringLiteral("Last file in this folder"));
    EXPECT_EQ(R::edgeToast(-1), QStringLiteral("First file in this folder"));
}

TEST(PlayerRulesTest, Reachable) {
    struct Case {
        double x, duration;
        std::optional<double> available;
        double seconds;
        const char* toast;
    };
    // x is the requested second and available the converted length, if limited. Targets clamp to 0
    // and to 0.1 s before the end (150 gives 99.9), and a zero duration leaves x unclamped. With
    // 60 s available, 80 stops at 58 with a toast while 57 passes; with 1 s available, 2 s short
    // of it is −1, floored at 0.
    for (const Case& c :
         {Case{50, 100, std::nullopt, 50, nullptr}, Case{150, 100, std::nullopt, 99.9, nullptr},
          Case{-3, 100, std::nullopt, 0, nullptr}, Case{500, 0, std::nullopt, 500, nullptr},
          // A seek past the converted part stops 2 s short of it.
          Case{80, 100, 60.0, 58, "Converted up to 1:00 so far"}, Case{57, 100, 60.0, 57, nullptr},
          Case{10, 100, 1.0, 0, "Converted up to 0:01 so far"},
          Case{80, 100, std::numeric_limits<double>::infinity(), 80, nullptr}}) {
        const auto reach = R::reachable(c.x, c.duration, c.available);
        EXPECT_DOUBLE_EQ(reach.seconds, c.seconds) << c.x;
        EXPECT_EQ(reach.toast.value_or(QString()), c.toast ? QString::fromUtf8(c.toast) : QString()) << c.x;
    }
}

TEST(PlayerRulesTest, ScrollTarget) {
    // Classic wheel: −5 s per unit of delta; trackpads scale with the duration, natural
    // scrolling keeps the sign; never beyond 2 s before the end.
    EXPECT_DOUBLE_EQ(R::scrollTarget(50, 100, 1, false, false), 45);
    EXPECT_DOUBLE_EQ(R::scrollTarget(50, 100, -1, false, false), 55);
    // Trackpad: 10 units on a 1200 s item move 10 s, back by default and forward with natural
    // scrolling.
    EXPECT_DOUBLE_EQ(R::scrollTarget(50, 1200, 10, true, false), 40);
    EXPECT_DOUBLE_EQ(R::scrollTarget(50, 1200, 10, true, true), 60);
    // −100 units would reach 550 s, clamped to 98, which is 2 s before the end.
    EXPECT_DOUBLE_EQ(R::scrollTarget(50, 100, -100, false, false), 98);
}

TEST(PlayerRulesTest, ResumeAndEndOfItem) {
    using A = R::ResumePlan::Action;
    struct Case {
        bool on;
        std::optional<double> stored;
        double duration;
        std::optional<double> available;
        A action;
        const char* toast;
    };
    // Resume needs the setting on and a stored position; 175 of 180 restarts because it is near
    // the end; with a stream still converting, 1900 s available resumes at 1800, but 1802 restarts
    // with an explaining toast.
    for (const Case& c : {Case{true, 60.0, 180, std::nullopt, A::resume, "Resumed at 1:00"},
                          Case{false, 60.0, 180, std::nullopt, A::fromStart, nullptr},
                          Case{true, std::nullopt, 180, std::nullopt, A::fromStart, nullptr},
                          Case{true, 175.0, 180, std::nullopt, A::fromStart, nullptr},
                          Case{true, 1800.0, 5400, 1900.0, A::resume, "Resumed at 30:00"},
                          Case{true, 1800.0, 5400, 1802.0, A::fromStartNotConverted,
                               "Starting from the beginning: not converted up to 30:00 yet"}}) {
        const auto plan = R::resumePlan(c.on, c.stored, c.duration, c.available);
        EXPECT_EQ(plan.action, c.action) << c.stored.value_or(-1);
        EXPECT_EQ(plan.toast.value_or(QString()), c.toast ? QString::fromUtf8(c.toast) : QString());
    }
    // A stored 1800 s needs waiting while 1803 s are available, but not at 1804.
    EXPECT_TRUE(R::mustWaitForStream(1800, 1803));
    EXPECT_FALSE(R::mustWaitForStream(1800, 1804));
    using E = R::EndAction;
    // Arguments are mode, current index and count: next at the last index (2 of 3) stops there,
    // and an unknown mode behaves as next.
    EXPECT_EQ(R::endAction(QStringLiteral("repeat"), 2, 3), E::repeat);
    EXPECT_EQ(R::endAction(QStringLiteral("stop"), 0, 3), E::stop);
    EXPECT_EQ(R::endAction(QStringLiteral("next"), 0, 3), E::next);
    EXPECT_EQ(R::endAction(QStringLiteral("next"), 2, 3), E::stopAtLast);
    EXPECT_EQ(R::endAction(QStringLiteral("other"), 1, 3), E::next);
}
