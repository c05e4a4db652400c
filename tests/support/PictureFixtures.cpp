/*
 * Makes test pictures and PDFs on disk and reads facts back from them. Most writers draw or
 * describe the content here and leave encoding to the vips and qpdf command-line tools through
 * run(); readers use vipsheader, pdfinfo or the file's first bytes. A missing tool or failed
 * conversion shows up as an empty path, nullopt or null image rather than an exception. Text PDFs
 * come from cairo, while croppedPdf writes the file bytes itself.
 */
#include "support/PictureFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTransform>

// cairo's headers need no include path of their own (no glib); the library comes with the
// converter library these tests link.
#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>

namespace PictureFixtures {

// Ten seconds to start and a minute to finish; a timeout, crash or nonzero exit all give nullopt,
// otherwise the standard output, which may be empty. Standard error is never read.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// An EXIF block that holds only an orientation tag (little-endian TIFF layout).
static QByteArray exifOrientation(int orientation) {
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const char entry[] = {1,
                          0, // one directory entry
                          0x12,
                          0x01,
                          3,
                          0,
                          1,
                          0,
                          0,
                          0, // tag 0x0112, SHORT, count 1
                          char(orientation),
                          0,
                          0,
                          0, // value
                          0,
                          0,
                          0,
                          0}; // no next directory
    tiff.append(entry, sizeof entry);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two length bytes but not the marker, hence +2: the
    // payload is 6 + 8 + 18 = 32 bytes, so the length is 34.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    // High byte first, as JPEG stores segment lengths.
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + payload;
}

// The stored pixels that show `upright` once orientation `tag` is applied.
static QImage stored(const QImage& upright, int tag) {
    // Applies the inverse of a viewer's turn for the tag, so the viewer's turn brings the picture
    // back upright; any other tag leaves the pixels as drawn.
    switch (tag) {
    case 3:
        return upright.transformed(QTransform().rotate(180));
    case 6:
        return upright.transformed(QTransform().rotate(-90)); // viewer turns it 90° clockwise
    case 8:
        return upright.transformed(QTransform().rotate(90));
    default:
        return upright;
    }
}

// Draws in Qt, saves a lossless PNG in a scratch folder, then lets vips convert it to whatever
// format the suffix of `path` names; for JPEG an orientation segment is spliced in afterwards.
// Returns an empty string on any failure.
QString picture(const QString& path, int width, int height, const PictureOptions& options) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    {
        QPainter painter(&image);
        // A red top-left block on blue shows which way the picture was turned: for 8x4 it covers x
        // 0 to 1 on row 0. std::max keeps it at least one pixel, so 3x3 still gets a 1x1 block.
        painter.fillRect(0, 0, std::max(1, width / 4), std::max(1, height / 4), QColor(255, 0, 0));
        if (options.transparentLeft) {
            // Source mode writes the transparent pixels as they are; the default source-over would
            // blend transparency onto the blue and change nothing.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(0, 0, width / 2, height, Qt::transparent);
        }
    }
    // Without transparency the alpha channel is dropped, so the PNG carries none.
    if (!options.transparentLeft)
        image = image.convertToFormat(QImage::Format_RGB32);
    // Turned after drawing, so width and height swap for tags 6 and 8: an 8x4 request stores 4x8
    // pixels.
    image = stored(image, options.orientation);

    QTemporaryDir scratch;
    const QString png = scratch.filePath(QStringLiteral("source.png"));
    if (!image.save(png, "PNG"))
        return {};
    const QString ext = QFileInfo(path).suffix().toLower();
    const bool lossy =
        ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("heic");
    // vips reads save options in square brackets after the file name, e.g. "a.jpg[Q=40]"; only the
    // lossy formats get a quality.
    const QString target = lossy ? QStringLiteral("%1[Q=%2]").arg(path).arg(options.quality) : path;
    if (!run(QStringLiteral("vips"), {QStringLiteral("copy"), png, target}))
        return {};
    // The tag is added for JPEG only, by splicing bytes into the saved file rather than through
    // vips.
    if (options.orientation != 1 && (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return {};
        QByteArray bytes = file.readAll();
        bytes.insert(2, exifOrientation(options.orientation)); // right after the start marker
        // The new buffer is longer than the old file, so writing from the start overwrites all of
        // it and no truncation is needed.
        file.seek(0);
        file.write(bytes);
    }
    return path;
}

// vips makes an all-zero image with `bands` channels, e.g. 1 for grey or 4 for RGBA; PNGs are
// saved with compression level 1.
QString black(const QString& path, int width, int height, int bands) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool png = QFileInfo(path).suffix().toLower() == QLatin1String("png");
    if (!run(QStringLiteral("vips"),
             {QStringLiteral("black"), png ? path + QStringLiteral("[compression=1]") : path,
              QString::number(width), QString::number(height), QStringLiteral("--bands"),
              QString::number(bands)}))
        return {};
    return path;
}

