// Pictures to pictures and to PDF, on libvips (decoding, writers; the PDF is our own writer's).
#include "converter/ConverterEngine.h"

#include "converter/pictures/PdfPictureWriter.h"
#include "converter/pictures/PictureDecoder.h"
#include "converter/pictures/PictureWriter.h"
#include "converter/queue/OutputFile.h"

#include <vips/vips8>

#include <algorithm>

using vips::VImage;

namespace ConverterEngine {

namespace {

ConvertError error(const char* message) {
    return ConvertError{QString::fromUtf8(message)};
}

// Maps the quality setting to a libvips JPEG Q value; the closing return is reached only for a
// value outside the three enumerators, and gives balanced's 82.
int jpegQuality(ConvertQuality quality) {
    switch (quality) {
    case ConvertQuality::best:
        return 95;
    case ConvertQuality::balanced:
        return 82;
    case ConvertQuality::small:
        return 60;
    }
    return 82;
}

// A JPEG that needs neither scaling nor rotation goes into the PDF as it is: no decoding, no
// re-encoding, no loss. Only plain RGB or grey data.
bool passesAsItIs(const PictureSource& source, int maxSize) {
    // A maxSize below 1 means no limit; otherwise a 4000 × 3000 JPEG passes with maxSize 4000 but
    // not with 3999, because its longer side would then need scaling.
    return source.loader == QLatin1String("jpegload") && source.orientation == 1 &&
           (source.bands == 1 || source.bands == 3) &&
           (maxSize < 1 || maxSize >= std::max(source.width, source.height));
}

// The picture upright and scaled, in 8-bit sRGB with its alpha band if it has one.
std::optional<VImage> srgb8(const PictureSource& source, int maxSize) {
    // The false asks for no flattening, so an alpha band survives to be written as the page's soft
    // mask.
    const std::optional<Picture> decoded = PictureDecoder::image(source, maxSize, false);
    if (!decoded)
        return std::nullopt;
    VImage rgb = PictureDecoder::srgb8(*decoded).image();
    // The PDF streams are written with BitsPerComponent 8, so any wider sample format is cast
    // down.
    if (rgb.format() != VIPS_FORMAT_UCHAR)
        rgb = rgb.cast(VIPS_FORMAT_UCHAR);
    // Only RGB, or RGB plus alpha, can be split into a DeviceRGB stream and a grey mask; anything
    // else is left out as a skipped page.
    if (rgb.bands() != 3 && rgb.bands() != 4)
        return std::nullopt;
    return rgb;
}

// The decoded picture as a page. Its colour and its transparency are separate streams in the PDF,
// each a pass over the pixels: a picture with alpha is decoded twice rather than held in memory.
PdfPictureWriter::Page decodedPage(PdfPictureWriter& pdf, const PictureSource& source, int maxSize,
                                   const ConvertControlPtr& control) {
    try {
        const std::optional<VImage> colour = srgb8(source, maxSize);
        if (!colour)
            return PdfPictureWriter::Page::skipped;
        // Three bands means there is no alpha, so the mask is a null Picture and only one stream
        // is written.
        if (colour->bands() == 3)
            return pdf.addPicture(Picture(*colour), Picture(), control);
        const std::optional<VImage> again = srgb8(source, maxSize);
        if (!again || again->bands() != 4)
            return PdfPictureWriter::Page::skipped;
        // The colour stream takes bands 0 to 2 of the first decode and the mask takes band 3 of
        // the second, and the writer pulls each one in turn.
        return pdf.addPicture(Picture(colour->extract_band(0, VImage::option()->set("n", 3))),
                              Picture(again->extract_band(3)), control);
    } catch (const vips::VError&) {
        // Clears libvips' error buffer so that this failure's message doesn't linger into a later
        // report.
        vips_error_clear();
        return PdfPictureWriter::Page::skipped;
    }
}

} // namespace

ConvertResult convertImage(const QString& input, const QString& output, const ConvertTarget& target,
                           const ConvertOptions& options, const ConvertControlPtr& control) {
    // Opening comes before the target check, so an unreadable input gets this message for every
    // target, PDF included, where picturesToPDF would otherwise just skip it and fail with a
    // general message.
    const std::optional<PictureSource> source = PictureDecoder::open(input);
    if (!source)
        return error("This picture couldn't be opened.");
    if (target.id == QLatin1String("pdf"))
        return picturesToPDF({input}, output, options, control);

    const PictureWriter::Format format = PictureWriter::formatFor(target.id);
    if (!PictureWriter::canWrite(format))
        return ConvertError{QStringLiteral("This system can't write ") + target.title +
                            QStringLiteral(" files.")};

    int maxSize = options.maxSize;
    // ICO is capped at 256 pixels: a maxSize of 0 becomes 256, 1000 becomes 256, and 128 stays
    // 128.
    if (format == PictureWriter::Format::ico)
        maxSize = maxSize < 1 ? 256 : std::min(maxSize, 256);
    // Alpha is flattened only for JPEG and BMP targets; the other formats keep it.
    const bool flatten = format == PictureWriter::Format::jpeg || format == PictureWriter::Format::bmp;
    const std::optional<Picture> picture = PictureDecoder::image(*source, maxSize, flatten);
    if (!picture)
        return error("This picture couldn't be read.");
    // The format's size limits are checked before any output file is created.
    if (!PictureWriter::fits(format, *picture))
        return ConvertError{QStringLiteral("This picture is too large to save as ") + target.title +
                            QStringLiteral(".")};

    // The picture is written to a temporary path, and it only takes the output name on commit.
    OutputFile file(output, OutputFile::Kind::file, control);
    if (!file.isValid())
        return file.failure(QStringLiteral("The picture couldn't be saved."));
    if (!PictureWriter::write(*picture, file.temporaryPath(), format, jpegQuality(options.quality),
                              PictureWriter::Backend::automatic, control)) {
        // Pixels are decoded while writing; tell a broken picture from a failed write.
        if (control && control->isCancelled())
            return file.failure({});
        // Decodes again without writing: if that fails too, and not because of a stop that came
        // meanwhile, the input is blamed rather than the disk.
        if (!PictureDecoder::decodes(*source, maxSize, control) && !(control && control->isCancelled()))
            return error("This picture couldn't be read.");
        return file.failure(QStringLiteral("The picture couldn't be saved."));
    }
    if (!file.commit())
        return file.failure(QStringLiteral("The picture couldn't be saved."));
    return std::nullopt;
}

// Inputs that cannot be opened are skipped silently; the result is an error if the run was stopped
// or not one page got in.
ConvertResult picturesToPDF(const QStringList& inputs, const QString& output, const ConvertOptions& options,
                            const ConvertControlPtr& control) {
    OutputFile file(output, OutputFile::Kind::file, control);
    if (!file.isValid())
        return file.failure(QStringLiteral("The PDF couldn't be made."));
    // libvips must be set up before any picture is decoded for a page.
    if (!PictureDecoder::ensureInitialised())
        return ConvertError{QStringLiteral("The PDF couldn't be made.")};

    PdfPictureWriter pdf(file.temporaryPath());
    for (const QString& input : inputs) {
        // A writer error is checked before each input: after one, every further put is ignored
        // anyway.
        if (pdf.error() || (control && control->isCancelled()))
            break;
        const std::optional<PictureSource> source = PictureDecoder::open(input);
        if (!source)
            continue;
        auto page = PdfPictureWriter::Page::skipped;
        // addJpeg answers skipped for a file that looks cut short, which then falls back to
        // decoding below.
        if (passesAsItIs(*source, options.maxSize))
            page = pdf.addJpeg(source->path, source->width, source->height, source->bands, control);
        if (page == PdfPictureWriter::Page::skipped)
            page = decodedPage(pdf, *source, options.maxSize, control);
        // Only failed (a write error or a stop) ends the loop; a skipped page leaves the PDF as it
        // was.
        if (page == PdfPictureWriter::Page::failed)
            break;
    }
    const bool stopped = control && control->isCancelled();
    // The checks short-circuit, so finish runs only with pages and no stop, and commit only after
    // finish succeeded; pdf.error() carries the writer's errno to the failure.
    if (stopped || pdf.pageCount() == 0 || !pdf.finish() || !file.commit())
        return file.failure(QStringLiteral("The PDF couldn't be made."), pdf.error());
    return std::nullopt;
}

} // namespace ConverterEngine
