/*
 * Checks that the shared MediaPlayer's mayRemember refuses an entry while MediaMarks marks it
 * hidden or puts its folder under a private flag, and allows it again once each mark is cleared.
 * Both are shared objects, so each flag is undone before the test ends.
 */
#include "media/ui/MediaPlayerViews.h"

#include "library/marks/MediaMarks.h"
#include "media/player/MediaPlayer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MediaPlayerViewsTest, HiddenAndPrivateFilesLeaveNoTraceOnTheDesktop) {
    MediaPlayerViews::install();
    QTemporaryDir dir;
    const auto entry = MediaEntry::file(QUrl::fromLocalFile(dir.path() + QStringLiteral("/Holiday/a.mp4")));
    ASSERT_TRUE(entry);
    MediaPlayer& registry = MediaPlayer::shared();
    MediaMarks& marks = MediaMarks::shared();
    EXPECT_TRUE(registry.mayRemember(*entry));

    MediaMarks::Mark mark;
    mark.key = entry->key;
    mark.name = entry->name;
    mark.kind = entry->kind.rawValue();
    marks.setHidden(mark, true);
    EXPECT_FALSE(registry.mayRemember(*entry)) << "a hidden file";
    marks.setHidden(mark, false);
    EXPECT_TRUE(registry.mayRemember(*entry));

    // The folder ends in a slash and is the file's parent.
    const QString folder = dir.path() + QStringLiteral("/Holiday/");
    marks.setPrivate(folder, true);
    EXPECT_FALSE(registry.mayRemember(*entry)) << "a file in a private folder";
    marks.setPrivate(folder, false);
    EXPECT_TRUE(registry.mayRemember(*entry));
}