QString svg(const QString& path, int width, int height) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Layers of translucent gradient: every pixel costs the renderer something, as in a real
    // drawing, so that drawing a large one takes a while.
    QString layers;
    // Opacities run 0.9 down to 0.5, one per layer, from "0." followed by 9 minus the layer index.
    for (int layer = 0; layer < 5; ++layer)
        layers +=
            QStringLiteral("<rect width=\"100%\" height=\"100%\" fill=\"url(#g)\" fill-opacity=\"0.%1\"/>")
                .arg(9 - layer);
    // Width and height are bare numbers, so the renderer takes them as user units; every layer
    // fills the whole canvas with gradient g.
    const QByteArray text =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\"><defs>"
                       "<radialGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
                       "<stop offset=\"1\" stop-color=\"blue\"/></radialGradient></defs>%3</svg>\n")
            .arg(width)
            .arg(height)
            .arg(layers)
            .toUtf8();
    QFile file(path);
    // A short write also gives an empty result, though the partly written file stays on disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

// Parses `vipsheader -a`, one "name: value" per line, splitting at the first ": " so values that
// contain colons stay whole.
std::optional<PictureInfo> info(const QString& path) {
    const auto out = run(QStringLiteral("vipsheader"), {QStringLiteral("-a"), path});
    if (!out)
        return std::nullopt;
    QHash<QString, QString> fields;
    for (const QString& line : QString::fromUtf8(*out).split(QLatin1Char('\n'))) {
        const int colon = int(line.indexOf(QStringLiteral(": ")));
        // colon > 0 skips lines with no separator and lines that begin with one.
        if (colon > 0)
            fields.insert(line.left(colon).trimmed(), line.mid(colon + 2).trimmed());
    }
    PictureInfo result;
    result.width = fields.value(QStringLiteral("width")).toInt();
    result.height = fields.value(QStringLiteral("height")).toInt();
    result.bands = fields.value(QStringLiteral("bands")).toInt();
    result.loader = fields.value(QStringLiteral("vips-loader"));
    // A missing or non-numeric width, height or band count parses as 0 and turns the whole result
    // into nullopt; a missing loader just stays empty.
    if (result.width < 1 || result.height < 1 || result.bands < 1)
        return std::nullopt;
    return result;
}

