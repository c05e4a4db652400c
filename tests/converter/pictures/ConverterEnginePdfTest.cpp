/*
 * Runs ConverterEngine::convertPDF on PDFs that fixtures build with sized pages and lines of text
 * in a per-test temporary folder. Each check converts them into either a folder of page pictures
 * or a single text file, then inspects the names, formats, pixel sizes, text and whatever is left
 * in the folder. The picture targets write numbered Page files, or a lone Page file for a one-page
 * document, scaled from the page's points by a factor that follows the quality. ConvertControl
 * objects let tests stop a conversion, either before the call or from the main thread while a
 * QtConcurrent worker runs. They also report where an output was saved when its name was already
 * taken.
 */
#include "converter/ConverterEngine.h"
#include "converter/queue/ConversionJournal.h"

#include "support/ConverterTestSupport.h"
#include "support/PictureFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

using ConverterTestSupport::message;
using ConverterTestSupport::target;

using PictureFixtures::PdfPage;
using PictureFixtures::PdfText;

struct ConverterEnginePdfTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Lists folders as well as files, hidden ones included, sorted by name so that expected lists
    // compare directly.
    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Three pages of differing sizes in points, each with one line of text.
    QString threePages() {
        return PictureFixtures::pdf(path(QStringLiteral("three.pdf")),
                                    {PdfPage{{200, 100}, {{QStringLiteral("First page")}}},
                                     PdfPage{{300, 150}, {{QStringLiteral("Second page")}}},
                                     PdfPage{{100, 250}, {{QStringLiteral("Third page")}}}});
    }
};

TEST_F(ConverterEnginePdfTest, EachPageBecomesAPictureAtTwiceItsPointSize) {
    const QString pdf = threePages();
    const QString folder = path(QStringLiteral("three pages"));
    ASSERT_EQ(message(ConverterEngine::convertPDF(pdf, folder, target("pdf-png"), {})),
              QStringLiteral("(success)"));
    // One numbered name per page, in page order.
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("Page 1.png"), QStringLiteral("Page 2.png"),
                                            QStringLiteral("Page 3.png")}));
    // Twice the point sizes 200 × 100, 300 × 150 and 100 × 250.
    const QSize expected[] = {{400, 200}, {600, 300}, {200, 500}};
    for (int page = 1; page <= 3; ++page) {
        const QString file = folder + QStringLiteral("/Page %1.png").arg(page);
        EXPECT_EQ(PictureFixtures::sniff(file), QStringLiteral("png"));
        const auto info = PictureFixtures::info(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(QSize(info->width, info->height), expected[page - 1]) << page;
    }
}

TEST_F(ConverterEnginePdfTest, ScaleFollowsTheQualityAndJpegPagesAreJpeg) {
    const QString pdf = PictureFixtures::pdf(path(QStringLiteral("one.pdf")), {PdfPage{{200, 100}, {}}});
    struct Case {
        ConvertQuality quality;
        QSize size;
    };
    // For a 200 × 100 page, best scales by 3, balanced by 2 and small by 1.25, which gives 250 ×
    // 125.
    for (const Case& c : {Case{ConvertQuality::best, {600, 300}}, Case{ConvertQuality::balanced, {400, 200}},
                          Case{ConvertQuality::small, {250, 125}}}) {
        const QString folder = path(QStringLiteral("one ") + c.quality.id());
        ASSERT_FALSE(ConverterEngine::convertPDF(pdf, folder, target("pdf-jpeg"), {.quality = c.quality}));
        // A single page gets an unnumbered name.
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("Page.jpg")});
        const QString file = folder + QStringLiteral("/Page.jpg");
        EXPECT_EQ(PictureFixtures::sniff(file), QStringLiteral("jpeg"));
        const auto info = PictureFixtures::info(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(QSize(info->width, info->height), c.size);
    }
    // White page, red mark at the bottom left.
    const QImage page = PictureFixtures::upright(path(QStringLiteral("one best/Page.jpg")));
    // (5, 295) lies near the bottom left of the 600 × 300 best rendering, and (300, 150) at its
    // centre.
    EXPECT_GT(page.pixelColor(5, 295).red(), 200);
    EXPECT_LT(page.pixelColor(5, 295).green(), 60);
    EXPECT_GT(page.pixelColor(300, 150).green(), 240); // white paper
}

