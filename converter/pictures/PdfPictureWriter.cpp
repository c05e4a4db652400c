/*
 * Writes a PDF 1.4 file straight to a file descriptor, one picture per page, streaming pixels
 * through zlib strip by strip so no whole picture is held in memory. Objects are numbered in the
 * order they are created; numbers 1 and 2 are reserved for the catalogue and the page tree, which
 * finish() writes after every page, followed by the cross-reference table built from the recorded
 * offsets. Output goes through a buffer of about 1 MiB, and the first error's errno is kept, which
 * turns every later put into a no-op. A page can be undone by rolling back to a Mark, which
 * truncates the file and forgets the objects and pages made since.
 */
#include "converter/pictures/PdfPictureWriter.h"

#include "converter/pictures/VipsStop.h"

#include <QFile>

#include <vips/vips8>
#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// put flushes once the buffer reaches this size, and addJpeg copies the file in chunks of the same
// size.
constexpr qsizetype kBufferSize = 1 << 20;
constexpr int kCatalog = 1;
constexpr int kPageTree = 2;
// A classic cross-reference table has ten digits for an offset.
constexpr qint64 kMaxOffset = 9999999999LL;

QByteArray number(qint64 value) {
    return QByteArray::number(value);
}

// Flate compression of rows as they come, handing each compressed piece on at once.
struct FlateRows {
    z_stream zip{};
    bool ready = false;
    qint64 length = 0; // compressed bytes handed on
    // A 64 KiB output area that is reused by every deflate call.
    QByteArray chunk = QByteArray(64 * 1024, Qt::Uninitialized);
    std::function<bool(const char*, qint64)> out; // false stops the compression

    // If initialisation fails, ready stays false and every feed returns false.
    FlateRows() { ready = deflateInit(&zip, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~FlateRows() {
        if (ready)
            deflateEnd(&zip);
    }
    FlateRows(const FlateRows&) = delete;
    FlateRows& operator=(const FlateRows&) = delete;

    // Compresses `size` bytes; `last` ends the stream.
    bool feed(const unsigned char* data, size_t size, bool last) {
        if (!ready)
            return false;
        zip.next_in = const_cast<Bytef*>(data);
        zip.avail_in = uInt(size);
        // deflate keeps filling the chunk, and each filled piece is handed on, until all the input
        // is taken or, when finishing, until zlib reports the end of the stream.
        for (;;) {
            zip.next_out = reinterpret_cast<Bytef*>(chunk.data());
            zip.avail_out = uInt(chunk.size());
            const int result = deflate(&zip, last ? Z_FINISH : Z_NO_FLUSH);
            // Only Z_STREAM_ERROR is treated as a failure; a Z_BUF_ERROR (no progress possible)
            // ends the loop through the test below.
            if (result == Z_STREAM_ERROR)
                return false;
            const qint64 produced = chunk.size() - qint64(zip.avail_out);
            if (produced > 0 && !out(chunk.constData(), produced))
                return false;
            length += produced;
            // Without last, an avail_out of 0 means the chunk was filled and more output may be
            // waiting, so the loop goes round again; any space left means all the input was
            // consumed.
            if (last ? result == Z_STREAM_END : zip.avail_out != 0)
                return true;
        }
    }
};

// libvips' writer thread hands over the picture in strips of whole rows, top to bottom.
int compressStrip(VipsRegion* region, VipsRect* area, void* data) {
    auto* rows = static_cast<FlateRows*>(data);
    // Bytes per pixel times the strip width: 8-bit RGB 1000 pixels wide gives 3000 bytes. Each row
    // is fed from its own address, and a return of -1 makes vips_sink_disc stop with an error.
    const size_t rowBytes = size_t(VIPS_IMAGE_SIZEOF_PEL(region->im)) * size_t(area->width);
    for (int y = area->top; y < VIPS_RECT_BOTTOM(area); ++y)
        if (!rows->feed(VIPS_REGION_ADDR(region, area->left, y), rowBytes, false))
            return -1;
    return 0;
}

} // namespace

PdfPictureWriter::PdfPictureWriter(const QString& path)
    : m_offsets{0, 0} { // the catalogue and the page tree, written last
    // There is no O_CREAT, so the path must already exist; a failed open records errno and every
    // later put does nothing.
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (m_fd < 0)
        fail(errno);
    // The extra room above the threshold takes an append of up to 64 KiB, such as a deflate chunk,
    // without the buffer growing.
    m_buffer.reserve(kBufferSize + 64 * 1024);
    // The second line's high bytes tell transfer programs that the file is binary.
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfPictureWriter::~PdfPictureWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Only the first error is kept; an errnum of 0 becomes EIO, so a nonzero m_error always means
// failure.
void PdfPictureWriter::fail(int errnum) {
    if (m_error == 0)
        m_error = errnum ? errnum : EIO;
}

void PdfPictureWriter::put(const char* data, qint64 size) {
    if (m_error)
        return;
    m_buffer.append(data, size);
    // m_offset counts the bytes that are buffered as well as those written, so it is always the
    // file position of the next byte.
    m_offset += size;
    if (m_buffer.size() >= kBufferSize)
        flush();
}

bool PdfPictureWriter::flush() {
    const char* data = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0 && m_error == 0) {
        // Partial writes advance and loop, EINTR retries, and a write of zero bytes is reported as
        // EIO.
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            break;
        }
        data += n;
        left -= n;
    }
    // The buffer is emptied even after a failure, so failed bytes are not written twice.
    m_buffer.resize(0);
    return m_error == 0;
}

