/*
 * Tests PictureDecoder. open() reads only a picture's header, giving its stored size, its
 * orientation tag and the libvips loader's name, and returns nothing for files that are not
 * pictures. image() decodes an opened source, shrinks it so its longest side fits maxSize, and
 * applies the orientation. It can also flatten transparency into three bands. decodes() checks
 * whether the whole file can really be decoded. Vector sources (SVG, PDF) are drawn at a size held
 * within the PDF page limits.
 */
#include "converter/pictures/PictureDecoder.h"

#include "support/PictureFixtures.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct PictureDecoderTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(PictureDecoderTest, OpensAPictureWithoutDecodingIt) {
    // The fixture draws a 64 × 48 picture with orientation tag 6, so the file stores it turned, as
    // 48 × 64.
    const QString jpeg =
        PictureFixtures::picture(path(QStringLiteral("photo.jpg")), 64, 48, {.orientation = 6});
    ASSERT_FALSE(jpeg.isEmpty());
    const auto source = PictureDecoder::open(jpeg);
    ASSERT_TRUE(source);
    // The stored size, before the orientation is applied.
    EXPECT_EQ(source->width, 48);
    EXPECT_EQ(source->height, 64);
    EXPECT_EQ(source->orientation, 6);
    EXPECT_EQ(source->loader, QStringLiteral("jpegload"));
}

TEST_F(PictureDecoderTest, RefusesWhatIsNotAPicture) {
    const QString empty = TestSupport::writeFile(path(QStringLiteral("empty.jpg")), {});
    const QString text = TestSupport::writeFile(path(QStringLiteral("notes.png")), "just some words\n");
    // An empty file, text under a picture extension, and a missing path are all refused at open().
    for (const QString& file : {empty, text, path(QStringLiteral("missing.png"))})
        EXPECT_FALSE(PictureDecoder::open(file)) << file.toStdString();
}

TEST_F(PictureDecoderTest, LimitsTheLongestSideAndNeverEnlarges) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("camera.jpg")), 4000, 3000);
    const auto source = PictureDecoder::open(photo);
    ASSERT_TRUE(source);
    struct Case {
        int maxSize;
        int width;
        int height;
    };
    // For a 4000 × 3000 source, 1920 scales by 1920/4000 = 0.48, giving 1920 × 1440. 8000 and 4000
    // leave it as it is, since it is never enlarged. 0 and −5 mean no limit. With 1, the height
    // works out to 0.75 yet comes out as 1, so no side drops to zero.
    for (const Case& c : {Case{1920, 1920, 1440}, Case{8000, 4000, 3000}, Case{0, 4000, 3000},
                          Case{-5, 4000, 3000}, Case{4000, 4000, 3000}, Case{1, 1, 1}}) {
        const auto picture = PictureDecoder::image(*source, c.maxSize, false);
        ASSERT_TRUE(picture) << c.maxSize;
        EXPECT_EQ(picture->width(), c.width) << c.maxSize;
        EXPECT_EQ(picture->height(), c.height) << c.maxSize;
    }
}

TEST_F(PictureDecoderTest, AppliesTheOrientationTag) {
    const QString photo =
        PictureFixtures::picture(path(QStringLiteral("turned.jpg")), 300, 200, {.orientation = 6});
    const auto source = PictureDecoder::open(photo);
    ASSERT_TRUE(source);
    // The tag turns the stored 200 × 300 upright to 300 × 200 before the limit applies, so 150 on
    // the longest side gives 150 × 100.
    const auto picture = PictureDecoder::image(*source, 150, false);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 150);
    EXPECT_EQ(picture->height(), 100);
}

TEST_F(PictureDecoderTest, FlattensTransparencyOnlyWhenAsked) {
    const QString png =
        PictureFixtures::picture(path(QStringLiteral("clear.png")), 40, 20, {.transparentLeft = true});
    const auto source = PictureDecoder::open(png);
    ASSERT_TRUE(source);
    const auto kept = PictureDecoder::image(*source, 0, false);
    // Flattening is what drops the alpha band here: the kept picture has 4 bands, the flat one has
    // 3.
    const auto flat = PictureDecoder::image(*source, 0, true);
    ASSERT_TRUE(kept && flat);
    EXPECT_TRUE(kept->hasAlpha());
    EXPECT_EQ(kept->bands(), 4);
    EXPECT_FALSE(flat->hasAlpha());
    EXPECT_EQ(flat->bands(), 3);
    // An opaque picture is left as it is.
    const QString opaque = PictureFixtures::picture(path(QStringLiteral("opaque.png")), 40, 20);
    // The opaque PNG, asked to flatten, still has 3 bands, since there is no alpha to remove.
    const auto plain = PictureDecoder::image(*PictureDecoder::open(opaque), 0, true);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->bands(), 3);
}

TEST_F(PictureDecoderTest, NoticesATruncatedPicture) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("whole.jpg")), 400, 300);
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString cut = TestSupport::writeFile(path(QStringLiteral("cut.jpg")), bytes.left(bytes.size() / 2));

    const auto whole = PictureDecoder::open(photo);
    // Half a JPEG still opens, because its header is intact.
    const auto truncated = PictureDecoder::open(cut);
    ASSERT_TRUE(whole && truncated); // the header is intact
    EXPECT_TRUE(PictureDecoder::decodes(*whole, 0));
    // Only decodes() notices that half the data is missing.
    EXPECT_FALSE(PictureDecoder::decodes(*truncated, 0));
}

// A vector picture declares its size for free: it is drawn no larger than a PDF page may be,
// keeping its shape, and a size limit still applies below that.
TEST_F(PictureDecoderTest, VectorPicturesAreDrawnWithinThePageLimits) {
    struct Case {
        QString file;
        int maxSize;
        int width;
        int height;
    };
    // The page limits cap a side at 20000 and the pixel count at what the shrink factor 0.109545
    // gives. A 100000 square is cut by that factor to 10954.5, which comes out as 10954. A 60000 ×
    // 1000 strip is held by the side limit to 1/3, giving 20000 × 333. A maxSize of 640 cuts below
    // the page limits. A small SVG keeps its own 300 × 200. A PDF cropped to 50000 × 50000 lands
    // on the same 10954 square.
    const Case cases[] = {
        {PictureFixtures::svg(path(QStringLiteral("huge.svg")), 100000, 100000), 0, 10954, 10954},
        {PictureFixtures::svg(path(QStringLiteral("long.svg")), 60000, 1000), 0, 20000, 333},
        {PictureFixtures::svg(path(QStringLiteral("huge.svg")), 100000, 100000), 640, 640, 640},
        {PictureFixtures::svg(path(QStringLiteral("small.svg")), 300, 200), 0, 300, 200},
        {PictureFixtures::croppedPdf(path(QStringLiteral("poster.pdf")), {50000, 50000}, {50000, 50000}), 0,
         10954, 10954},
    };
    for (const Case& c : cases) {
        const auto source = PictureDecoder::open(c.file);
        ASSERT_TRUE(source) << c.file.toStdString();
        const auto picture = PictureDecoder::image(*source, c.maxSize, false);
        ASSERT_TRUE(picture) << c.file.toStdString();
        EXPECT_EQ(picture->width(), c.width) << c.file.toStdString() << " " << c.maxSize;
        EXPECT_EQ(picture->height(), c.height) << c.file.toStdString() << " " << c.maxSize;
    }
}

} // namespace
