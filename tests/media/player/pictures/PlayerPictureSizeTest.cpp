/*
 * Table-driven checks of the PlayerPictureSize arithmetic the decoder relies on. They run from
 * fitting a picture in a box and turning it upright, through the pixel and memory limits that
 * refuse or cut down a decode, to the whole-picture size and pixel rectangle behind a region. Each
 * case names its inputs in the failure message through the printers header.
 */
#include "media/player/pictures/PlayerPictureSize.h"

#include "PlayerPicturePrinters.h"
#include "converter/pictures/PictureLimits.h"

#include <gtest/gtest.h>

namespace {

using namespace PlayerPictureSize;

// Fitting scales by the smaller ratio: 6000 × 4000 in 1920 × 1080 takes 1080/4000 = 0.27, giving
// 1620 × 1080. For 20000 × 3, the ratio 1920/20000 = 0.096 would round the height of 0.29 to zero,
// so it becomes one. An empty box returns the size unchanged, and an empty size returns an empty
// QSize.
TEST(PlayerPictureSizeTest, FitsKeepingTheShapeAndAtLeastOnePixel) {
    struct Case {
        QSize size;
        QSize box;
        bool enlarge;
        QSize fitted;
    };
    const Case cases[] = {
        {{6000, 4000}, {1920, 1080}, false, {1620, 1080}}, // a camera photo on a screen
        {{8160, 6120}, {1920, 1080}, false, {1440, 1080}},
        {{300, 200}, {1920, 1080}, false, {300, 200}},  // a raster is never enlarged
        {{300, 200}, {1920, 1080}, true, {1620, 1080}}, // a drawing is
        {{1, 20000}, {1920, 1080}, false, {1, 1080}},   // a strip keeps one pixel across
        {{20000, 1}, {1920, 1080}, false, {1920, 1}},
        {{20000, 3}, {1920, 1080}, false, {1920, 1}}, // rounds to nothing: one pixel
        {{500, 400}, {0, 0}, false, {500, 400}},      // no box: as it is
        {{0, 400}, {1920, 1080}, false, {}},          // nothing to fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit(c.size, c.box, c.enlarge), c.fitted) << c.size << " in " << c.box;
}

// Orientations 5 to 8 swap width and height and 1 to 4 keep them; 0 and 9, outside that range,
// also leave the size alone.
TEST(PlayerPictureSizeTest, TurnsSidewaysOrientations) {
    for (int orientation = 1; orientation <= 8; ++orientation)
        EXPECT_EQ(upright({30, 20}, orientation), orientation >= 5 ? QSize(20, 30) : QSize(30, 20))
            << orientation;
    EXPECT_EQ(upright({30, 20}, 0), QSize(30, 20));
    EXPECT_EQ(upright({30, 20}, 9), QSize(30, 20));
}

// 100 × 50 in 1920 × 1080 is enlarged by min(19.2, 21.6) = 19.2 to 1920 × 960. With a huge or
// absent box, kMaxPixels and kMaxSide cap the result instead.
TEST(PlayerPictureSizeTest, RendersDrawingsAtTheSizeShownWithinTheRenderLimits) {
    EXPECT_EQ(rendered({20000, 20000}, {1920, 1080}), QSize(1080, 1080));
    EXPECT_EQ(rendered({100, 50}, {1920, 1080}), QSize(1920, 960));
    // A box larger than any screen: the render limits decide.
    const QSize huge = rendered({100, 100}, {100000, 100000});
    EXPECT_EQ(huge.width(), huge.height());
    EXPECT_LE(qint64(huge.width()) * huge.height(), qint64(PictureLimits::kMaxPixels));
    const QSize unboxed = rendered({1000000, 1000}, {});
    EXPECT_LE(unboxed.width(), PictureLimits::kMaxSide);
    EXPECT_GE(unboxed.height(), 1);
}

// The second argument is the fitted size, so each case asks whether the pixels actually decoded to
// reach it stay within the limits. A PNG decodes all 900 megapixels and a JPEG only an eighth each
// way, while ten 4000 × 4000 GIF frames count ten times over.
TEST(PlayerPictureSizeTest, RefusesRastersThatMustDecodeTooManyPixels) {
    const QSize screen(1920, 1080);
    struct Case {
        QSize stored;
        QString loader;
        int pages;
        bool decodable;
    };
    const Case cases[] = {
        {{30000, 30000}, QStringLiteral("pngload"), 1, false}, // a decompression bomb
        {{30000, 30000}, QStringLiteral("jpegload"), 1, true}, // shrinks 8× while loading
        {{30000, 30000}, QStringLiteral("webpload"), 1, true}, // scales while decoding
        {{20000, 20000}, QStringLiteral("svgload"), 1, true},  // rendered at the size shown
        {{8160, 6120}, QStringLiteral("jpegload"), 1, true},   // 50 megapixels
        {{8160, 6120}, QStringLiteral("pngload"), 1, true},    // the same, decoded whole
        {{20000, 5000}, QStringLiteral("tiffload"), 1, true},  // a 100-megapixel panorama
        {{11000, 11000}, QStringLiteral("heifload"), 1, false},
        {{4000, 4000}, QStringLiteral("gifload"), 10, false}, // every frame decoded whole
        {{4000, 4000}, QStringLiteral("gifload"), 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodable(c.stored, fit(c.stored, screen, false), c.loader, c.pages), c.decodable)
            << c.stored << " " << c.loader.toStdString() << " × " << c.pages;
}

TEST(PlayerPictureSizeTest, CountsTheJpegShrinkThatStillCoversTheSizeShown) {
    struct Case {
        QSize shown;
        qint64 pixels;
    };
    // 8000 × 8000: 1/8 still covers 1000, 1/4 covers 2000, 1/2 covers 3000, nothing less covers 8000.
    for (const Case& c :
         {Case{{1000, 1000}, 1000 * 1000}, Case{{2000, 2000}, 2000 * 2000}, Case{{3000, 3000}, 4000 * 4000},
          Case{{8000, 8000}, 8000 * 8000}, Case{{500, 500}, 1000 * 1000}})
        EXPECT_EQ(decodedPixels({8000, 8000}, c.shown, QStringLiteral("jpegload")), c.pixels) << c.shown;
}

// The MiB figures are 1920 × 1080 × 4 bytes per frame times the count, and zero frames still keep
// one.
TEST(PlayerPictureSizeTest, KeepsAllFramesWithinTheBudgetOrTheFirstOnly) {
    EXPECT_EQ(framesKept({500, 500}, 10), 10);
    EXPECT_EQ(framesKept({1920, 1080}, 32), 32); // 253 MiB
    EXPECT_EQ(framesKept({1920, 1080}, 33), 1);  // 261 MiB
    EXPECT_EQ(framesKept({500, 500}, 1), 1);
    EXPECT_EQ(framesKept({500, 500}, 0), 1);
}

// Declared delays of 0, −1 and 10 ms become 100 ms, while 20, 40 and 2000 are kept as declared.
TEST(PlayerPictureSizeTest, GivesFramesWithoutAMeantDelayATenthOfASecond) {
    struct Case {
        int declared;
        int shown;
    };
    for (const Case& c :
         {Case{0, 100}, Case{-1, 100}, Case{10, 100}, Case{20, 20}, Case{40, 40}, Case{2000, 2000}})
        EXPECT_EQ(frameDelay(c.declared), c.shown) << c.declared;
}

// The whole is sized so the region alone fills the box: a quarter across of 4000 × 3000 must be
// 400 wide, giving 1600 × 1200. The hundredth would need 40000 × 30000, but a raster stops at its
// stored size, while a drawing stops at the render limits. A region past the edge is first cut to
// 0.1 × 0.1, which must be 100 wide, giving 1000 × 750.
TEST(PlayerPictureSizeTest, DecodesTheWholePictureLargeEnoughForTheRegionToFillTheBox) {
    struct Case {
        QSize full;
        QRectF region;
        QSize box;
        bool rendered;
        QSize whole;
    };
    const Case cases[] = {
        {{4000, 3000}, {0, 0, 1, 1}, {400, 300}, false, {400, 300}},             // the whole picture
        {{4000, 3000}, {0, 0, 0.25, 0.25}, {400, 300}, false, {1600, 1200}},     // a quarter across
        {{4000, 3000}, {0.5, 0.5, 0.01, 0.01}, {400, 300}, false, {4000, 3000}}, // no beyond the file
        {{100, 100}, {0, 0, 0.01, 0.01}, {1000, 1000}, true, {10954, 10954}},    // a drawing: limits
        {{4000, 3000}, {0.9, 0.9, 0.5, 0.5}, {100, 100}, false, {1000, 750}},    // cut to the picture
        {{4000, 3000}, {2, 2, 1, 1}, {100, 100}, false, {}},                     // outside it
    };
    for (const Case& c : cases)
        EXPECT_EQ(wholeForRegion(c.full, c.region, c.box, c.rendered), c.whole) << c.full << " " << c.region;
}

// Fractions are multiplied by the whole size and cut to it: 0.25 × 400 = 100 and 0.5 × 300 = 150
// give origin (100, 150) with size 200 × 150. A region under a pixel still gets one, a start at
// 0.999 × 400 = 399.6 keeps pixel 399, and one outside gives an empty rectangle.
TEST(PlayerPictureSizeTest, CoversTheRegionWithWholePixels) {
    struct Case {
        QRectF region;
        QSize whole;
        QRect pixels;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, {400, 300}, {0, 0, 400, 300}},
        {{0.25, 0.5, 0.5, 0.5}, {400, 300}, {100, 150, 200, 150}},
        {{0.001, 0.001, 0.001, 0.001}, {400, 300}, {0, 0, 1, 1}}, // less than a pixel: one
        {{0.999, 0.999, 0.5, 0.5}, {400, 300}, {399, 299, 1, 1}}, // at the edge
        {{-1, -1, 0.5, 0.5}, {400, 300}, {}},                     // outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(regionPixels(c.region, c.whole), c.pixels) << c.region;
}

} // namespace
