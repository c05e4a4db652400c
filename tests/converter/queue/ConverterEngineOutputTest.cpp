/*
 * Tests how ConverterEngine picks output paths. outputURL() builds a name from the source's stem
 * and the target's extension, or a " pages" folder for page outputs. It adds " (converted)" and
 * then " (converted N)" while that name is the source itself, already exists, or is reserved. A
 * name returned by outputURL() stays reserved in the process until release() is called for it, so
 * every test hands its names back. fittedName() and nameLimit() keep names within the file
 * system's byte limit. uniqueURL() numbers a taken path with " 2", " 3" and so on.
 */
#include "converter/ConverterEngine.h"

#include "support/ConverterTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace {

using ConverterTestSupport::target;

QString name(const QString& path) {
    return QFileInfo(path).fileName();
}

struct NameCase {
    const char* source;
    QStringList existing;
    const char* target;
    bool isFolder;
    const char* expected;
};

// Only the last extension is replaced, so archive.tar.gz becomes archive.tar.mp4. The jpeg target
// gives a .jpg file.
TEST(ConverterEngineOutputTest, OutputNames) {
    const NameCase cases[] = {
        // The source itself is never the output.
        {"clip.mp4", {}, "mp4", false, "clip (converted).mp4"},
        {"clip.mp4", {QStringLiteral("clip (converted).mp4")}, "mp4", false, "clip (converted 2).mp4"},
        {"clip.mp4",
         {QStringLiteral("clip (converted).mp4"), QStringLiteral("clip (converted 2).mp4")},
         "mp4",
         false,
         "clip (converted 3).mp4"},
        {"clip.mkv", {}, "mp4", false, "clip.mp4"},
        {"clip.mkv", {QStringLiteral("clip.mp4")}, "mp4", false, "clip (converted).mp4"},
        {"song.wav", {}, "mp3", false, "song.mp3"},
        {"photo.png", {}, "jpeg", false, "photo.jpg"},
        {"report.pdf", {}, "pdf-png", true, "report pages"},
        {"report.pdf", {QStringLiteral("report pages/")}, "pdf-png", true, "report (converted) pages"},
        {"archive.tar.gz", {}, "mp4", false, "archive.tar.mp4"},
        {"no extension", {}, "wav", false, "no extension.wav"},
    };
    for (const NameCase& c : cases) {
        QTemporaryDir dir;
        const QString source = TestSupport::writeFile(dir.filePath(QString::fromUtf8(c.source)), "x");
        for (const QString& existing : c.existing) {
            // An entry ending in a slash stands for an existing folder rather than a file.
            if (existing.endsWith(QLatin1Char('/')))
                QDir(dir.path()).mkpath(existing);
            else
                TestSupport::writeFile(dir.filePath(existing), "x");
        }
        // An empty output folder puts the output beside its source, which the next check confirms.
        const QString output = ConverterEngine::outputURL(source, target(c.target), {}, c.isFolder);
        EXPECT_EQ(name(output), QString::fromUtf8(c.expected)) << c.source;
        EXPECT_EQ(QFileInfo(output).absolutePath(), QFileInfo(source).absolutePath());
        // Releasing the name keeps this case's reservation from reaching later cases.
        ConverterEngine::release(output);
    }
}

qsizetype bytes(const QString& name) {
    // This is the name's length in bytes as it is encoded for the file system, which is what the
    // limit counts.
    return QFile::encodeName(name).size();
}

struct FitCase {
    const char* why;
    QString stem;
    const char* tail;
    qsizetype limit;
    QString expected;
};

