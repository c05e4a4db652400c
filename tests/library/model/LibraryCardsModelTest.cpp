/*
 * Checks how the cards list model takes a new list of cards. An identical list emits nothing. The
 * same keys with a changed subtitle or progress update the row in place with one dataChanged. A
 * list with other keys resets the model. The card helper names each card after the last path
 * segment of its key.
 */
#include "library/model/LibraryCardsModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

LibraryCard card(const QString& key, const QString& subtitle = {}) {
    LibraryCard made;
    made.key = key;
    made.name = key.section('/', -1);
    made.kind = QStringLiteral("video");
    made.origin = MediaOrigin::file(key);
    made.subtitle = subtitle;
    return made;
}

} // namespace

TEST(LibraryCardsModelTest, ChangedTextsUpdateRowsInPlaceAndNewCardsReset) {
    LibraryCardsModel model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCards({card("/v/a.mkv", "5:00 left"), card("/v/b.mkv")});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0).data().toString(), "a.mkv");
    EXPECT_EQ(model.index(0).data(LibraryRoles::Subtitle).toString(), "5:00 left");
    EXPECT_FALSE(model.index(1).data(LibraryRoles::Progress).isValid());

    // The same cards again give no reset and no dataChanged.
    model.setCards({card("/v/a.mkv", "5:00 left"), card("/v/b.mkv")});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(changed.count(), 0);

    LibraryCard later = card("/v/a.mkv", "4:00 left");
    later.progress = 0.5;
    // Only the subtitle and progress of row 0 differ, which gives one dataChanged and no reset.
    model.setCards({later, card("/v/b.mkv")});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(model.index(0).data(LibraryRoles::Progress).toDouble(), 0.5);

    // A different set of keys resets the model, and rowsOf then finds only the new key.
    model.setCards({card("/v/c.mkv")});
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowsOf("/v/c.mkv"), QList<int>({0}));
    EXPECT_TRUE(model.rowsOf("/v/a.mkv").isEmpty());
    EXPECT_EQ(model.index(0).data(LibraryRoles::Card).value<LibraryCard>(), card("/v/c.mkv"));
}
