#include "media/player/controller/PlayerScrub.h"

#include <gtest/gtest.h>

TEST(PlayerScrubTest, OneSeekIsOutAndOnlyTheNewestPlaceWaits) {
    PlayerScrub scrub;
    EXPECT_FALSE(scrub.active());
    scrub.begin(true);
    EXPECT_TRUE(scrub.active());
    EXPECT_EQ(scrub.moveTo(10), 10.0);
    EXPECT_TRUE(scrub.seekInFlight());
    // While it is out, places wait and each replaces the one before.
    EXPECT_EQ(scrub.moveTo(11), std::nullopt);
    EXPECT_EQ(scrub.moveTo(12), std::nullopt);
    EXPECT_EQ(scrub.landed(), 12.0);
    EXPECT_TRUE(scrub.seekInFlight());
    EXPECT_EQ(scrub.landed(), std::nullopt);
    EXPECT_FALSE(scrub.seekInFlight());
    EXPECT_EQ(scrub.moveTo(13), 13.0);
}

TEST(PlayerScrubTest, TheEndRemembersWhetherPlaybackRanAndDropsWhatWaits) {
    PlayerScrub scrub;
    EXPECT_EQ(scrub.end(), std::nullopt) << "no drag ran";
    scrub.begin(false);
    scrub.begin(true); // a drag already runs: how it began stands
    ASSERT_EQ(scrub.moveTo(5), 5.0);
    EXPECT_EQ(scrub.moveTo(6), std::nullopt);
    EXPECT_EQ(scrub.end(), false);
    EXPECT_FALSE(scrub.active());
    // The seek still out lands; what waited was dropped with the drag.
    EXPECT_EQ(scrub.landed(), std::nullopt);
    scrub.begin(true);
    scrub.reset();
    EXPECT_FALSE(scrub.active());
    EXPECT_EQ(scrub.end(), std::nullopt);
}