TEST_F(ConverterEnginePdfTest, PagesAreRenderedFromTheCropBox) {
    const QString pdf =
        PictureFixtures::croppedPdf(path(QStringLiteral("cropped.pdf")), QSizeF(400, 300), QSizeF(100, 50));
    const QString folder = path(QStringLiteral("cropped pages"));
    ASSERT_FALSE(ConverterEngine::convertPDF(pdf, folder, target("pdf-png"), {}));
    const auto info = PictureFixtures::info(folder + QStringLiteral("/Page.png"));
    ASSERT_TRUE(info);
    // Twice the 100 × 50 box rather than twice 400 × 300, so the rendering follows the crop box.
    EXPECT_EQ(QSize(info->width, info->height), QSize(200, 100));
}

TEST_F(ConverterEnginePdfTest, ALockedPdfIsPasswordProtectedWhateverTheTarget) {
    const QString locked = PictureFixtures::encryptedPdf(threePages(), path(QStringLiteral("locked.pdf")),
                                                         QStringLiteral("secret"));
    ASSERT_FALSE(locked.isEmpty());
    // Every target, text and document ones included, must refuse with the same sentence and write
    // nothing.
    for (const char* id : {"pdf-png", "pdf-jpeg", "pdf-txt", "pdf-docx"}) {
        const QString output = path(QStringLiteral("out-") + QString::fromLatin1(id));
        EXPECT_EQ(message(ConverterEngine::convertPDF(locked, output, target(id), {})),
                  QStringLiteral("This PDF is password-protected."))
            << id;
        EXPECT_FALSE(QFileInfo::exists(output)) << id;
    }
}

TEST_F(ConverterEnginePdfTest, AnEncryptedPdfThatOpensWithoutAPasswordConverts) {
    // With an empty user password the file is encrypted but opens, so the conversion proceeds and
    // all three pages come out.
    const QString open =
        PictureFixtures::encryptedPdf(threePages(), path(QStringLiteral("owner-only.pdf")), QString());
    ASSERT_FALSE(open.isEmpty());
    const QString folder = path(QStringLiteral("owner-only pages"));
    EXPECT_FALSE(
        ConverterEngine::convertPDF(open, folder, target("pdf-png"), {.quality = ConvertQuality::small}));
    EXPECT_EQ(entries(folder).size(), 3);
}

TEST_F(ConverterEnginePdfTest, WhatIsNotAPdfCannotBeOpened) {
    // An empty file, plain text, a PNG and a missing path must all be turned away at opening.
    const QString cases[] = {
        TestSupport::writeFile(path(QStringLiteral("empty.pdf")), {}),
        TestSupport::writeFile(path(QStringLiteral("words.pdf")), "plain words, no PDF\n"),
        PictureFixtures::picture(path(QStringLiteral("picture.png")), 20, 20),
        path(QStringLiteral("missing.pdf"))};
    for (const QString& input : cases) {
        for (const char* id : {"pdf-png", "pdf-txt", "pdf-docx"}) {
            const QString output = path(QStringLiteral("out-") + QString::fromLatin1(id));
            EXPECT_EQ(message(ConverterEngine::convertPDF(input, output, target(id), {})),
                      QStringLiteral("This PDF couldn't be opened."))
                << input.toStdString() << " " << id;
            EXPECT_FALSE(QFileInfo::exists(output));
        }
    }
}

TEST_F(ConverterEnginePdfTest, PlainTextIsTheWholeDocumentInUtf8) {
    const QString pdf = PictureFixtures::pdf(
        path(QStringLiteral("text.pdf")),
        {PdfPage{{300, 100}, {{QStringLiteral("Grüße aus Köln")}, {QStringLiteral("second line")}}},
         PdfPage{{300, 100}, {}}, PdfPage{{300, 100}, {{QStringLiteral("Last page, naïve café")}}}});
    const QString output = path(QStringLiteral("text.txt"));
    ASSERT_FALSE(ConverterEngine::convertPDF(pdf, output, target("pdf-txt"), {}));
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Lines of one page join with a newline, non-ASCII text comes through as UTF-8, and the empty
    // middle page doesn't disturb the page order.
    EXPECT_TRUE(text.contains(QStringLiteral("Grüße aus Köln\nsecond line"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Last page, naïve café"))) << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("second line")), text.indexOf(QStringLiteral("Last page")));
    EXPECT_EQ(entries(dir.path()).size(), 2); // no temporary file left
}

TEST_F(ConverterEnginePdfTest, ADocumentWithoutTextGivesAnEmptyTextFile) {
    const QString pdf = PictureFixtures::pdf(path(QStringLiteral("blank.pdf")), {PdfPage{}});
    const QString output = path(QStringLiteral("blank.txt"));
    ASSERT_FALSE(ConverterEngine::convertPDF(pdf, output, target("pdf-txt"), {}));
    EXPECT_TRUE(QFileInfo::exists(output));
    // Up to two bytes are allowed, such as a line or page break, rather than requiring an empty
    // file.
    EXPECT_LE(QFileInfo(output).size(), 2);
}

TEST_F(ConverterEnginePdfTest, AnExistingPagesFolderKeepsItsPagesAndTheOutputTakesTheNextName) {
    const QString pdf = threePages();
    const QString folder = path(QStringLiteral("pages"));
    // A foreign page occupies the folder, so the conversion must pick another folder.
    const QString taken = TestSupport::writeFile(folder + QStringLiteral("/Page 2.png"), "someone else's");
    const auto control = ConvertControl::make();
    EXPECT_EQ(ConverterEngine::convertPDF(pdf, folder, target("pdf-png"), {}, control), std::nullopt);
    // The folder that was there stays as it was; ours is the next name, complete.
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("Page 2.png")});
    EXPECT_EQ(TestSupport::readFile(taken), QByteArray("someone else's"));
    // The replacement folder's name is built from the taken name; the control reports it, and it
    // holds all three pages.
    EXPECT_EQ(control->saved(), path(QStringLiteral("pages (converted) pages")));
    EXPECT_EQ(entries(control->saved()).size(), 3);

    const QString text = TestSupport::writeFile(path(QStringLiteral("taken.txt")), "keep me");
    // Without a control argument, the same rule applies to a single text file.
    EXPECT_EQ(ConverterEngine::convertPDF(pdf, text, target("pdf-txt"), {}), std::nullopt);
    EXPECT_EQ(TestSupport::readFile(text), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("taken (converted).txt"))));
}

