#include "converter/pictures/PictureWriter.h"

#include "converter/pictures/PictureDecoder.h"

#include "support/PictureFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using PictureWriter::Backend;
using PictureWriter::Format;

TEST(PictureWriterTest, TargetsMapToFormats) {
    EXPECT_EQ(PictureWriter::formatFor(QStringLiteral("jpeg")), Format::jpeg);
    EXPECT_EQ(PictureWriter::formatFor(QStringLiteral("png")), Format::png);
    EXPECT_EQ(PictureWriter::formatFor(QStringLiteral("heic")), Format::heic);
    EXPECT_EQ(PictureWriter::formatFor(QStringLiteral("tiff")), Format::tiff);
    EXPECT_EQ(PictureWriter::formatFor(QStringLiteral("bmp")), Format::bmp);
    EXPECT_EQ(PictureWriter::formatFor(QStringLiteral("ico")), Format::ico);
    EXPECT_EQ(PictureWriter::formatFor(QStringLiteral("gif-still")), Format::gif);
}

TEST(PictureWriterTest, ThisSystemWritesEveryPictureFormat) {
    for (Format format :
         {Format::jpeg, Format::png, Format::heic, Format::tiff, Format::bmp, Format::ico, Format::gif})
        EXPECT_TRUE(PictureWriter::canWrite(format)) << int(format);
}

// Where vips has no ImageMagick saver, BMP and ICO come from Qt's writers.
TEST(PictureWriterTest, BmpAndIcoFallBackToQtsWriters) {
    QTemporaryDir dir;
    ASSERT_TRUE(PictureWriter::canWrite(Format::bmp, Backend::qt));
    ASSERT_TRUE(PictureWriter::canWrite(Format::ico, Backend::qt));
    struct Case {
        Format format;
        const char* type;
        bool transparent;
        int bands;
    };
    for (const Case& c : {Case{Format::bmp, "bmp", false, 3}, Case{Format::ico, "ico", true, 4}}) {
        const QString input = PictureFixtures::picture(dir.filePath(QStringLiteral("in-%1.png").arg(c.type)),
                                                       48, 32, {.transparentLeft = c.transparent});
        const auto source = PictureDecoder::open(input);
        ASSERT_TRUE(source);
        const auto picture = PictureDecoder::image(*source, 0, c.format == Format::bmp);
        ASSERT_TRUE(picture);
        const QString output = dir.filePath(QStringLiteral("out.") + QString::fromLatin1(c.type));
        ASSERT_TRUE(PictureWriter::write(*picture, output, c.format, 82, Backend::qt));
        EXPECT_EQ(PictureFixtures::sniff(output), QString::fromLatin1(c.type));
        const auto info = PictureFixtures::info(output);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, 48);
        EXPECT_EQ(info->height, 32);
        const QImage shown = PictureFixtures::upright(output);
        EXPECT_GT(shown.pixelColor(40, 30).blue(), 200);
        if (c.transparent)
            EXPECT_LT(shown.pixelColor(2, 2).alpha(), 10);
        else
            EXPECT_GT(shown.pixelColor(2, 2).red(), 200);
    }
}

TEST(PictureWriterTest, AFailedWriteReportsFalse) {
    QTemporaryDir dir;
    const QString input = PictureFixtures::picture(dir.filePath(QStringLiteral("in.png")), 8, 8);
    const auto picture = PictureDecoder::image(*PictureDecoder::open(input), 0, false);
    ASSERT_TRUE(picture);
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/out.png"));
    EXPECT_FALSE(PictureWriter::write(*picture, nowhere, Format::png, 82));
    EXPECT_FALSE(PictureWriter::write(*picture, nowhere, Format::bmp, 82, Backend::qt));
    EXPECT_FALSE(PictureWriter::write(Picture(), dir.filePath(QStringLiteral("null.png")), Format::png, 82));
}

// What each encoder takes; HEIC's crashes beyond 2 GiB of pixels, so it is held to half that;
// the others fail with an error, later and less plainly.
TEST(PictureWriterTest, EncodersTakePicturesUpToWhatTheySurvive) {
    struct Case {
        Format format;
        int width;
        int height;
        int bands;
        int bytes;
        bool fits;
    };
    const Case cases[] = {
        {Format::heic, 16384, 16384, 4, 1, true},   // the largest square with alpha
        {Format::heic, 16384, 16384, 4, 2, false},  // the same in 16 bits
        {Format::heic, 18900, 18900, 3, 1, true},   // RGB takes a little more
        {Format::heic, 19000, 19000, 3, 1, false},  //
        {Format::heic, 19000, 19000, 1, 1, false},  // grey is encoded as RGB
        {Format::heic, 30000, 30000, 1, 1, false},  // crashed the encoder
        {Format::heic, 100000, 100, 3, 1, true},    // a long strip is not large
        {Format::jpeg, 65500, 100, 3, 1, true},     //
        {Format::jpeg, 100, 65501, 3, 1, false},    // beyond libjpeg's dimensions
        {Format::gif, 65535, 100, 3, 1, true},      //
        {Format::gif, 65536, 100, 3, 1, false},     // beyond 16 bits
        {Format::gif, 65535, 8192, 3, 1, true},     // the most pixels libvips' saver takes
        {Format::gif, 65535, 8193, 3, 1, false},    //
        {Format::bmp, 11585, 11585, 3, 1, true},    // the most ImageMagick's pixel cache takes
        {Format::bmp, 11586, 11586, 3, 1, false},   //
        {Format::bmp, 16385, 100, 3, 1, false},     // beyond its side limit
        {Format::ico, 256, 256, 4, 1, true},        //
        {Format::png, 100000, 100000, 4, 2, true},  // written a strip at a time
        {Format::tiff, 100000, 100000, 4, 2, true}, //
        {Format::png, 0, 100, 3, 1, false},         // nothing to write
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureWriter::fits(c.format, c.width, c.height, c.bands, c.bytes), c.fits)
            << int(c.format) << " " << c.width << " × " << c.height << " × " << c.bands << " × " << c.bytes;
}

} // namespace