int PdfPictureWriter::newObject() {
    m_offsets.append(0);
    // Object numbers start at 1: after the constructor's two slots, the first call here returns 3.
    return int(m_offsets.size());
}

void PdfPictureWriter::beginObject(int object) {
    // Records where the object starts, for its cross-reference entry at index object - 1.
    m_offsets[object - 1] = m_offset;
    put(number(object) + " 0 obj\n");
}

bool PdfPictureWriter::rollback(const Mark& to) {
    // The buffer is flushed first, so the truncation point lies in the file and not in memory.
    if (!flush())
        return false;
    if (::ftruncate(m_fd, to.offset) != 0 || ::lseek(m_fd, to.offset, SEEK_SET) < 0) {
        fail(errno);
        return false;
    }
    m_offset = to.offset;
    // Shrinking the lists forgets the object numbers handed out since the mark, so the next
    // newObject reuses them.
    m_offsets.resize(to.objects);
    m_pages.resize(to.pages);
    return true;
}

void PdfPictureWriter::endStream(int lengthObject, qint64 length) {
    put("\nendstream\nendobj\n");
    // The length is known only once the data is written: an object of its own after the stream.
    beginObject(lengthObject);
    put(number(length) + "\nendobj\n");
}

bool PdfPictureWriter::streamPixels(const Picture& picture, int object, const QByteArray& colourSpace,
                                    int mask, const ConvertControlPtr& control) {
    const vips::VImage image = picture.image();
    // The Length is an indirect reference to an object that gets its number now but is written
    // after the stream.
    const int lengthObject = newObject();
    beginObject(object);
    put("<< /Type /XObject /Subtype /Image /Width " + number(image.width()) + " /Height " +
        number(image.height()) + " /ColorSpace " + colourSpace +
        " /BitsPerComponent 8 /Filter /FlateDecode /Length " + number(lengthObject) + " 0 R" +
        (mask ? " /SMask " + number(mask) + " 0 R" : QByteArray()) + " >>\nstream\n");
    FlateRows rows;
    // Returning false once put has failed makes feed stop, which makes the strip callback stop the
    // sink.
    rows.out = [this](const char* data, qint64 size) {
        put(data, size);
        return m_error == 0;
    };
    const VipsStop stop(image.get_image(), control);
    // The final feed with Z_FINISH drains zlib after the last strip. On failure the stream is left
    // half written, and addPicture rolls it back.
    if (vips_sink_disc(image.get_image(), compressStrip, &rows) != 0 || !rows.feed(nullptr, 0, true)) {
        vips_error_clear();
        return false;
    }
    endStream(lengthObject, rows.length);
    return m_error == 0;
}