TEST_F(ConverterEnginePdfTest, AStoppedConversionLeavesNoPages) {
    const QString pdf = threePages();
    const auto control = ConvertControl::make();
    // The stop is set before any call, so each conversion must return the cancelled sentence
    // without writing anything.
    control->cancel();
    for (const char* id : {"pdf-png", "pdf-txt"}) {
        const QString output = path(QStringLiteral("stopped ") + QString::fromLatin1(id));
        const ConvertResult result = ConverterEngine::convertPDF(pdf, output, target(id), {}, control);
        EXPECT_EQ(message(result), ConvertControl::cancelledText()) << id;
        EXPECT_FALSE(QFileInfo::exists(output)) << id;
    }
    // No dot-prefixed entry may remain, so no hidden temporary output survives.
    for (const QString& name :
         QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

// A stop ends even a page drawn at the pixel limits within a second (three allowed for sanitizer
// builds), where encoding it takes many.
TEST_F(ConverterEnginePdfTest, AStopEndsALargePageAtOnce) {
    const QString poster = PictureFixtures::croppedPdf(path(QStringLiteral("poster.pdf")),
                                                       QSizeF(14400, 14400), QSizeF(14400, 14400));
    // Both targets reuse the same folder name, which works only because each stopped run must
    // leave nothing.
    for (const char* id : {"pdf-png", "pdf-jpeg"}) {
        const auto control = ConvertControl::make();
        const QString folder = path(QStringLiteral("poster pages"));
        auto running = QtConcurrent::run([&] {
            return ConverterEngine::convertPDF(poster, folder, target(id), {.quality = ConvertQuality::best},
                                               control);
        });
        // The pause lets rendering get under way; the timer measures only the wait after cancel().
        QThread::msleep(300);
        control->cancel();
        QElapsedTimer clock;
        clock.start();
        const ConvertResult result = running.result();
        EXPECT_LT(clock.elapsed(), 3000) << id;
        EXPECT_EQ(message(result), ConvertControl::cancelledText()) << id;
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("poster.pdf")}) << id;
    }
}

TEST_F(ConverterEnginePdfTest, TwoPdfsConvertAtOnce) {
    // The process's journal is made on the main thread, as the application and the command line
    // do, before two conversions write at once.
    ConversionJournal::shared();
    const QString a = threePages();
    const QString b = PictureFixtures::pdf(path(QStringLiteral("b.pdf")), {PdfPage{}, PdfPage{}});
    auto first = QtConcurrent::run([&] {
        return ConverterEngine::convertPDF(a, path(QStringLiteral("a pages")), target("pdf-png"), {});
    });
    auto second = QtConcurrent::run([&] {
        return ConverterEngine::convertPDF(b, path(QStringLiteral("b pages")), target("pdf-jpeg"), {});
    });
    // Both must succeed: three PNG pages for a, and b's two blank pages as numbered JPEGs.
    EXPECT_FALSE(first.result());
    EXPECT_FALSE(second.result());
    EXPECT_EQ(entries(path(QStringLiteral("a pages"))).size(), 3);
    EXPECT_EQ(entries(path(QStringLiteral("b pages"))),
              (QStringList{QStringLiteral("Page 1.jpg"), QStringLiteral("Page 2.jpg")}));
}

} // namespace
