/*
 * Checks the helpers for the shared thumbnail cache: file URIs, entry names, size buckets, paths
 * under XDG_CACHE_HOME, whether a stored entry still matches its source, and PNG text chunks. URIs
 * are compared byte for byte against GLib's g_filename_to_uri, and names against the cache's known
 * MD5 example. The last test writes Thumb text into a real PNG and reads it back both through
 * readEntryText and through Qt's PNG loader.
 */
#include "library/thumbnails/FreedesktopThumbnails.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <glib.h>

#include <gtest/gtest.h>

using namespace FreedesktopThumbnails;

namespace {

// The reference URI from GLib, built from the locally encoded path bytes; a null result becomes an
// empty string, and the GLib string is freed with g_free.
QString glibUri(const QString& path) {
    gchar* uri = g_filename_to_uri(QFile::encodeName(path).constData(), nullptr, nullptr);
    const QString text = uri ? QString::fromUtf8(uri) : QString();
    g_free(uri);
    return text;
}

} // namespace

// Entry names are the MD5 of the URI text, so any escaping difference from GLib would point at
// another file. The paths cover spaces, non-ASCII letters, reserved and unsafe characters, a tab
// and an emoji.
TEST(FreedesktopThumbnailsTest, UriMatchesGlibByteForByte) {
    const QStringList paths{
        QStringLiteral("/home/user/Pictures/plain.jpg"),
        QStringLiteral("/home/user/My Pictures/with space.jpg"),
        QStringLiteral("/home/user/Bilder/Grüße aus Köln.jpg"),
        QStringLiteral("/home/user/写真/東京.png"),
        QStringLiteral("/tmp/hash#tag.png"),
        QStringLiteral("/tmp/100% sure.png"),
        QStringLiteral("/tmp/what?.png"),
        QStringLiteral("/tmp/a;b<c>d\"e[f]g{h}i|j\\k^l`m.png"),
        QStringLiteral("/tmp/keep!$&'()*+,-.:=@_~.png"),
        QStringLiteral("/tmp/tab\there.png"),
        QStringLiteral("/tmp/emoji 🎵.mp3"),
    };
    for (const QString& path : paths)
        EXPECT_EQ(uri(path), glibUri(path)) << path.toStdString();
}

// Relative paths are resolved against the current folder, and "." and ".." are folded away before
// escaping.
TEST(FreedesktopThumbnailsTest, UriOfRelativePathIsAbsoluteAndFolded) {
    const QString expected = glibUri(QDir::currentPath() + QStringLiteral("/b.png"));
    EXPECT_EQ(uri(QStringLiteral("a/../b.png")), expected);
    EXPECT_EQ(uri(QStringLiteral("./b.png")), expected);
}

