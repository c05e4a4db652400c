#pragma once

#include "converter/catalogue/ConvertControl.h"
#include "converter/pictures/Picture.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Writes a PDF of picture pages as it goes: one page per picture, the page its pixel size in
// points. A decoded picture's pixels come from libvips a strip at a time and are compressed
// straight into the file (Flate, 8-bit, alpha as a soft mask), so memory stays at a few strips
// whatever the picture's size; a JPEG goes in as its own bytes.
//
// Every write is checked: after a failure `error()` holds its errno and nothing more is written.
// A page whose pixels turn out to be broken is taken back as if never begun. Not copyable; one
// per PDF, on one thread (libvips calls back on its own thread while `addPicture` waits).
class PdfPictureWriter {
public:
    enum class Page { added, skipped, failed };

    // Writes to the existing file `path`, from its start.
    explicit PdfPictureWriter(const QString& path);
    ~PdfPictureWriter();
    PdfPictureWriter(const PdfPictureWriter&) = delete;
    PdfPictureWriter& operator=(const PdfPictureWriter&) = delete;

    // A page showing `colour` (8-bit sRGB, 3 bands), with `alpha` (8 bits, 1 band, the same size;
    // null for none) as its transparency. Each is computed once. `skipped` when its pixels could
    // not be decoded; `failed` when writing failed or `control` was cancelled.
    Page addPicture(const Picture& colour, const Picture& alpha, const ConvertControlPtr& control);
    // A page holding the JPEG file `path` as it is, `width` × `height` pixels of `bands` (1 or 3)
    // components. `skipped` when the file cannot be read or is cut short.
    Page addJpeg(const QString& path, int width, int height, int bands, const ConvertControlPtr& control);

    // The page tree, catalogue and cross-reference table; then everything is flushed to the disk
    // and the file closed. False when anything failed (see `error`).
    bool finish();

    int pageCount() const { return int(m_pages.size()); }
    // The errno of the first failed write (0 when none; EIO when the cause is unknown).
    int error() const { return m_error; }

private:
    struct Mark {
        qint64 offset;
        qsizetype objects;
        qsizetype pages;
    };
    struct Image;

    int newObject();
    void beginObject(int object);
    void put(const QByteArray& bytes) { put(bytes.constData(), bytes.size()); }
    void put(const char* data, qint64 size);
    bool flush();
    void fail(int errnum);
    Mark mark() const { return {m_offset, m_offsets.size(), m_pages.size()}; }
    bool rollback(const Mark& to);

    bool streamPixels(const Picture& picture, int object, const QByteArray& colourSpace, int mask,
                      const ConvertControlPtr& control);
    void endStream(int lengthObject, qint64 length);
    void addPage(int image, int width, int height);

    int m_fd = -1;
    int m_error = 0;
    qint64 m_offset = 0; // bytes written so far, the buffer included
    QByteArray m_buffer;
    QList<qint64> m_offsets; // per object, numbered from 1
    QList<int> m_pages;
};
