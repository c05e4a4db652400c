#include "media/ui/PlayerWindowSize.h"

#include <gtest/gtest.h>

namespace PWS = PlayerWindowSize;

TEST(PlayerWindowSizeTest, ANewWindowTakesItsShareOfTheScreen) {
    const struct {
        QRect screen;
        QSize expected;
    } cases[] = {
        // 0.62 × 1920 = 1190 → at most 1120; 16:9 of that is 630, under 0.7 × 1080.
        {QRect(0, 0, 1920, 1080), QSize(1120, 630)},
        // 0.62 × 1280 = 794; 16:9 = 446.
        {QRect(0, 0, 1280, 800), QSize(794, 446)},
        // No screen: the 1440 × 900 stand-in.
        {QRect(), QSize(893, 502)},
        // A tiny screen never goes under the minimum.
        {QRect(0, 0, 600, 300), QSize(PWS::minimumWidth, PWS::minimumHeight)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PWS::start(c.screen), c.expected) << c.screen.width() << "×" << c.screen.height();
}

TEST(PlayerWindowSizeTest, MediaIsFittedSmallEnlargedAndLargeReduced) {
    const QRect screen(0, 0, 1920, 1080);
    const struct {
        QSize media;
        QSize expected;
    } cases[] = {
        // 0.72 × 1920 = 1382.4 is the widest; the height limit 0.78 × 1080 − 28 = 814.4.
        {QSize(640, 360), QSize(1382, 778)},
        {QSize(3840, 2160), QSize(1382, 778)},
        // Portrait: the height limit decides, the width is raised to 1056 (0.55 × 1920).
        {QSize(1080, 1920), QSize(1056, 814)},
        // A strip: as wide as allowed, never lower than the minimum height.
        {QSize(20000, 1), QSize(1382, PWS::minimumHeight)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PWS::fitted(c.media, screen), c.expected) << c.media.width() << "×" << c.media.height();
    // On a narrow screen the 860 floor gives way to the 0.72.
    EXPECT_EQ(PWS::fitted(QSize(640, 360), QRect(0, 0, 1024, 768)).width(), 737);
}