TEST(FreedesktopThumbnailsTest, FileNameIsMd5OfUri) {
    // The example every implementation of the cache agrees on.
    EXPECT_EQ(fileName(QStringLiteral("file:///home/jens/photos/me.png")),
              QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

// The larger side picks the smallest bucket it fits: up to 128 normal, 256 large, 512 x-large,
// 1024 xx-large. So 129×10 is large and 400×1024 is xx-large; anything above 1024, or an empty
// box, has no bucket.
TEST(FreedesktopThumbnailsTest, BucketForBox) {
    struct Case {
        QSize box;
        std::optional<Bucket> bucket;
    };
    const Case cases[] = {
        {{100, 100}, Bucket::normal},  {{128, 90}, Bucket::normal},    {{129, 10}, Bucket::large},
        {{200, 200}, Bucket::large},   {{256, 256}, Bucket::large},    {{400, 300}, Bucket::xLarge},
        {{640, 400}, Bucket::xxLarge}, {{400, 1024}, Bucket::xxLarge}, {{1025, 10}, std::nullopt},
        {{2560, 1440}, std::nullopt},  {{0, 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bucketFor(c.box), c.bucket) << c.box.width() << "x" << c.box.height();
}

TEST(FreedesktopThumbnailsTest, EntryPathsLiveInTheCacheHome) {
    // Expected paths are built from the environment's cache home, the same one the code reads.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString u = QStringLiteral("file:///home/jens/photos/me.png");
    struct Case {
        Bucket bucket;
        const char* folder;
        int side;
    };
    const Case cases[] = {{Bucket::normal, "normal", 128},
                          {Bucket::large, "large", 256},
                          {Bucket::xLarge, "x-large", 512},
                          {Bucket::xxLarge, "xx-large", 1024}};
    for (const Case& c : cases) {
        EXPECT_EQ(entryPath(c.bucket, u), cache + QStringLiteral("/thumbnails/") + QLatin1String(c.folder) +
                                              QStringLiteral("/c6ee772d9e49320e97ec29a7eb5b1697.png"));
        // Each bucket's side matches its folder: 128, 256, 512, 1024.
        EXPECT_EQ(side(c.bucket), c.side);
    }
    // Failures go under fail/ in the program's own folder, with the same MD5 name.
    EXPECT_EQ(failPath(u),
              cache + QStringLiteral("/thumbnails/fail/halcyrin/c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

// Valid means the URI is equal, the mtime text is exactly the integer 1700000000, and the size,
// when present, is exactly 4096. A fraction, a leading space, a missing mtime, another URI or an
// empty URI all fail. A missing size passes.
TEST(FreedesktopThumbnailsTest, ValidityTable) {
    const QString u = QStringLiteral("file:///tmp/a.png");
    struct Case {
        EntryText text;
        bool valid;
    };
    const Case cases[] = {
        {{u, QStringLiteral("1700000000"), {}}, true},
        {{u, QStringLiteral("1700000000"), QStringLiteral("4096")}, true},
        {{u, QStringLiteral("1700000000"), QStringLiteral("4095")}, false},
        {{u, QStringLiteral("1700000001"), {}}, false},
        {{u, QStringLiteral("1700000000.5"), {}}, false},
        {{u, QStringLiteral(" 1700000000"), {}}, false},
        {{u, {}, {}}, false},
        {{QStringLiteral("file:///tmp/b.png"), QStringLiteral("1700000000"), {}}, false},
        {{{}, QStringLiteral("1700000000"), {}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValid(c.text, u, 1700000000, 4096), c.valid)
            << c.text.uri.toStdString() << " " << c.text.mtime.toStdString() << " "
            << c.text.size.toStdString();
}

// withTextChunks adds uncompressed tEXt chunks to finished PNG bytes without touching the pixels.
TEST(FreedesktopThumbnailsTest, TextChunksAreReadableAndLeaveThePixels) {
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "png"));
    // Long enough that a compressing writer would have compressed it.
    const QByteArray longUri = "file:///home/user/Pictures/a%20rather%20long%20name%20for%20a%20photo.jpg";
    const QByteArray png = withTextChunks(buffer.data(), {{"Thumb::URI", longUri}, {"Thumb::MTime", "42"}});
    ASSERT_FALSE(png.isEmpty());
    // A tEXt chunk holds its keyword, a NUL, then the text as is, so the raw bytes can be searched
    // for.
    EXPECT_TRUE(png.contains(QByteArray("tEXtThumb::URI\0", 15) + longUri));

    QBuffer in;
    in.setData(png);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const EntryText text = readEntryText(in);
    EXPECT_EQ(text.uri, QString::fromLatin1(longUri));
    EXPECT_EQ(text.mtime, QStringLiteral("42"));
    // The chunks carry no size, so the entry's size text is empty.
    EXPECT_TRUE(text.size.isEmpty());

    // libpng checks each chunk's CRC: a wrong one would drop the text here.
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "png"));
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(3, 2), QColor(10, 200, 30));
    EXPECT_EQ(back.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(longUri));

    // Bytes that are not a PNG give an empty result rather than a damaged file.
    EXPECT_TRUE(withTextChunks("not a png at all, not even close to one", {{"a", "b"}}).isEmpty());
}
