/*
 * Exercises PlayerPictureDecoder end to end on files written into a temporary directory, made by
 * PictureFixtures, by the vips command line run through PictureFixtures::run, or by the fixture's
 * own animation helper through the libvips C++ API. Each test calls decode or decodeRegion with a
 * box to fit, then checks the PlayerPictureResult it gets back. That means ok or an error text
 * with a cancelled flag, and for a picture its image size and pixel format, fullSize, region,
 * frames and delays. Colours are compared through near with a tolerance, since lossy formats and
 * colour conversions shift pixels. Expected sizes follow the PlayerPictureSize rules, such as
 * fitting within the box by the smaller ratio without enlarging a raster.
 */
#include "media/player/pictures/PlayerPictureDecoder.h"

#include "PlayerPicturePrinters.h"
#include "converter/pictures/PictureDecoder.h"
#include "media/player/pictures/PlayerPictureSize.h"
#include "support/PictureFixtures.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vips/vips8>

namespace {

using vips::VImage;

// True when each of red, green and blue lies within tolerance of the colour; alpha is not compared
// at all.
bool near(QRgb pixel, const QColor& colour, int tolerance = 40) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The two colours the tests expect the fixtures to show, used as targets for near.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// Each test gets a fresh temporary directory, removed with the fixture, and path names a file
// inside it.
struct PlayerPictureDecoderTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // An animation of `frames` frames of `size`, each a flat colour of its own, with `delays` in
    // milliseconds, saved by libvips in the format of the path's extension (gif, webp).
    QString animation(const QString& name, int frames, QSize size, const std::vector<int>& delays) const {
        // Without libvips initialised nothing can be written; the empty path tells callers to fail
        // or skip.
        if (!PictureDecoder::ensureInitialised())
            return {};
        try {
            std::vector<VImage> pages;
            // Frame f of n gets red f·255/(n−1) and blue 255 minus that, in integer steps added to
            // black. With 10 frames, frame 0 is (0, 0, 255) and frame 9 is (255, 0, 0). The max(…,
            // 1) keeps a single frame from dividing by zero, leaving it plain blue.
            for (int frame = 0; frame < frames; ++frame)
                pages.push_back(VImage::black(size.width(), size.height(), VImage::option()->set("bands", 3))
                                    .linear({1, 1, 1}, {double(frame * 255 / std::max(frames - 1, 1)), 0,
                                                        double(255 - frame * 255 / std::max(frames - 1, 1))})
                                    .cast(VIPS_FORMAT_UCHAR));
            // Frames are stacked top to bottom in one tall image, and page-height then marks each
            // frame's height, the layout libvips savers take as pages. copy gives an image of its
            // own, so the metadata below is set on it alone.
            VImage stacked = VImage::arrayjoin(pages, VImage::option()->set("across", 1)).copy();
            stacked.set("page-height", size.height());
            // One delay per frame, in milliseconds; loop 0 asks for endless repetition.
            stacked.set("delay", delays);
            stacked.set("loop", 0);
            const QString file = path(name);
            // libvips picks the saver from the file's extension; a format it cannot write throws
            // VError.
            stacked.write_to_file(QFile::encodeName(file).constData());
            return file;
        } catch (const vips::VError&) {
            // Clears libvips's error buffer so this failure does not leak into a later error
            // message.
            vips_error_clear();
            return {};
        }
    }
};

// Every format the converter reads opens upright at the size asked, whole or with transparency.
struct Format {
    const char* extension;
};
// Runs the test below once for each Format listed in the instantiation.
struct PlayerPictureFormatTest : PlayerPictureDecoderTest, ::testing::WithParamInterface<Format> {};