TEST(ConverterEngineOutputTest, NamesAreCutToTheLimitOnCharacterBoundaries) {
    const QString e = QStringLiteral("\u00e9");        // 2 bytes
    const QString film = QStringLiteral("\U0001F3AC"); // 4 bytes, two UTF-16 units
    // With a 255-byte limit: 252 a's plus .mp4 is 256 bytes, so the stem is cut to 251. The
    // 19-byte " (converted 12).mp4" leaves room for 236 a's. 250 a's plus é would need 256 bytes,
    // so the é goes whole. 249 a's plus é fit exactly at 255. The 4-byte character would need 257,
    // so it is dropped whole. 130 é's are 260 bytes, of which 125, or 250 bytes, fit beside .mp4.
    const FitCase cases[] = {
        {"short enough", QStringLiteral("clip"), ".mp4", 255, QStringLiteral("clip.mp4")},
        {"exactly the limit", QString(251, 'a'), ".mp4", 255, QString(251, 'a') + ".mp4"},
        {"one byte over", QString(252, 'a'), ".mp4", 255, QString(251, 'a') + ".mp4"},
        {"the suffix is kept whole", QString(240, 'a'), " (converted 12).mp4", 255,
         QString(236, 'a') + " (converted 12).mp4"},
        {"a two-byte character that would straddle the cut goes", QString(250, 'a') + e + "b", ".mp4", 255,
         QString(250, 'a') + ".mp4"},
        {"a two-byte character that fits stays", QString(249, 'a') + e + "b", ".mp4", 255,
         QString(249, 'a') + e + ".mp4"},
        {"a four-byte character is never split", QString(249, 'a') + film + "b", ".mp4", 255,
         QString(249, 'a') + ".mp4"},
        {"multi-byte characters throughout", QString(130, QChar(0x00e9)), ".mp4", 255,
         QString(125, QChar(0x00e9)) + ".mp4"},
    };
    for (const FitCase& c : cases) {
        const QString fitted = ConverterEngine::fittedName(c.stem, QString::fromUtf8(c.tail), c.limit);
        EXPECT_EQ(fitted, c.expected) << c.why;
        EXPECT_LE(bytes(fitted), c.limit) << c.why;
    }
}

struct LongNameCase {
    qsizetype stemBytes;
    const char* sourceExt;
    const char* target;
    bool isFolder;
    // The output's name after its stem.
    const char* tail;
};

TEST(ConverterEngineOutputTest, LongSourceNamesGiveOutputNamesThatFit) {
    const LongNameCase cases[] = {
        {236, ".mkv", "mp4", false, ".mp4"},
        {246, ".mkv", "mp4", false, ".mp4"},
        {251, ".mkv", "mp4", false, ".mp4"},
        {236, ".mp4", "mp4", false, " (converted).mp4"},
        {251, ".mp4", "mp4", false, " (converted).mp4"},
        {251, ".pdf", "pdf-png", true, " pages"},
    };
    for (const LongNameCase& c : cases) {
        QTemporaryDir dir;
        // The cases below assume a 255-byte limit for names in this folder.
        ASSERT_EQ(ConverterEngine::nameLimit(dir.path()), 255);
        // A three-byte character at every third byte: most cuts fall inside one.
        QString stem;
        while (bytes(stem) + 3 <= c.stemBytes)
            stem += QChar(0x6620);
        // Filling with 3-byte characters and padding with x's gives a stem of exactly stemBytes.
        // For example, 236 becomes 78 characters (234 bytes) plus two x's.
        stem += QString(c.stemBytes - bytes(stem), QLatin1Char('x'));
        const QString source =
            TestSupport::writeFile(dir.filePath(stem + QString::fromLatin1(c.sourceExt)), "x");
        ASSERT_TRUE(QFileInfo::exists(source)) << c.stemBytes;
        const QString output = ConverterEngine::outputURL(source, target(c.target), {}, c.isFolder);
        const QString outputName = name(output);
        SCOPED_TRACE(outputName.toStdString());
        EXPECT_LE(bytes(outputName), 255);
        EXPECT_TRUE(outputName.endsWith(QString::fromLatin1(c.tail)));
        const QString kept = outputName.chopped(int(qstrlen(c.tail)));
        EXPECT_TRUE(stem.startsWith(kept));
        // The cut may land inside a 3-byte character and lose up to 2 bytes more. So with "
        // (converted).mp4" (16 bytes), at least 255 − 16 − 2 = 237 bytes of stem must remain.
        EXPECT_GE(bytes(kept), std::min(c.stemBytes, 255 - bytes(QString::fromLatin1(c.tail)) - 2));
        // The names after it fit as well.
        const QString next = ConverterEngine::nextOutputURL(output, c.isFolder);
        EXPECT_LE(bytes(name(next)), 255) << name(next).toStdString();
        EXPECT_TRUE(name(next).contains(QStringLiteral(" (converted"))) << name(next).toStdString();
        // And each can be made.
        if (c.isFolder) {
            EXPECT_TRUE(QDir().mkdir(output));
            EXPECT_TRUE(QDir().mkdir(next));
        } else {
            TestSupport::writeFile(output, "x");
            TestSupport::writeFile(next, "x");
            EXPECT_TRUE(QFileInfo::exists(output));
            EXPECT_TRUE(QFileInfo::exists(next));
        }
        ConverterEngine::release(output);
        ConverterEngine::release(next);
    }
}