// Lets vips apply the orientation and rewrite the picture as 8-bit PNG in a scratch folder, so a
// test sees what a viewer would show; a null image on any failure.
QImage upright(const QString& path) {
    QTemporaryDir scratch;
    const QString png = scratch.filePath(QStringLiteral("upright.png"));
    // autorot applies the orientation tag; 8 bits so Qt reads every format the same way.
    if (!run(QStringLiteral("vips"), {QStringLiteral("autorot"), path, png + QStringLiteral("[bitdepth=8]")}))
        return {};
    QImage image(png);
    // A null image is returned as it is; ARGB32 gives every caller the same pixel layout whatever
    // the source had.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

QImage transparentPdfPage(const QString& path) {
    QTemporaryDir scratch;
    const QString png = scratch.filePath(QStringLiteral("page.png"));
    // The background of 0 0 0 0 renders the page onto fully transparent black, so areas the page
    // leaves unpainted read as alpha 0.
    if (!run(QStringLiteral("vips"), {QStringLiteral("pdfload"), path, png, QStringLiteral("--background"),
                                      QStringLiteral("0 0 0 0")}))
        return {};
    QImage image(png);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// Judges only magic numbers in the first 16 bytes, not the suffix, so a test can check which
// format was really written; unknown or unreadable files give an empty string.
QString sniff(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(16);
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpeg");
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("png");
    // Bytes 4 to 11 of an ISO media file hold "ftyp" and the major brand, which tells HEIC and
    // mif1 files apart from other formats.
    if (head.mid(4, 8) == "ftypheic" || head.mid(4, 8) == "ftypmif1")
        return QStringLiteral("heic");
    // Built with explicit sizes because these signatures contain zero bytes, which would end a
    // plain C string early.
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return QStringLiteral("tiff");
    if (head.startsWith("BM"))
        return QStringLiteral("bmp");
    if (head.startsWith(QByteArray("\0\0\1\0", 4)))
        return QStringLiteral("ico");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (head.startsWith("%PDF-"))
        return QStringLiteral("pdf");
    return {};
}

// The surface opens at the first page's size and each page sets its own size before drawing, so
// pages may differ; an empty list writes no file.
QString pdf(const QString& path, const QList<PdfPage>& pages) {
    if (pages.isEmpty())
        return {};
    QDir().mkpath(QFileInfo(path).absolutePath());
    cairo_surface_t* surface = cairo_pdf_surface_create(
        QFile::encodeName(path).constData(), pages.first().size.width(), pages.first().size.height());
    cairo_t* cr = cairo_create(surface);
    for (const PdfPage& page : pages) {
        cairo_pdf_surface_set_size(surface, page.size.width(), page.size.height());
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Lines go down from a 10-point top margin, each baseline 1.5 times its size below the
        // last: two 12-point lines sit at y 28 and 46.
        double y = 10;
        for (const PdfText& line : page.lines) {
            cairo_select_font_face(cr, line.family.toUtf8().constData(),
                                   line.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                   line.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, line.size);
            y += line.size * 1.5;
            cairo_move_to(cr, 10, y);
            cairo_show_text(cr, line.text.toUtf8().constData());
        }
        // Something to see on pages without text.
        cairo_set_source_rgb(cr, 1, 0, 0);
        // A 5-point square in the bottom-left corner, since cairo's y grows downward from the top.
        cairo_rectangle(cr, 0, page.size.height() - 5, 5, 5);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    // The context's status is read before it is destroyed, and the surface's only after finish,
    // when cairo has written the file out and can report write errors.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool written = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written ? path : QString();
}

// Writes the PDF by hand, which lets the page carry a CropBox that differs from its MediaBox.
QString croppedPdf(const QString& path, const QSizeF& media, const QSizeF& crop) {
    // The smallest valid PDF: catalog, page tree, one page with a red square, and its xref.
    const QByteArray content = "1 0 0 rg 0 0 10 10 re f\n";
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects << QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %1 %2] /CropBox [0 0 %3 %4] "
                              "/Contents 4 0 R /Resources << >> >>")
                   .arg(media.width())
                   .arg(media.height())
                   .arg(crop.width())
                   .arg(crop.height())
                   .toLatin1();
    // The stream length counts the content bytes exactly, here 24 including the trailing newline,
    // and endstream follows straight after.
    objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream";
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Object numbers start at 1 in list order, so the catalog is 1 and the content stream 4,
    // matching the references written above; each object's byte offset is recorded just before it
    // is appended.
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // Entry 0 is the free-list head every xref table starts with; each entry is exactly 20 bytes:
    // a 10-digit offset, a space, a 5-digit generation, a space, the type and a space-newline.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // startxref gives the byte where the xref keyword begins, taken before the table was appended.
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        return {};
    return path;
}

// qpdf sets the given user password and a fixed owner password with 256-bit encryption, writing a
// new file and leaving `source` as it was.
QString encryptedPdf(const QString& source, const QString& path, const QString& userPassword) {
    if (!run(QStringLiteral("qpdf"),
             {QStringLiteral("--encrypt"), userPassword, QStringLiteral("owner-secret"),
              QStringLiteral("256"), QStringLiteral("--"), source, path}))
        return {};
    return path;
}

bool pdfIsSound(const QString& path) {
    // Exit status 0 only without errors and warnings; a recovered table is a warning.
    return run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).has_value();
}

// Asks pdfinfo for pages 1 to 100000 so it prints a size line for every page, then reads width and
// height in points from each line in page order; a failing run gives an empty list.
QList<QSizeF> pdfPageSizes(const QString& path) {
    const auto out = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                     QStringLiteral("-l"), QStringLiteral("100000"), path});
    QList<QSizeF> sizes;
    if (!out)
        return sizes;
    static const QRegularExpression line(QStringLiteral("^Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                         QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(QString::fromUtf8(*out));
    while (matches.hasNext()) {
        const auto match = matches.next();
        sizes.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
    }
    return sizes;
}

} // namespace PictureFixtures