// A 300 × 200 picture in a 150 × 150 box shrinks by the smaller ratio, min(150/300, 150/200) =
// 0.5, to 150 × 100. fullSize keeps the stored size, and the region is the whole unit square.
TEST_P(PlayerPictureFormatTest, OpensAtTheSizeAsked) {
    const QString name = QStringLiteral("picture.") + QLatin1String(GetParam().extension);
    const QString file = PictureFixtures::picture(path(name), 300, 200);
    // Fixtures return an empty path when this libvips has no saver for the extension, so that
    // format is skipped rather than failed.
    if (file.isEmpty())
        GTEST_SKIP() << "this machine's libvips writes no " << GetParam().extension;
    const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {150, 150});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const PlayerPicture& picture = *result.picture;
    EXPECT_EQ(picture.image.size(), QSize(150, 100));
    EXPECT_EQ(picture.fullSize, QSize(300, 200));
    EXPECT_EQ(picture.region, QRectF(0, 0, 1, 1));
    // Opaque or premultiplied, depending on whether the file carries alpha; the test accepts no
    // other layout.
    EXPECT_TRUE(picture.image.format() == QImage::Format_RGB32 ||
                picture.image.format() == QImage::Format_ARGB32_Premultiplied)
        << picture.image.format();
    // Blue with a red block in the top-left corner, whatever the format's compression did.
    EXPECT_TRUE(near(picture.image.pixel(5, 5), kRed)) << std::hex << picture.image.pixel(5, 5);
    EXPECT_TRUE(near(picture.image.pixel(120, 80), kBlue)) << std::hex << picture.image.pixel(120, 80);
    // A still picture holds exactly one frame, identical to image, and so is not animated.
    ASSERT_EQ(picture.frames.size(), 1);
    EXPECT_EQ(picture.frames.first(), picture.image);
    EXPECT_FALSE(picture.animated());
}

// The name generator makes each instance's name its extension, so a failure reads as, for example,
// …/webp.
INSTANTIATE_TEST_SUITE_P(Formats, PlayerPictureFormatTest,
                         ::testing::Values(Format{"webp"}, Format{"tif"}, Format{"heic"}, Format{"avif"},
                                           Format{"png"}, Format{"jpg"}, Format{"gif"}, Format{"bmp"},
                                           Format{"jxl"}, Format{"jp2"}),
                         [](const auto& test) { return std::string(test.param.extension); });

// Turns one orange into 16-bit RGB, CMYK JPEG and grey and decodes each. Every result must come
// out as 8-bit RGB32, keeping the orange or, for grey, with equal channels.
TEST_F(PlayerPictureDecoderTest, ShowsEveryPixelLayoutAsEightBitRgb) {
    // An orange made by libvips, then stored as each layout.
    const QString black = path(QStringLiteral("black.v"));
    const QString orange = path(QStringLiteral("orange.png"));
    // vips black writes a 40 × 20 three-band zero image; linear then adds 200, 100 and 50 to its
    // bands and casts to 8 bits, giving a flat orange.
    ASSERT_TRUE(PictureFixtures::run(QStringLiteral("vips"),
                                     {QStringLiteral("black"), black, QStringLiteral("40"),
                                      QStringLiteral("20"), QStringLiteral("--bands"), QStringLiteral("3")}));
    ASSERT_TRUE(PictureFixtures::run(QStringLiteral("vips"),
                                     {QStringLiteral("linear"), black, orange, QStringLiteral("1 1 1"),
                                      QStringLiteral("200 100 50"), QStringLiteral("--uchar")}));
    struct Case {
        QString name;
        QStringList command; // turns `orange` into `name`
        QImage::Format format;
        // For grey the pixel is checked for equal channels instead of the orange, since b-w drops
        // the hue.
        bool grey;
    };
    const Case cases[] = {
        {QStringLiteral("deep.png"),
         {QStringLiteral("colourspace"), QStringLiteral("rgb16")},
         QImage::Format_RGB32,
         false},
        {QStringLiteral("print.jpg"),
         {QStringLiteral("colourspace"), QStringLiteral("cmyk")},
         QImage::Format_RGB32,
         false},
        {QStringLiteral("grey.png"),
         {QStringLiteral("colourspace"), QStringLiteral("b-w")},
         QImage::Format_RGB32,
         true},
    };
    for (const Case& c : cases) {
        const QString file = path(c.name);
        // Runs vips with the case's operation, orange as input, the case's file as output and the
        // target colourspace as the last argument.
        ASSERT_TRUE(PictureFixtures::run(QStringLiteral("vips"), {c.command[0], orange, file, c.command[1]}))
            << c.name.toStdString();
        // The box equals the stored size, so nothing is scaled and the centre pixel (20, 10) shows
        // the flat colour.
        const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {40, 20});
        ASSERT_TRUE(result.ok()) << c.name.toStdString();
        const QImage& image = result.picture->image;
        EXPECT_EQ(image.format(), c.format) << c.name.toStdString();
        const QRgb pixel = image.pixel(20, 10);
        if (c.grey)
            EXPECT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel))
                << c.name.toStdString() << " " << std::hex << pixel;
        else
            EXPECT_TRUE(near(pixel, QColor(200, 100, 50)))
                << c.name.toStdString() << " " << std::hex << pixel;
    }
    // Grey with half transparency: premultiplied, its alpha kept.
    const QString grey = path(QStringLiteral("grey.png"));
    // grey.png was written by the loop's third case, so this step must come after the loop.
    // bandjoin_const appends a constant band of 128, which the PNG saver stores as alpha beside
    // the grey.
    const QString veiled = path(QStringLiteral("veiled.png"));
    ASSERT_TRUE(PictureFixtures::run(
        QStringLiteral("vips"), {QStringLiteral("bandjoin_const"), grey, veiled, QStringLiteral("128")}));
    const PlayerPictureResult result = PlayerPictureDecoder::decode(veiled, {40, 20});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.picture->image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(result.picture->image.pixel(20, 10)), 128);
}

