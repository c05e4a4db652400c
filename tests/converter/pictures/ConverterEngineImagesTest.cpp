/*
 * Runs ConverterEngine's picture conversions against real files: fixtures draw pictures into a
 * per-test temporary folder, convertImage or picturesToPDF writes outputs there, and the checks
 * read them back. The checks sniff each output's container, decode its size and bands, and sample
 * pixels of its upright view. A successful result compares false and equals std::nullopt, while a
 * failure carries a sentence that message() extracts. Several tests compare the folder listing
 * before and after a conversion to show that no output or temporary file is left behind. The
 * cancellation and concurrency tests run conversions on QtConcurrent threads that share a
 * ConvertControl with the main thread, and one test reads /proc to bound peak memory growth.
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

using PictureFixtures::PictureOptions;

// The colour checks leave wide margins so that lossy encoders such as JPEG and HEIC still pass;
// requiring alpha above 245 also demands a nearly opaque pixel.
bool isRed(const QColor& c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60 && c.alpha() > 245;
}
bool isBlue(const QColor& c) {
    return c.red() < 60 && c.green() < 60 && c.blue() > 200 && c.alpha() > 245;
}
// Used where transparency must have been flattened onto white.
bool isWhite(const QColor& c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240 && c.alpha() > 245;
}

// The process's resident memory in bytes, "VmRSS" now or "VmHWM" at its peak.
qint64 memory(const char* field) {
    // Reads a line such as "VmRSS:   12345 kB": skipping the field and one more character,
    // trimming, and taking the first word gives 12345, and times 1024 that is 12,641,280 bytes.
    // The field passed must include its colon. The result is -1 when the file can't be opened or
    // the field is absent.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
// Starts the peak over from the resident memory now.
bool resetPeakMemory() {
    // Succeeds only if the file opens for writing and the single byte is written in full; the
    // memory test stops on failure rather than measure against a stale peak.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Each test gets a fresh temporary folder, removed afterwards, so counts and listings only see
// what that test made.
struct ConverterEngineImagesTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList files() const {
        // Hidden files are listed too, so temporary files with a leading dot would show in the
        // counts.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Every picture target: the output file's name, the container it must hold.
struct Writer {
    // The target id handed to target().
    const char* id;
    // The output name in the temporary folder; the eight names are distinct, so all the outputs of
    // one test can coexist.
    const char* file;
    // The container name that PictureFixtures::sniff must report for the output.
    const char* type;
};
const Writer kWriters[] = {{"jpeg", "out.jpg", "jpeg"},     {"png", "out.png", "png"},
                           {"heic", "out.heic", "heic"},    {"tiff", "out.tiff", "tiff"},
                           {"bmp", "out.bmp", "bmp"},       {"ico", "out.ico", "ico"},
                           {"gif-still", "out.gif", "gif"}, {"pdf", "out.pdf", "pdf"}};

TEST_F(ConverterEngineImagesTest, EveryWriterWritesItsOwnType) {
    const QString input = PictureFixtures::picture(path(QStringLiteral("in.png")), 80, 60);
    for (const Writer& writer : kWriters) {
        const QString output = path(QString::fromLatin1(writer.file));
        // Every writer converts the same 80 × 60 PNG; the ASSERT stops the loop at the first
        // writer that fails and names it.
        ASSERT_EQ(message(ConverterEngine::convertImage(input, output, target(writer.id), {})),
                  QStringLiteral("(success)"))
            << writer.id;
        EXPECT_EQ(PictureFixtures::sniff(output), QString::fromLatin1(writer.type)) << writer.id;
        const auto info = PictureFixtures::info(output);
        ASSERT_TRUE(info) << writer.id << " does not decode";
        // With no size limit, the size must come through every writer unchanged, ICO and PDF
        // included.
        EXPECT_EQ(info->width, 80) << writer.id;
        EXPECT_EQ(info->height, 60) << writer.id;
    }
    // Nothing but the outputs: no temporary files left behind.
    EXPECT_EQ(files().size(), std::size(kWriters) + 1) << files().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ConverterEngineImagesTest, ScalesACameraPhotoDownOnly) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("camera.jpg")), 4000, 3000);
    struct Case {
        int maxSize;
        int width;
        int height;
    };
    // A 1920 limit on 4000 × 3000 makes the long side 1920 and the short side 3000 × 1920 / 4000 =
    // 1440. An 8000 limit is above both sides, so the photo keeps 4000 × 3000 and is never
    // enlarged.
    for (const Case& c : {Case{1920, 1920, 1440}, Case{8000, 4000, 3000}}) {
        const QString output = path(QStringLiteral("out-%1.jpg").arg(c.maxSize));
        ASSERT_FALSE(ConverterEngine::convertImage(photo, output, target("jpeg"), {.maxSize = c.maxSize}));
        const auto info = PictureFixtures::info(output);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
    }
}

TEST_F(ConverterEngineImagesTest, ARotatedPhotoComesOutUprightInEveryFormat) {
    // Looks 120 × 80 with red top-left once the tag is applied; stored 80 × 120.
    const QString photo = PictureFixtures::picture(path(QStringLiteral("turned.jpg")), 120, 80,
                                                   {.orientation = 6, .quality = 95});
    // For every writer, the decoded size must be the displayed 120 × 80 rather than the stored 80
    // × 120, and the upright view must show red at (5, 5) and blue at (110, 70).
    for (const Writer& writer : kWriters) {
        const QString output = path(QString::fromLatin1(writer.file));
        ASSERT_FALSE(ConverterEngine::convertImage(photo, output, target(writer.id), {})) << writer.id;
        const auto info = PictureFixtures::info(output);
        ASSERT_TRUE(info) << writer.id;
        EXPECT_EQ(info->width, 120) << writer.id;
        EXPECT_EQ(info->height, 80) << writer.id;
        const QImage shown = PictureFixtures::upright(output);
        ASSERT_EQ(shown.size(), QSize(120, 80)) << writer.id;
        EXPECT_TRUE(isRed(shown.pixelColor(5, 5))) << writer.id;
        EXPECT_TRUE(isBlue(shown.pixelColor(110, 70))) << writer.id;
    }
}

TEST_F(ConverterEngineImagesTest, TransparencyIsWhiteWhereTheFormatHasNoneAndKeptElsewhere) {
    const QString png =
        PictureFixtures::picture(path(QStringLiteral("clear.png")), 64, 32, {.transparentLeft = true});
    // JPEG and BMP carry no alpha: the output has three bands, the transparent left half at (4,
    // 28) turns white, and the blue right half at (60, 28) stays blue.
    for (const char* id : {"jpeg", "bmp"}) {
        const QString output = path(QStringLiteral("flat.") + QString::fromLatin1(id));
        ASSERT_FALSE(ConverterEngine::convertImage(png, output, target(id), {})) << id;
        EXPECT_EQ(PictureFixtures::info(output)->bands, 3) << id;
        const QImage shown = PictureFixtures::upright(output);
        EXPECT_TRUE(isWhite(shown.pixelColor(4, 28))) << id;
        EXPECT_TRUE(isBlue(shown.pixelColor(60, 28))) << id;
    }
    // PNG, TIFF and HEIC keep a fourth band, so the left half stays nearly fully transparent, with
    // alpha under 10.
    for (const char* id : {"png", "tiff", "heic"}) {
        const QString output = path(QStringLiteral("kept.") + QString::fromLatin1(id));
        ASSERT_FALSE(ConverterEngine::convertImage(png, output, target(id), {})) << id;
        EXPECT_EQ(PictureFixtures::info(output)->bands, 4) << id;
        const QImage shown = PictureFixtures::upright(output);
        EXPECT_LT(shown.pixelColor(4, 28).alpha(), 10) << id;
        EXPECT_TRUE(isBlue(shown.pixelColor(60, 28))) << id;
    }
}

TEST_F(ConverterEngineImagesTest, IconsAreAtMost256PixelsOrTheSizeLimit) {
    const QString big = PictureFixtures::picture(path(QStringLiteral("big.png")), 1024, 512);
    struct Case {
        int maxSize;
        int width;
        int height;
    };
    // A limit of 0 means none, so the 256 cap alone takes 1024 × 512 to 256 × 128; a limit of 64
    // gives 64 × 32; 1000 is looser than the cap, so the result is 256 × 128 again.
    for (const Case& c : {Case{0, 256, 128}, Case{64, 64, 32}, Case{1000, 256, 128}}) {
        const QString output = path(QStringLiteral("icon-%1.ico").arg(c.maxSize));
        ASSERT_FALSE(ConverterEngine::convertImage(big, output, target("ico"), {.maxSize = c.maxSize}));
        EXPECT_EQ(PictureFixtures::sniff(output), QStringLiteral("ico"));
        const auto info = PictureFixtures::info(output);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, c.width) << c.maxSize;
        EXPECT_EQ(info->height, c.height) << c.maxSize;
    }
}

TEST_F(ConverterEngineImagesTest, QualityChoosesTheLossyCompression) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("photo.png")), 400, 300);
    for (const char* id : {"jpeg", "heic"}) {
        // Starting at the largest value lets the first quality always pass; each later one must be
        // strictly smaller, in the order best, balanced, small.
        qint64 previous = std::numeric_limits<qint64>::max();
        for (ConvertQuality quality :
             {ConvertQuality::best, ConvertQuality::balanced, ConvertQuality::small}) {
            // The output names have no extension, so the format comes from the target alone.
            const QString output = path(QStringLiteral("%1-%2").arg(QString::fromLatin1(id), quality.id()));
            ASSERT_FALSE(ConverterEngine::convertImage(photo, output, target(id), {.quality = quality}));
            const qint64 size = QFileInfo(output).size();
            EXPECT_LT(size, previous) << id << " " << quality.id().toStdString();
            previous = size;
        }
    }
}

TEST_F(ConverterEngineImagesTest, BadInputFailsWithAPlainMessageAndLeavesNothing) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("whole.jpg")), 600, 400);
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    struct Case {
        QString input;
        QString message;
    };
    // Half a JPEG opens but fails while being read; an empty file, plain text and a missing path
    // all fail at opening.
    const Case cases[] = {
        {TestSupport::writeFile(path(QStringLiteral("cut.jpg")), bytes.left(bytes.size() / 2)),
         QStringLiteral("This picture couldn't be read.")},
        {TestSupport::writeFile(path(QStringLiteral("empty.jpg")), {}),
         QStringLiteral("This picture couldn't be opened.")},
        {TestSupport::writeFile(path(QStringLiteral("words.png")), "this is text, not a picture\n"),
         QStringLiteral("This picture couldn't be opened.")},
        {path(QStringLiteral("missing.png")), QStringLiteral("This picture couldn't be opened.")},
    };
    // Taken after the fixtures exist, so the final comparison catches only what the conversions
    // left.
    const QStringList before = files();
    for (const Case& c : cases) {
        for (const char* id : {"jpeg", "png", "bmp", "pdf"}) {
            const QString output = path(QStringLiteral("out.") + QString::fromLatin1(id));
            const ConvertResult result = ConverterEngine::convertImage(c.input, output, target(id), {});
            // For the PDF writer, a read failure comes back as the PDF sentence instead; opening
            // failures keep their own sentence for every target.
            const QString expected = QString::fromLatin1(id) == QLatin1String("pdf") &&
                                             c.message == QLatin1String("This picture couldn't be read.")
                                         ? QStringLiteral("The PDF couldn't be made.")
                                         : c.message;
            EXPECT_EQ(message(result), expected) << c.input.toStdString() << " → " << id;
        }
    }
    EXPECT_EQ(files(), before);
}

TEST_F(ConverterEngineImagesTest, AFileAlreadyThereStaysAndTheOutputTakesTheNextName) {
    const QString input = PictureFixtures::picture(path(QStringLiteral("in.png")), 20, 20);
    for (const char* id : {"png", "pdf"}) {
        const QString ext = QString::fromLatin1(id);
        // Each round plants a file under the intended name; the conversion must still succeed,
        // leave that file byte for byte, and report the real output through the control.
        const QString output = TestSupport::writeFile(path(QStringLiteral("taken.") + ext), "someone else's");
        const auto control = ConvertControl::make();
        EXPECT_EQ(ConverterEngine::convertImage(input, output, target(id), {}, control), std::nullopt) << id;
        EXPECT_EQ(TestSupport::readFile(output), QByteArray("someone else's")) << id;
        EXPECT_EQ(control->saved(), path(QStringLiteral("taken (converted).") + ext));
        EXPECT_TRUE(QFileInfo(control->saved()).size() > 0);
    }
    // The five files are in.png, taken.png, taken (converted).png, taken.pdf and taken
    // (converted).pdf.
    EXPECT_EQ(files().size(), 5);
}

TEST_F(ConverterEngineImagesTest, CombinesReadablePicturesIntoOnePagePerPicture) {
    const QString first = PictureFixtures::picture(path(QStringLiteral("a.png")), 300, 200);
    const QString fake = TestSupport::writeFile(path(QStringLiteral("b.jpg")), "not a picture after all");
    const QString third = PictureFixtures::picture(path(QStringLiteral("c.jpg")), 120, 160);
    const QString output = path(QStringLiteral("all.pdf"));
    // The fake JPEG is skipped rather than failing the whole PDF, so two pages remain, each sized
    // in points equal to its picture's pixels.
    ASSERT_FALSE(ConverterEngine::picturesToPDF({first, fake, third}, output, {}));
    const QList<QSizeF> pages = PictureFixtures::pdfPageSizes(output);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0], QSizeF(300, 200));
    EXPECT_EQ(pages[1], QSizeF(120, 160));
    // The page shows the picture: red top-left, blue elsewhere (vips renders page 1 at 72 dpi).
    const QImage shown = PictureFixtures::upright(output);
    EXPECT_TRUE(isRed(shown.pixelColor(10, 10)));
    EXPECT_TRUE(isBlue(shown.pixelColor(290, 190)));
}

// Transparency stays transparent on the page, grey stays grey, and a picture that is cut short is
// left out without spoiling the pages around it.
TEST_F(ConverterEngineImagesTest, PdfPagesKeepTransparencyAndSkipBrokenPictures) {
    const QString clear =
        PictureFixtures::picture(path(QStringLiteral("clear.png")), 64, 32, {.transparentLeft = true});
    const QString whole = PictureFixtures::picture(path(QStringLiteral("whole.png")), 300, 200);
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Cut to half its bytes, the PNG can't be read through and must be left out, leaving the 64 ×
    // 32 and 40 × 30 pages in order.
    const QString cut = TestSupport::writeFile(path(QStringLiteral("cut.png")), bytes.left(bytes.size() / 2));
    const QString grey = PictureFixtures::black(path(QStringLiteral("grey.png")), 40, 30, 1);
    const QString output = path(QStringLiteral("mixed.pdf"));
    ASSERT_FALSE(ConverterEngine::picturesToPDF({clear, cut, grey}, output, {}));
    EXPECT_TRUE(PictureFixtures::pdfIsSound(output));
    EXPECT_EQ(PictureFixtures::pdfPageSizes(output), (QList<QSizeF>{QSizeF(64, 32), QSizeF(40, 30)}));
    // Rendered with its alpha kept, the first page must show the transparent left half at (4, 28)
    // and blue at (60, 28).
    const QImage shown = PictureFixtures::transparentPdfPage(output);
    ASSERT_EQ(shown.size(), QSize(64, 32));
    EXPECT_LT(shown.pixelColor(4, 28).alpha(), 10);
    EXPECT_TRUE(isBlue(shown.pixelColor(60, 28)));
}

TEST_F(ConverterEngineImagesTest, CombiningOnlyUnreadableFilesMakesNoPDF) {
    const QString fake = TestSupport::writeFile(path(QStringLiteral("b.jpg")), "not a picture");
    const QString empty = TestSupport::writeFile(path(QStringLiteral("c.png")), {});
    const QString output = path(QStringLiteral("none.pdf"));
    // Three unreadable inputs and an empty list both fail with the same sentence and create no
    // file; only b.jpg and c.png remain, since gone.png was never made.
    EXPECT_EQ(
        message(ConverterEngine::picturesToPDF({fake, empty, path(QStringLiteral("gone.png"))}, output, {})),
        QStringLiteral("The PDF couldn't be made."));
    EXPECT_EQ(message(ConverterEngine::picturesToPDF({}, output, {})),
              QStringLiteral("The PDF couldn't be made."));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(files().size(), 2);
}

TEST_F(ConverterEngineImagesTest, AnUnscaledUprightJpegGoesIntoThePDFAsItIs) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("photo.jpg")), 640, 480);
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();

    const QString asIs = path(QStringLiteral("as-is.pdf"));
    ASSERT_FALSE(ConverterEngine::picturesToPDF({photo}, asIs, {}));
    EXPECT_TRUE(PictureFixtures::pdfIsSound(asIs));
    QFile pdf(asIs);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The PDF must hold the source JPEG's bytes verbatim, so the picture went in without being
    // decoded and encoded again.
    EXPECT_TRUE(pdf.readAll().contains(jpeg));
    EXPECT_EQ(PictureFixtures::pdfPageSizes(asIs), QList<QSizeF>{QSizeF(640, 480)});
    const QImage shown = PictureFixtures::upright(asIs);
    ASSERT_EQ(shown.size(), QSize(640, 480));
    // Points just inside and just outside the red area check that the page renders unshifted at
    // its full size.
    EXPECT_TRUE(isRed(shown.pixelColor(20, 20)));
    EXPECT_TRUE(isRed(shown.pixelColor(150, 110)));
    EXPECT_TRUE(isBlue(shown.pixelColor(170, 130)));
    EXPECT_TRUE(isBlue(shown.pixelColor(630, 470)));

    // Scaled: decoded and drawn at the new size instead.
    const QString scaled = path(QStringLiteral("scaled.pdf"));
    // A 320 limit halves 640 × 480 to 320 × 240, and the page follows the scaled size.
    ASSERT_FALSE(ConverterEngine::picturesToPDF({photo}, scaled, {.maxSize = 320}));
    EXPECT_EQ(PictureFixtures::pdfPageSizes(scaled), QList<QSizeF>{QSizeF(320, 240)});
}

TEST_F(ConverterEngineImagesTest, TwoConversionsRunAtOnce) {
    // The process's journal is made on the main thread, as the application and the command line
    // do, before two conversions write at once.
    ConversionJournal::shared();
    const QString a = PictureFixtures::picture(path(QStringLiteral("a.jpg")), 1600, 1200);
    const QString b = PictureFixtures::picture(path(QStringLiteral("b.png")), 1200, 1600);
    // Both lambdas capture locals by reference; result() waits for each run before the test
    // returns.
    auto first = QtConcurrent::run([&] {
        return ConverterEngine::convertImage(a, path(QStringLiteral("a.heic")), target("heic"),
                                             {.maxSize = 800});
    });
    auto second = QtConcurrent::run([&] {
        return ConverterEngine::picturesToPDF({a, b}, path(QStringLiteral("ab.pdf")), {.maxSize = 600});
    });
    EXPECT_FALSE(first.result());
    EXPECT_FALSE(second.result());
    // An 800 limit on 1600 × 1200 gives width 800; in the PDF, a 600 limit brings the long side of
    // 1600 × 1200 and 1200 × 1600 to 600, giving 600 × 450 and 450 × 600.
    EXPECT_EQ(PictureFixtures::info(path(QStringLiteral("a.heic")))->width, 800);
    EXPECT_EQ(PictureFixtures::pdfPageSizes(path(QStringLiteral("ab.pdf"))),
              (QList<QSizeF>{QSizeF(600, 450), QSizeF(450, 600)}));
}

// A stop ends a conversion within a second (three allowed for sanitizer builds), where finishing
// would take half a minute: the cancelled outcome, and nothing left in the folder.
TEST_F(ConverterEngineImagesTest, AStoppedConversionEndsAtOnceAndLeavesNothing) {
    // Declares 100000 × 100000: drawn at the page limits, seconds of work for any writer.
    const QString svg = PictureFixtures::svg(path(QStringLiteral("huge.svg")), 100000, 100000);
    // Writers run one at a time, and each iteration waits for its run to end, so the reference
    // captures stay valid and the folder is back to the SVG alone before the next writer.
    for (const Writer& writer : kWriters) {
        if (QByteArray(writer.id) == "ico") // never more than 256 pixels: nothing to stop
            continue;
        const auto control = ConvertControl::make();
        const QString output = path(QString::fromLatin1(writer.file));
        auto running = QtConcurrent::run(
            [&] { return ConverterEngine::convertImage(svg, output, target(writer.id), {}, control); });
        // The pause lets the conversion get under way, so the stop lands mid-work; the timer
        // measures only the wait after cancel().
        QThread::msleep(300);
        control->cancel();
        QElapsedTimer clock;
        clock.start();
        const ConvertResult result = running.result();
        EXPECT_LT(clock.elapsed(), 3000) << writer.id;
        EXPECT_EQ(message(result), ConvertControl::cancelledText()) << writer.id;
        // Because the listing includes hidden files, either a partial output or a temporary file
        // would fail this check.
        EXPECT_EQ(files(), QStringList{QStringLiteral("huge.svg")}) << writer.id;
    }
}

// A picture larger than its encoder takes is refused in a plain sentence before anything is
// written; the same picture within a size limit converts.
TEST_F(ConverterEngineImagesTest, APictureTooLargeForItsFormatIsRefusedInAPlainSentence) {
    // Wider than JPEG, GIF and BMP allow, and more pixels than HEIC's encoder survives with margin.
    const QString wide = PictureFixtures::black(path(QStringLiteral("wide.png")), 66000, 5500, 1);
    // The test stops unless the fixture returned a path.
    ASSERT_FALSE(wide.isEmpty());
    struct Case {
        const char* id;
        const char* title;
    };
    // Each of the four targets must refuse with its own format name in the sentence and leave no
    // file.
    for (const Case& c :
         {Case{"heic", "HEIC"}, Case{"jpeg", "JPEG"}, Case{"gif-still", "GIF"}, Case{"bmp", "BMP"}}) {
        const QString output = path(QStringLiteral("out.") + QString::fromLatin1(c.id));
        EXPECT_EQ(
            message(ConverterEngine::convertImage(wide, output, target(c.id), {})),
            QStringLiteral("This picture is too large to save as %1.").arg(QString::fromLatin1(c.title)));
    }
    EXPECT_EQ(files(), QStringList{QStringLiteral("wide.png")});

    const QString smaller = path(QStringLiteral("smaller.heic"));
    // A 1200 limit shrinks 66000 × 5500 by 1200 / 66000, giving 1200 × 100, which HEIC accepts.
    ASSERT_FALSE(ConverterEngine::convertImage(wide, smaller, target("heic"), {.maxSize = 1200}));
    const auto info = PictureFixtures::info(smaller);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 1200);
    EXPECT_EQ(info->height, 100);
}

// The PDF page is written a strip at a time: memory stays far below the picture's own size (1.2 GB
// here), sanitizer bookkeeping included.
TEST_F(ConverterEngineImagesTest, APictureBecomesAPdfPageWithoutBeingHeldInMemory) {
    const QString big = PictureFixtures::black(path(QStringLiteral("big.png")), 20000, 20000);
    // The test stops unless the fixture returned a path.
    ASSERT_FALSE(big.isEmpty());
    const QString output = path(QStringLiteral("big.pdf"));
    // The peak is reset and the baseline read just before the conversion, so the growth covers the
    // conversion alone; the bound is 500 MiB, or 524,288,000 bytes.
    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = memory("VmRSS:");
    ASSERT_FALSE(ConverterEngine::picturesToPDF({big}, output, {}));
    const qint64 growth = memory("VmHWM:") - before;
    EXPECT_LT(growth, 500LL << 20) << growth / (1 << 20) << " MB";
    // One page, 20000 points square, matching the picture's pixels.
    EXPECT_EQ(PictureFixtures::pdfPageSizes(output), QList<QSizeF>{QSizeF(20000, 20000)});
}

} // namespace
