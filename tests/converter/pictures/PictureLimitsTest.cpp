#include "converter/pictures/PictureLimits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PictureLimitsTest, RenderingsShrinkToTheSideAndPixelLimitsAndNoFurther) {
    struct Case {
        double width;
        double height;
        double shrink;
    };
    const Case cases[] = {
        {1000, 800, 1},             // small enough
        {20000, 6000, 1},           // exactly at the side limit
        {40000, 1000, 0.5},         // one side too long
        {1000, 80000, 0.25},        // the other side too long
        {100000, 100000, 0.109545}, // too many pixels: the pixel limit decides
        {0, 500, 1},                // nothing to shrink
        {-3, 500, 1},
    };
    for (const Case& c : cases) {
        const double shrink = PictureLimits::renderShrink(c.width, c.height);
        EXPECT_NEAR(shrink, c.shrink, 1e-6) << c.width << " × " << c.height;
        if (c.width > 0 && c.height > 0) {
            EXPECT_LE(c.width * shrink, PictureLimits::kMaxSide + 1e-6);
            EXPECT_LE(c.height * shrink, PictureLimits::kMaxSide + 1e-6);
            EXPECT_LE(c.width * shrink * c.height * shrink, PictureLimits::kMaxPixels * (1 + 1e-9));
        }
    }
}

} // namespace