// 6000 × 4000 in 1920 × 1080 scales by 1080/4000 = 0.27 to 1620 × 1080, and 8160 × 6120 by
// 1080/6120 to 1440 × 1080. fullSize still reports the stored size.
TEST_F(PlayerPictureDecoderTest, ShrinksLargePhotosWhileLoading) {
    struct Case {
        QSize stored;
        QSize shown;
    };
    // 24 and 50 megapixels: only what the screen shows is kept.
    for (const Case& c : {Case{{6000, 4000}, {1620, 1080}}, Case{{8160, 6120}, {1440, 1080}}}) {
        const QString file = PictureFixtures::black(
            path(QStringLiteral("photo-%1.jpg").arg(c.stored.width())), c.stored.width(), c.stored.height());
        ASSERT_FALSE(file.isEmpty());
        const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {1920, 1080});
        ASSERT_TRUE(result.ok()) << c.stored << ": " << result.error.toStdString();
        EXPECT_EQ(result.picture->image.size(), c.shown) << c.stored;
        EXPECT_EQ(result.picture->fullSize, c.stored);
    }
}

// Whatever orientation the JPEG declares, a half turn for 3 and a quarter turn for 6 and 8, the
// decoded picture must be 300 × 200 with red at the top-left and blue at the bottom-right.
TEST_F(PlayerPictureDecoderTest, TurnsPhotosUpright) {
    for (const int orientation : {3, 6, 8}) {
        const QString file = PictureFixtures::picture(path(QStringLiteral("turned-%1.jpg").arg(orientation)),
                                                      300, 200, {.orientation = orientation});
        ASSERT_FALSE(file.isEmpty());
        const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {1920, 1080});
        ASSERT_TRUE(result.ok()) << orientation;
        const QImage& image = result.picture->image;
        EXPECT_EQ(image.size(), QSize(300, 200)) << orientation;
        EXPECT_EQ(result.picture->fullSize, QSize(300, 200)) << orientation;
        EXPECT_TRUE(near(image.pixel(10, 10), kRed)) << orientation;
        EXPECT_TRUE(near(image.pixel(290, 190), kBlue)) << orientation;
    }
}

