#include "media/entries/LocalPath.h"

#include <glib.h>

#include <QFile>

#include <gtest/gtest.h>

TEST(LocalPathTest, FileURLsCarryEveryByte) {
    const struct {
        QByteArray bytes;
        bool readable;
        QString fileName;
    } rows[] = {
        {"/music/caf\xc3\xa9.mp3", true, QStringLiteral("café.mp3")},
        {"/music/caf\xe9.mp3", false, QStringLiteral("caf\uFFFD.mp3")},
        {"/music/clip\xff.mp4", false, QStringLiteral("clip\uFFFD.mp4")},
        {"/a b/%41 #1?.png", true, QStringLiteral("%41 #1?.png")},
        {"/\xe9t\xe9/%E9\xe9.png", false, QStringLiteral("%E9\uFFFD.png")},
    };
    for (const auto& row : rows) {
        const LocalPath path = LocalPath::fromBytes(row.bytes);
        EXPECT_EQ(path.readable(), row.readable) << row.bytes.toStdString();
        EXPECT_EQ(path.fileName(), row.fileName) << row.bytes.toStdString();
        const QUrl url = path.url();
        EXPECT_TRUE(url.isLocalFile()) << row.bytes.toStdString();
        EXPECT_EQ(LocalPath::fromUrl(url).bytes(), row.bytes) << row.bytes.toStdString();
        // The address survives as text, as the command line and the single-instance hand-over
        // carry it.
        EXPECT_EQ(LocalPath::fromUrl(QUrl(url.toString())).bytes(), row.bytes) << row.bytes.toStdString();
        // GLib reads the same bytes back from it, as GStreamer's file source does.
        gchar* name =
            g_filename_from_uri(url.toString(QUrl::FullyEncoded).toUtf8().constData(), nullptr, nullptr);
        ASSERT_NE(name, nullptr) << row.bytes.toStdString();
        EXPECT_EQ(QByteArray(name), row.bytes);
        g_free(name);
        // GLib's address of the bytes reads back the same.
        gchar* uri = g_filename_to_uri(row.bytes.constData(), nullptr, nullptr);
        EXPECT_EQ(LocalPath::fromUrl(QUrl::fromEncoded(uri)).bytes(), row.bytes);
        g_free(uri);
        if (row.readable) {
            // A readable name is the very URL and text Qt makes of it.
            EXPECT_EQ(url, QUrl::fromLocalFile(QFile::decodeName(row.bytes)));
            EXPECT_EQ(LocalPath(path.text()), path);
        } else {
            EXPECT_NE(LocalPath(path.text()), path);
        }
    }
    EXPECT_TRUE(LocalPath::fromUrl(QUrl(QStringLiteral("https://example.invalid/a.mp4"))).isEmpty());
}

TEST(LocalPathTest, FoldersAndCleaningKeepTheBytes) {
    const LocalPath file = LocalPath::fromBytes("/m\xe9/./x/../caf\xe9.png");
    EXPECT_EQ(file.cleaned().bytes(), QByteArray("/m\xe9/caf\xe9.png"));
    EXPECT_EQ(file.cleaned().folder().bytes(), QByteArray("/m\xe9"));
    EXPECT_EQ(file.cleaned().folder().child("b\xff.mp4").bytes(), QByteArray("/m\xe9/b\xff.mp4"));
    EXPECT_EQ(LocalPath::fromBytes("/a.png").folder().bytes(), QByteArray("/"));
    EXPECT_EQ(LocalPath::fromBytes("/").child("a.png").bytes(), QByteArray("/a.png"));
}