void PdfPictureWriter::addPage(int image, int width, int height) {
    // Scales the unit image to width × height points: 800 × 600 gives "q\n800 0 0 600 0 0 cm\n/Im0
    // Do\nQ".
    const QByteArray content = "q\n" + number(width) + " 0 0 " + number(height) + " 0 0 cm\n/Im0 Do\nQ";
    const int contents = newObject();
    beginObject(contents);
    put("<< /Length " + number(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n");
    const int page = newObject();
    beginObject(page);
    // One pixel per point.
    put("<< /Type /Page /Parent " + number(kPageTree) + " 0 R /MediaBox [0 0 " + number(width) + " " +
        number(height) + "] /Resources << /XObject << /Im0 " + number(image) + " 0 R >> >> /Contents " +
        number(contents) + " 0 R >>\nendobj\n");
    m_pages.append(page);
}

PdfPictureWriter::Page PdfPictureWriter::addPicture(const Picture& colour, const Picture& alpha,
                                                    const ConvertControlPtr& control) {
    // A null colour picture is only skipped, but a writer that has already failed reports failed.
    if (m_error || colour.isNull())
        return m_error ? Page::failed : Page::skipped;
    const Mark start = mark();
    const int image = newObject();
    // The mask's number is taken before the colour stream is written, so the colour image can
    // refer to it through /SMask.
    const int mask = alpha.isNull() ? 0 : newObject();
    bool written = streamPixels(colour, image, "/DeviceRGB", mask, control);
    if (written && mask)
        written = streamPixels(alpha, mask, "/DeviceGray", 0, control);
    if (!written) {
        if (m_error || (control && control->isCancelled()))
            return Page::failed;
        // Broken pixels: the page goes, the PDF stays as it was.
        return rollback(start) ? Page::skipped : Page::failed;
    }
    // A picture small enough to go in one strip never meets the stop inside the stream: a stopped
    // conversion adds no page, however far its last picture got.
    if (control && control->isCancelled())
        return Page::failed;
    addPage(image, colour.width(), colour.height());
    return m_error ? Page::failed : Page::added;
}

PdfPictureWriter::Page PdfPictureWriter::addJpeg(const QString& path, int width, int height, int bands,
                                                 const ConvertControlPtr& control) {
    if (m_error)
        return Page::failed;
    QFile file(path);
    if ((bands != 1 && bands != 3) || !file.open(QIODevice::ReadOnly))
        return Page::skipped;
    // A file cut short is decoded instead (and left out when that fails too).
    const qint64 size = file.size();
    // A JPEG starts with the FF D8 marker and ends with FF D9; the end marker is looked for in the
    // last 4096 bytes, or in the whole file if it is smaller.
    const bool starts = file.read(2) == "\xFF\xD8";
    const bool ends = file.seek(std::max<qint64>(0, size - 4096)) && file.read(4096).contains("\xFF\xD9");
    if (!starts || !ends || !file.seek(0))
        return Page::skipped;

    const Mark start = mark();
    const int image = newObject();
    const int lengthObject = newObject();
    beginObject(image);
    put("<< /Type /XObject /Subtype /Image /Width " + number(width) + " /Height " + number(height) +
        " /ColorSpace " + (bands == 1 ? "/DeviceGray" : "/DeviceRGB") +
        " /BitsPerComponent 8 /Filter /DCTDecode /Length " + number(lengthObject) + " 0 R >>\nstream\n");
    qint64 copied = 0;
    for (;;) {
        // A stop while copying returns failed without a rollback; the caller ends the PDF anyway.
        if (control && control->isCancelled())
            return Page::failed;
        const QByteArray chunk = file.read(kBufferSize);
        if (chunk.isEmpty())
            break;
        put(chunk);
        copied += chunk.size();
        if (m_error)
            return Page::failed;
    }
    // A read error removes the half-copied object and lets the caller decode the file instead.
    if (file.error() != QFileDevice::NoError)
        return rollback(start) ? Page::skipped : Page::failed;
    endStream(lengthObject, copied);
    addPage(image, width, height);
    return m_error ? Page::failed : Page::added;
}

bool PdfPictureWriter::finish() {
    if (m_pages.isEmpty() || m_error)
        return false;
    QByteArray kids;
    for (int page : std::as_const(m_pages))
        kids += number(page) + " 0 R ";
    // The page tree and the catalogue are written into the object numbers 2 and 1 reserved by the
    // constructor.
    beginObject(kPageTree);
    put("<< /Type /Pages /Kids [" + kids + "] /Count " + number(m_pages.size()) + " >>\nendobj\n");
    beginObject(kCatalog);
    put("<< /Type /Catalog /Pages " + number(kPageTree) + " 0 R >>\nendobj\n");
    const qint64 table = m_offset;
    // fail makes every later put a no-op, so an oversized file gets no table and finish returns
    // false.
    if (table > kMaxOffset)
        fail(EFBIG);
    // Entry 0 is the standard free entry, so the table has one more entry than there are objects.
    put("xref\n0 " + number(m_offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (qint64 offset : std::as_const(m_offsets))
        put(number(offset).rightJustified(10, '0') + " 00000 n \n");
    put("trailer\n<< /Size " + number(m_offsets.size() + 1) + " /Root " + number(kCatalog) +
        " 0 R >>\nstartxref\n" + number(table) + "\n%%EOF\n");
    // Flushes what the kernel holds, so that a disk that fills late still fails here.
    if (flush() && ::fsync(m_fd) != 0)
        fail(errno);
    // close can still report a delayed write error; setting m_fd to -1 keeps the destructor from
    // closing it a second time.
    if (::close(m_fd) != 0)
        fail(errno);
    m_fd = -1;
    return m_error == 0;
}