// 30000 × 30000 is 900 megapixels, and a PNG is decoded whole with no shrink while loading. The
// decoder must refuse it and report an error, not a cancellation.
TEST_F(PlayerPictureDecoderTest, RefusesADecompressionBomb) {
    // About 100 kilobytes declaring 900 megapixels, every one of which PNG must decode.
    const QString bomb = path(QStringLiteral("bomb.png"));
    ASSERT_TRUE(PictureFixtures::run(
        QStringLiteral("vips"), {QStringLiteral("black"), bomb + QStringLiteral("[compression=9,bitdepth=1]"),
                                 QStringLiteral("30000"), QStringLiteral("30000")}));
    // Guards the premise: only a small file makes this a case of compression hiding the decoded
    // size.
    ASSERT_LT(QFileInfo(bomb).size(), 200 * 1024);
    const PlayerPictureResult result = PlayerPictureDecoder::decode(bomb, {1920, 1080});
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.error.contains(QStringLiteral("too large"))) << result.error.toStdString();
}

// An SVG is rendered at the fitted size: 20000 × 20000 in 1920 × 1080 gives 1080 × 1080, while
// fullSize keeps the declared 20000 × 20000.
TEST_F(PlayerPictureDecoderTest, RendersALargeDrawingAtTheSizeShown) {
    const QString drawing = PictureFixtures::svg(path(QStringLiteral("huge.svg")), 20000, 20000);
    ASSERT_FALSE(drawing.isEmpty());
    const PlayerPictureResult result = PlayerPictureDecoder::decode(drawing, {1920, 1080});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.picture->image.size(), QSize(1080, 1080));
    EXPECT_EQ(result.picture->fullSize, QSize(20000, 20000));
    // A small drawing is enlarged to the size shown, being drawn rather than stretched.
    const QString icon = PictureFixtures::svg(path(QStringLiteral("icon.svg")), 32, 16);
    const PlayerPictureResult large = PlayerPictureDecoder::decode(icon, {1920, 1080});
    ASSERT_TRUE(large.ok()) << large.error.toStdString();
    // 32 × 16 scaled by min(1920/32, 1080/16) = min(60, 67.5) = 60 gives 1920 × 960.
    EXPECT_EQ(large.picture->image.size(), QSize(1920, 960));
}

// Scaling 1 × 20000 by 1080/20000 = 0.054 would round the width to zero, so it must stay one
// pixel. The red near the top and the blue further down must both survive the shrink.
TEST_F(PlayerPictureDecoderTest, DrawsAThinStripAtLeastOnePixelWide) {
    const QString strip = PictureFixtures::picture(path(QStringLiteral("strip.png")), 1, 20000);
    ASSERT_FALSE(strip.isEmpty());
    const PlayerPictureResult result = PlayerPictureDecoder::decode(strip, {1920, 1080});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QImage& image = result.picture->image;
    ASSERT_EQ(image.size(), QSize(1, 1080));
    EXPECT_TRUE(near(image.pixel(0, 10), kRed)) << std::hex << image.pixel(0, 10);
    EXPECT_TRUE(near(image.pixel(0, 1000), kBlue)) << std::hex << image.pixel(0, 1000);
}

// The box equals the stored size, so pixels map one to one. The transparent left reads alpha 0,
// and the right reads exactly opaque blue, since PNG is lossless and qRgb sets alpha 255.
TEST_F(PlayerPictureDecoderTest, KeepsTransparencyPremultiplied) {
    const QString file =
        PictureFixtures::picture(path(QStringLiteral("half.png")), 200, 100, {.transparentLeft = true});
    ASSERT_FALSE(file.isEmpty());
    const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {200, 100});
    ASSERT_TRUE(result.ok());
    const QImage& image = result.picture->image;
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(image.pixel(10, 50)), 0);
    EXPECT_EQ(image.pixel(150, 50), qRgb(0, 0, 255));
}