TEST(ConverterEngineOutputTest, SameNameFromTwoFoldersIntoOneFolderAtOnce) {
    QTemporaryDir dir;
    const QString first = TestSupport::writeFile(dir.filePath(QStringLiteral("one/a.mov")), "x");
    const QString second = TestSupport::writeFile(dir.filePath(QStringLiteral("two/a.mov")), "x");
    const QString into = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(into);

    // Neither file exists yet: the reservation alone keeps the names apart.
    const QString a = ConverterEngine::outputURL(first, target("mp4"), into, false);
    const QString b = ConverterEngine::outputURL(second, target("mp4"), into, false);
    // Both sources have the stem a and go into one folder. The second gets " (converted)" only
    // because the first name is reserved, since no file exists yet.
    EXPECT_EQ(a, into + QStringLiteral("/a.mp4"));
    EXPECT_EQ(b, into + QStringLiteral("/a (converted).mp4"));

    // Given back, the name is free again.
    ConverterEngine::release(a);
    // Once a is released, the same request gets the plain name back.
    EXPECT_EQ(ConverterEngine::outputURL(second, target("mp4"), into, false), a);
    ConverterEngine::release(a);
    ConverterEngine::release(b);
}

TEST(ConverterEngineOutputTest, ReservationsFromManyThreadsNeverCollide) {
    QTemporaryDir dir;
    const QString source = TestSupport::writeFile(dir.filePath(QStringLiteral("in/a.mov")), "x");
    QList<QFuture<QString>> futures;
    for (int i = 0; i < 40; ++i)
        futures.append(QtConcurrent::run(
            [source, &dir] { return ConverterEngine::outputURL(source, target("mp4"), dir.path(), false); }));
    QSet<QString> names;
    for (QFuture<QString>& future : futures)
        names.insert(future.result());
    EXPECT_EQ(names.size(), 40);
    for (const QString& n : names)
        ConverterEngine::release(n);
}

TEST(ConverterEngineOutputTest, ReleaseMatchesAnUnstandardizedPath) {
    QTemporaryDir dir;
    const QString source = TestSupport::writeFile(dir.filePath(QStringLiteral("a.mov")), "x");
    const QString output = ConverterEngine::outputURL(source, target("mp4"), {}, false);
    // This path resolves to the same file as output, and releasing it frees the reservation, so
    // the next call gets the same name again.
    ConverterEngine::release(dir.path() + QStringLiteral("/./sub/../a.mp4"));
    EXPECT_EQ(ConverterEngine::outputURL(source, target("mp4"), {}, false), output);
    ConverterEngine::release(output);
}

TEST(ConverterEngineOutputTest, UniqueURL) {
    QTemporaryDir dir;
    const QString free = dir.filePath(QStringLiteral("movie.mkv"));
    EXPECT_EQ(ConverterEngine::uniqueURL(free), free);

    TestSupport::writeFile(free, "x");
    // uniqueURL() puts the number before the extension, starting at 2. A name with no extension
    // has " 2" appended at the end.
    EXPECT_EQ(ConverterEngine::uniqueURL(free), dir.filePath(QStringLiteral("movie 2.mkv")));
    TestSupport::writeFile(dir.filePath(QStringLiteral("movie 2.mkv")), "x");
    EXPECT_EQ(ConverterEngine::uniqueURL(free), dir.filePath(QStringLiteral("movie 3.mkv")));

    const QString bare = TestSupport::writeFile(dir.filePath(QStringLiteral("README")), "x");
    EXPECT_EQ(ConverterEngine::uniqueURL(bare), dir.filePath(QStringLiteral("README 2")));
}

} // namespace
