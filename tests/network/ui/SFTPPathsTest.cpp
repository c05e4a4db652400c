/*
 * Table-driven checks of SFTPPaths. parent() maps a remote folder path to the folder above it, or
 * to no value when there is none. inside() and isDirectlyInside() accept a local destination only
 * when the file name lands directly in the chosen folder.
 */
#include "network/ui/sftp/SFTPPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(SFTPPathsTest, ParentOfARemoteFolder) {
    const struct {
        const char* path;
        // A null parent means parent() must return no value for that path.
        const char* parent; // null: none
    } cases[] = {
        {"/srv/media", "/srv"},
        {"/srv", "/"},
        {"media", "."},
        {"a/b", "a"},
        {"a/b/c", "a/b"},
        {"/srv/media/", "/srv"},
        {"//srv//media", "/srv"},
        {"./x", "."},
        {".", nullptr},
        {"/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // Repeated and trailing slashes are dropped, so "//srv//media" and "/srv/media/" both give
        // "/srv". A bare relative name such as "media" gets ".", while ".", "/" and "" have
        // nothing above them.
        const std::optional<QString> parent = SFTPPaths::parent(QString::fromUtf8(c.path));
        if (c.parent)
            EXPECT_EQ(parent, QString::fromUtf8(c.parent)) << c.path;
        else
            EXPECT_FALSE(parent.has_value())
                << c.path << " gave " << parent.value_or(QString()).toStdString();
    }
}

TEST(SFTPPathsTest, LocalDestinationsStayDirectlyInTheirFolder) {
    const struct {
        const char* folder;
        const char* name;
        // A null file means inside() must refuse the name. "..a" is an ordinary file name and is
        // kept, and "./" in the folder is normalised away.
        const char* file; // null: refused
    } cases[] = {
        {"/home/u/Downloads", "a.mkv", "/home/u/Downloads/a.mkv"},
        {"/home/u/Downloads/", "a b.mkv", "/home/u/Downloads/a b.mkv"},
        {"/home/u/Downloads", "..a", "/home/u/Downloads/..a"},
        {"/home/u/./Downloads", "a", "/home/u/Downloads/a"},
        {"/home/u/Downloads", "", nullptr},
        {"/home/u/Downloads", ".", nullptr},
        {"/home/u/Downloads", "..", nullptr},
        {"/home/u/Downloads", "../.bashrc", nullptr},
        {"/home/u/Downloads", "sub/a.mkv", nullptr},
        {"/home/u/Downloads", "/etc/passwd", nullptr},
        {"", "a", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> file =
            SFTPPaths::inside(QString::fromUtf8(c.folder), QString::fromUtf8(c.name));
        if (c.file)
            EXPECT_EQ(file, QString::fromUtf8(c.file)) << c.name;
        else
            EXPECT_FALSE(file.has_value()) << c.name << " gave " << file.value_or(QString()).toStdString();
    }
    // A name with an embedded NUL character is refused as well.
    EXPECT_FALSE(
        SFTPPaths::inside(QStringLiteral("/d"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    EXPECT_TRUE(SFTPPaths::isDirectlyInside(QStringLiteral("/d/"), QStringLiteral("/d/x")));
    // "/d/x/../../e" resolves to "/e", which is outside "/d". "/dx" only shares the text prefix,
    // and a folder is not directly inside itself.
    EXPECT_FALSE(SFTPPaths::isDirectlyInside(QStringLiteral("/d"), QStringLiteral("/d/x/../../e")));
    EXPECT_FALSE(SFTPPaths::isDirectlyInside(QStringLiteral("/d"), QStringLiteral("/dx")));
    EXPECT_FALSE(SFTPPaths::isDirectlyInside(QStringLiteral("/d"), QStringLiteral("/d")));
}

} // namespace