// Runs once per format; a fixture libvips cannot write is recorded as a failure without stopping
// the other format.
TEST_F(PlayerPictureDecoderTest, PlaysEveryFrameOfAnAnimationWithItsDelay) {
    for (const char* extension : {"gif", "webp"}) {
        // No delay for the first frame: shown as long as browsers show it.
        std::vector<int> delays(10, 50);
        // frameDelay turns this 0 into 100 ms, the first expected delay, while the 50 ms frames
        // keep theirs.
        delays[0] = 0;
        const QString file =
            animation(QStringLiteral("moving.") + QLatin1String(extension), 10, {200, 100}, delays);
        if (file.isEmpty()) {
            ADD_FAILURE() << "no animated " << extension << " fixture";
            continue;
        }
        // 200 × 100 in a 100 × 100 box halves to 100 × 50, and every frame must share that size.
        const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {100, 100});
        ASSERT_TRUE(result.ok()) << extension << ": " << result.error.toStdString();
        const PlayerPicture& picture = *result.picture;
        EXPECT_TRUE(picture.animated()) << extension;
        ASSERT_EQ(picture.frames.size(), 10) << extension;
        EXPECT_EQ(picture.delays, QList<int>({100, 50, 50, 50, 50, 50, 50, 50, 50, 50})) << extension;
        EXPECT_EQ(picture.fullSize, QSize(200, 100)) << extension;
        for (const QImage& frame : picture.frames)
            EXPECT_EQ(frame.size(), QSize(100, 50)) << extension;
        EXPECT_EQ(picture.image, picture.frames.first()) << extension;
        // From blue to red, frame by frame.
        EXPECT_TRUE(near(picture.frames.first().pixel(50, 25), kBlue)) << extension;
        // The helper paints frame 0 blue and the last frame red, so both ends matching shows the
        // frames kept their order.
        EXPECT_TRUE(near(picture.frames.last().pixel(50, 25), kRed)) << extension;
    }
}

// At 1920 × 1080, framesKept refuses all 33 frames, so only the first is decoded and the result is
// a still. At 480 × 270, a quarter each way, each frame takes a sixteenth of the memory and every
// frame is kept.
TEST_F(PlayerPictureDecoderTest, ShowsTheFirstFrameStillWhenTheFramesWouldTakeTooMuchMemory) {
    // 33 full-HD frames take 261 MiB, over the budget.
    const QString file = animation(QStringLiteral("long.webp"), 33, {1920, 1080}, std::vector<int>(33, 40));
    ASSERT_FALSE(file.isEmpty());
    const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {1920, 1080});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.picture->frames.size(), 1);
    EXPECT_EQ(result.picture->image.size(), QSize(1920, 1080));
    EXPECT_TRUE(near(result.picture->image.pixel(50, 50), kBlue));
    // Shown smaller, every frame fits.
    const PlayerPictureResult small = PlayerPictureDecoder::decode(file, {480, 270});
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small.picture->frames.size(), 33);
}

// Decodes a 4000 × 3000 picture whole at 400 × 300, a tenth of its size, then three regions at the
// same screen size. Each region must carry more pixels per unit of picture than the whole did.
TEST_F(PlayerPictureDecoderTest, DecodesARegionAtMoreDetailThanTheWholePicture) {
    const QString file = PictureFixtures::picture(path(QStringLiteral("detail.jpg")), 4000, 3000);
    ASSERT_FALSE(file.isEmpty());
    const QSize screen(400, 300);
    const PlayerPictureResult whole = PlayerPictureDecoder::decode(file, screen);
    ASSERT_TRUE(whole.ok());
    ASSERT_EQ(whole.picture->image.size(), screen);

    struct Case {
        QRectF region;
        QSize size;
        QColor colour;
    };
    // The quarter spans 1000 × 750 file pixels and fits the screen at 400 × 300, and the centre
    // half spans 2000 × 1500, also fitting at 400 × 300. The hundredth spans only 40 × 30 file
    // pixels and is not enlarged past them.
    const Case cases[] = {
        {{0, 0, 0.25, 0.25}, {400, 300}, kRed},    // the red block fills the screen
        {{0.5, 0.5, 0.5, 0.5}, {400, 300}, kBlue}, // twice the detail of the whole picture
        {{0.5, 0.5, 0.01, 0.01}, {40, 30}, kBlue}, // no more detail than the file has
    };
    for (const Case& c : cases) {
        const PlayerPictureResult part = PlayerPictureDecoder::decodeRegion(file, c.region, screen);
        ASSERT_TRUE(part.ok()) << c.region;
        const PlayerPicture& picture = *part.picture;
        EXPECT_EQ(picture.image.size(), c.size) << c.region;
        EXPECT_EQ(picture.fullSize, QSize(4000, 3000));
        // Compared with a tolerance, since the returned region can differ slightly from the one
        // asked.
        EXPECT_NEAR(picture.region.x(), c.region.x(), 0.01) << c.region;
        EXPECT_NEAR(picture.region.width(), c.region.width(), 0.01) << c.region;
        // Pixels for each of the picture's: more than the whole picture gives.
        EXPECT_GT(picture.image.width() / picture.region.width(), 1.9 * whole.picture->image.width())
            << c.region;
        // With the whole 400 wide, the bar above is 760: the quarter gives 400/0.25 = 1600, the
        // centre half 800 and the hundredth 4000.
        EXPECT_TRUE(near(picture.image.pixel(c.size.width() / 2, c.size.height() / 2), c.colour)) << c.region;
    }
}

