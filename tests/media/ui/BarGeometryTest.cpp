#include "media/ui/BarGeometry.h"

#include <gtest/gtest.h>

using namespace BarGeometry;

TEST(BarGeometryTest, LimitsInAnEightHundredPointWindow) {
    const QSizeF content(800, 600);
    const QSizeF bar(640, 40);
    struct Case {
        Place asked;
        bool fullScreen;
        Place expected;
    };
    const Case cases[] = {
        {{500, -16}, false, {72, -16}},   // at most 72 points right of the centre
        {{-500, -16}, false, {-72, -16}}, // and left
        {{0, -1000}, false, {0, -526}},   // clear of the 34 points of the title bar: 600 − 40 − 34
        {{0, -1000}, true, {0, -552}},    // 8 points from the top in full screen
        {{0, 20}, false, {0, -8}},        // 8 points above the bottom
        {{30, -100}, false, {30, -100}},
    };
    for (const Case& c : cases) {
        const Place got = clamp(c.asked, content, bar, c.fullScreen);
        EXPECT_DOUBLE_EQ(got.x, c.expected.x) << c.asked.x << "," << c.asked.bottom;
        EXPECT_DOUBLE_EQ(got.bottom, c.expected.bottom) << c.asked.x << "," << c.asked.bottom;
    }
    // A narrow bar in a wide window still counts as the wide bar it would grow to.
    EXPECT_DOUBLE_EQ(xLimit(1000, 300), (1000 - 640) / 2.0 - 8);
    EXPECT_DOUBLE_EQ(xLimit(400, 500), 0);
    EXPECT_DOUBLE_EQ(barWidth(800, 300), 640);
    EXPECT_DOUBLE_EQ(barWidth(500, 300), 464);
    EXPECT_DOUBLE_EQ(barWidth(300, 400), 264);
    EXPECT_DOUBLE_EQ(barWidth(800, 100, 180), 180); // a picture's bar keeps its own size
}

TEST(BarGeometryTest, FractionSurvivesAResize) {
    const Place topLeft{-72, -526};
    const auto fraction = toFraction(topLeft, QSizeF(800, 600));
    ASSERT_TRUE(fraction);
    EXPECT_DOUBLE_EQ(fraction->x, -0.09);
    EXPECT_DOUBLE_EQ(fraction->y, 0.85);
    // Twice as large: the same proportional place, then clamped inside.
    const Place bigger = fromFraction(*fraction, QSizeF(1600, 1200));
    EXPECT_DOUBLE_EQ(bigger.x, -144);
    EXPECT_DOUBLE_EQ(bigger.bottom, -1036);
    const Place smaller =
        clamp(fromFraction(*fraction, QSizeF(700, 400)), QSizeF(700, 400), QSizeF(640, 40), false);
    EXPECT_DOUBLE_EQ(smaller.x, -22);
    EXPECT_DOUBLE_EQ(smaller.bottom, -326);
    EXPECT_FALSE(toFraction(topLeft, QSizeF(0, 600)));
}

TEST(BarGeometryTest, StoredPosition) {
    EXPECT_FALSE(parseStored({}));
    EXPECT_EQ(parseStored({0.25}), (Fraction{0.25, 0}));
    EXPECT_EQ(parseStored({0.25, 0.5, 9}), (Fraction{0.25, 0.5}));
    EXPECT_EQ(storedValue(Fraction{0.1, 0.2}), (QList<double>{0.1, 0.2}));
}
