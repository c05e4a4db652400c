/*
 * Tests PdfPictureWriter, which writes one PDF page for each picture it is given. A picture
 * arrives either as a JPEG file with its width, height and band count, or as a decoded Picture.
 * Each add returns Page::added, Page::skipped or Page::failed. A skipped picture leaves the
 * document sound and later pages still go in. A failed add, or a failed finish(), leaves an errno
 * value in error(). The fixture's decoded() prepares pictures the same way the converter hands
 * them to the writer.
 */
#include "converter/pictures/PdfPictureWriter.h"

#include "converter/pictures/PictureDecoder.h"

#include "support/PictureFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Page = PdfPictureWriter::Page;

// Each test gets its own temporary directory, which QTemporaryDir deletes along with everything in
// it when the fixture ends.
struct PdfPictureWriterTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // The picture in `file` as the writer takes it: decoded lazily, in 8-bit sRGB.
    static Picture decoded(const QString& file) {
        const auto source = PictureDecoder::open(file);
        // A file that cannot even be opened yields a null Picture, and the writer is then given
        // that.
        if (!source)
            return {};
        // A maxSize of 0 means no size limit, and false keeps any alpha channel.
        const auto picture = PictureDecoder::image(*source, 0, false);
        return picture ? PictureDecoder::srgb8(*picture) : Picture();
    }
};

TEST_F(PdfPictureWriterTest, WritesAPagePerPictureAtItsPixelSize) {
    const QString jpeg = PictureFixtures::picture(path(QStringLiteral("photo.jpg")), 120, 90);
    const Picture png = decoded(PictureFixtures::picture(path(QStringLiteral("plain.png")), 50, 70));
    // The output already holds other bytes, so the test also shows that finish() replaces the old
    // contents rather than appending to them.
    const QString output = TestSupport::writeFile(path(QStringLiteral("out.pdf")), "old contents, replaced");
    PdfPictureWriter pdf(output);
    // The arguments are path, width, height, band count (3 for RGB) and a cancel control, where {}
    // means none.
    EXPECT_EQ(pdf.addJpeg(jpeg, 120, 90, 3, {}), Page::added);
    EXPECT_EQ(pdf.addPicture(png, Picture(), {}), Page::added);
    EXPECT_EQ(pdf.pageCount(), 2);
    ASSERT_TRUE(pdf.finish());
    EXPECT_EQ(pdf.error(), 0);
    EXPECT_TRUE(PictureFixtures::pdfIsSound(output));
    // A page measures the picture's pixel size in PDF units, so the 120 × 90 pixel JPEG gives a
    // 120 × 90 page.
    EXPECT_EQ(PictureFixtures::pdfPageSizes(output), (QList<QSizeF>{QSizeF(120, 90), QSizeF(50, 70)}));
}

TEST_F(PdfPictureWriterTest, PicturesThatCannotBeReadAreTakenBackAndThePdfStaysSound) {
    const QString whole = PictureFixtures::picture(path(QStringLiteral("whole.png")), 400, 300);
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString cutPng =
        TestSupport::writeFile(path(QStringLiteral("cut.png")), bytes.left(bytes.size() / 2));
    const QString jpeg = PictureFixtures::picture(path(QStringLiteral("photo.jpg")), 64, 48);
    QFile jpegFile(jpeg);
    ASSERT_TRUE(jpegFile.open(QIODevice::ReadOnly));
    const QString cutJpeg =
        TestSupport::writeFile(path(QStringLiteral("cut.jpg")), jpegFile.readAll().chopped(200));

    const QString output = TestSupport::writeFile(path(QStringLiteral("out.pdf")), {});
    PdfPictureWriter pdf(output);
    EXPECT_EQ(pdf.addPicture(decoded(cutPng), Picture(), {}), Page::skipped);
    EXPECT_EQ(pdf.addJpeg(cutJpeg, 64, 48, 3, {}), Page::skipped);
    EXPECT_EQ(pdf.addJpeg(path(QStringLiteral("missing.jpg")), 64, 48, 3, {}), Page::skipped);
    // The same readable JPEG, declared with 4 bands, is refused instead of being passed through.
    EXPECT_EQ(pdf.addJpeg(jpeg, 64, 48, 4, {}), Page::skipped); // CMYK data is not passed through
    // After four skips, a good picture is still accepted, and it becomes the document's only page.
    EXPECT_EQ(pdf.addPicture(decoded(whole), Picture(), {}), Page::added);
    ASSERT_TRUE(pdf.finish());
    EXPECT_TRUE(PictureFixtures::pdfIsSound(output));
    EXPECT_EQ(PictureFixtures::pdfPageSizes(output), QList<QSizeF>{QSizeF(400, 300)});
}

TEST_F(PdfPictureWriterTest, AFailedWriteOrAStopFailsWithTheReason) {
    const QString input = PictureFixtures::picture(path(QStringLiteral("in.png")), 300, 200);
    {
        // Every write to /dev/full fails as on a full disk.
        PdfPictureWriter full(QStringLiteral("/dev/full"));
        // The add's result is not checked here; the full disk must show up as finish() returning
        // false with ENOSPC.
        full.addPicture(decoded(input), Picture(), {});
        EXPECT_FALSE(full.finish());
        EXPECT_EQ(full.error(), ENOSPC);
    }
    {
        // The folder does not exist, so the very first add fails at once with ENOENT, without
        // waiting for finish().
        PdfPictureWriter nowhere(path(QStringLiteral("no/such/folder.pdf")));
        EXPECT_EQ(nowhere.addPicture(decoded(input), Picture(), {}), Page::failed);
        EXPECT_EQ(nowhere.error(), ENOENT);
    }
    {
        const auto control = ConvertControl::make();
        // The control is cancelled before anything is added, so the add fails and no page is
        // counted.
        control->cancel();
        PdfPictureWriter stopped(TestSupport::writeFile(path(QStringLiteral("stopped.pdf")), {}));
        EXPECT_EQ(stopped.addPicture(decoded(input), Picture(), control), Page::failed);
        EXPECT_EQ(stopped.pageCount(), 0);
    }
}

} // namespace