// Region fractions refer to the upright picture, not the stored pixels. With orientation 6, the
// top-left fifth of the upright 300 × 200 picture, 60 × 40, must be red and the bottom-right fifth
// blue.
TEST_F(PlayerPictureDecoderTest, TakesRegionsOfTheUprightPicture) {
    const QString file =
        PictureFixtures::picture(path(QStringLiteral("turned.jpg")), 300, 200, {.orientation = 6});
    ASSERT_FALSE(file.isEmpty());
    const PlayerPictureResult top = PlayerPictureDecoder::decodeRegion(file, {0, 0, 0.2, 0.2}, {60, 40});
    ASSERT_TRUE(top.ok());
    EXPECT_EQ(top.picture->image.size(), QSize(60, 40));
    EXPECT_TRUE(near(top.picture->image.pixel(30, 20), kRed));
    const PlayerPictureResult bottom =
        PlayerPictureDecoder::decodeRegion(file, {0.8, 0.8, 0.2, 0.2}, {60, 40});
    ASSERT_TRUE(bottom.ok());
    EXPECT_TRUE(near(bottom.picture->image.pixel(30, 20), kBlue));
}

// Accented and CJK letters, spaces and brackets must reach the decoder intact. Brackets matter
// because libvips reads [options] after a file name, as the bomb test relies on.
TEST_F(PlayerPictureDecoderTest, OpensNamesBeyondAscii) {
    const QString file = PictureFixtures::picture(path(QStringLiteral("été 写真 [1].png")), 30, 20);
    ASSERT_FALSE(file.isEmpty());
    const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {30, 20});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.picture->image.size(), QSize(30, 20));
}

// A text file named as a picture, an empty file and a missing one each fail with an error text and
// no cancelled flag.
TEST_F(PlayerPictureDecoderTest, FailsPlainlyOnWhatIsNotAPicture) {
    const QString text = TestSupport::writeFile(path(QStringLiteral("notes.png")), "just some words\n");
    const QString empty = TestSupport::writeFile(path(QStringLiteral("empty.jpg")), {});
    for (const QString& file : {text, empty, path(QStringLiteral("missing.jpg"))}) {
        const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {100, 100});
        EXPECT_FALSE(result.ok()) << file.toStdString();
        EXPECT_FALSE(result.cancelled) << file.toStdString();
        EXPECT_FALSE(result.error.isEmpty()) << file.toStdString();
    }
    const PlayerPictureResult outside = PlayerPictureDecoder::decodeRegion(
        PictureFixtures::picture(path(QStringLiteral("p.png")), 30, 20), {2, 2, 1, 1}, {30, 20});
    EXPECT_FALSE(outside.ok());
}

// A control cancelled before decode starts must give a failed result flagged as cancelled rather
// than an error.
TEST_F(PlayerPictureDecoderTest, StopsWhenCancelled) {
    const QString file = PictureFixtures::black(path(QStringLiteral("photo.jpg")), 6000, 4000);
    ASSERT_FALSE(file.isEmpty());
    const ConvertControlPtr control = ConvertControl::make();
    control->cancel();
    const PlayerPictureResult result = PlayerPictureDecoder::decode(file, {1920, 1080}, control);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.cancelled);
}

} // namespace
