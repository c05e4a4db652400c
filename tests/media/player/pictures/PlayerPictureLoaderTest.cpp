/*
 * Drives PlayerPictureLoader from the main thread and records every answered signal in order, to
 * check when answers arrive and which never do. request and requestRegion return an Id at once and
 * answer later. setWanted names the picture being shown and its neighbours, which decides what
 * stays cached and which pending requests are dropped, and cancel withdraws one request. wait
 * blocks for one Id, while settle drains the loader's decodes and posted events so an answer still
 * missing can be taken as final.
 */
#include "media/player/pictures/PlayerPictureLoader.h"

#include "PlayerPicturePrinters.h"
#include "support/PictureFixtures.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using Id = PlayerPictureLoader::Id;

struct PlayerPictureLoaderTest : ::testing::Test {
    QTemporaryDir dir;
    PlayerPictureLoader loader;
    // Every answer, in the order it came, and whether it came on the main thread.
    QList<std::pair<Id, PlayerPictureResult>> answers;
    bool offMainThread = false;

    PlayerPictureLoaderTest() {
        // The loader is the context object, so an emission from a worker thread is queued onto the
        // loader's thread, the main one here. offMainThread records any delivery that breaks that.
        QObject::connect(&loader, &PlayerPictureLoader::answered, &loader,
                         [this](Id id, const PlayerPictureResult& result) {
                             offMainThread |= QThread::currentThread() != qApp->thread();
                             answers.append({id, result});
                         });
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    std::optional<PlayerPictureResult> answerTo(Id id) const {
        for (const auto& [answered, result] : answers)
            if (answered == id)
                return result;
        return std::nullopt;
    }
    // Waits for the answer to `id`.
    std::optional<PlayerPictureResult> wait(Id id) {
        // Gives waitFor a 60-second limit; if the answer has still not come, the optional is empty
        // and callers assert on it.
        TestSupport::waitFor([&] { return answerTo(id).has_value(); }, 60000);
        return answerTo(id);
    }
    // Waits until the loader's threads are idle and every answer they posted was delivered, so
    // that an answer not seen by then never comes.
    void settle() {
        // First no decode may be running, then sendPostedEvents delivers answers already queued,
        // and processEvents handles whatever they post in turn.
        ASSERT_TRUE(TestSupport::waitFor([&] { return loader.decoding() == 0; }, 60000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QList<Id> answeredIds() const {
        QList<Id> ids;
        for (const auto& answer : answers)
            ids.append(answer.first);
        return ids;
    }
};

// Two requests return distinct non-zero Ids, and nothing is answered before control returns to the
// event loop. The 600 × 400 photo in 300 × 300 comes back 300 × 200 and the text file comes back
// as a failure, both on the main thread.
TEST_F(PlayerPictureLoaderTest, AnswersEachRequestLaterOnTheMainThread) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("photo.jpg")), 600, 400);
    const QString notes = TestSupport::writeFile(path(QStringLiteral("notes.png")), "just some words\n");
    ASSERT_FALSE(photo.isEmpty());
    const Id first = loader.request(photo, {300, 300});
    const Id second = loader.request(notes, {300, 300});
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(loader.pending(), 2);

    const auto picture = wait(first);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->ok()) << picture->error.toStdString();
    EXPECT_EQ(picture->picture->image.size(), QSize(300, 200));
    const auto failure = wait(second);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->ok());
    EXPECT_FALSE(failure->error.isEmpty());
    settle();
    EXPECT_EQ(answers.size(), 2);
    EXPECT_FALSE(offMainThread);
    EXPECT_EQ(loader.pending(), 0);
}

TEST_F(PlayerPictureLoaderTest, NeverAnswersForAPictureLeft) {
    const QString large = PictureFixtures::black(path(QStringLiteral("large.jpg")), 6000, 4000);
    const QString small = PictureFixtures::picture(path(QStringLiteral("small.png")), 60, 40);
    ASSERT_FALSE(large.isEmpty());
    ASSERT_FALSE(small.isEmpty());
    const Id left = loader.request(large, {1920, 1080});
    const Id shown = loader.request(small, {1920, 1080});
    // Naming only the small picture, with no neighbours, drops the pending request for the large
    // one, leaving one pending.
    loader.setWanted(small);
    EXPECT_EQ(loader.pending(), 1);
    ASSERT_TRUE(wait(shown));
    settle();
    EXPECT_EQ(answeredIds(), QList<Id>{shown});
    EXPECT_FALSE(answerTo(left));
}

// Thirty copies of a 6000 × 4000 photo are stepped through faster than they decode, and each
// setWanted drops the request before it. Only the last is answered, at 1620 × 1080, and at most
// one result stays cached.
TEST_F(PlayerPictureLoaderTest, StepsFastThroughLargePhotosAnsweringOnlyTheLast) {
    const QString original = PictureFixtures::picture(path(QStringLiteral("photo.jpg")), 6000, 4000);
    ASSERT_FALSE(original.isEmpty());
    QStringList photos;
    for (int i = 0; i < 30; ++i) {
        photos.append(path(QStringLiteral("photo-%1.jpg").arg(i)));
        ASSERT_TRUE(QFile::copy(original, photos.last()));
    }
    // Each step shows the next photo, the one before it no longer wanted.
    Id last = 0;
    for (const QString& photo : photos) {
        loader.setWanted(photo);
        last = loader.request(photo, {1920, 1080});
    }
    const auto answer = wait(last);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->ok()) << answer->error.toStdString();
    EXPECT_EQ(answer->picture->image.size(), QSize(1620, 1080));
    settle();
    EXPECT_EQ(answeredIds(), QList<Id>{last});
    EXPECT_LE(loader.cached(), 1);
}

TEST_F(PlayerPictureLoaderTest, KeepsTheCurrentPictureAndItsNeighboursOnly) {
    QStringList pictures;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        pictures.append(PictureFixtures::picture(path(QLatin1String(name)), 90, 60));
    ASSERT_FALSE(pictures.contains(QString()));
    // b is current with a and c as neighbours, so all three results may stay cached.
    loader.setWanted(pictures[1], {pictures[0], pictures[2]});
    QList<Id> ids;
    for (int i = 0; i < 3; ++i)
        ids.append(loader.request(pictures[i], {90, 60}));
    for (const Id id : ids)
        ASSERT_TRUE(wait(id));
    EXPECT_EQ(loader.cached(), 3);

    // Asked again, a picture comes from the cache: the same pixels, still answered later.
    const Id again = loader.request(pictures[1], {90, 60});
    EXPECT_FALSE(answerTo(again));
    const auto cached = wait(again);
    ASSERT_TRUE(cached && cached->ok());
    EXPECT_EQ(cached->picture->image.cacheKey(), answerTo(ids[1])->picture->image.cacheKey());

    // Stepping on forgets what is no longer near, and drops its answers still on their way.
    const Id dropped = loader.request(pictures[2], {90, 60});
    // d as current, with no neighbours, empties the cache of a, b and c and drops the request for
    // c still on its way.
    loader.setWanted(pictures[3]);
    EXPECT_EQ(loader.cached(), 0);
    settle();
    EXPECT_FALSE(answerTo(dropped));
}

TEST_F(PlayerPictureLoaderTest, AnswersTheSamePictureAskedTwiceFromOneDecode) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("photo.jpg")), 3000, 2000);
    ASSERT_FALSE(photo.isEmpty());
    // Shown as a neighbour first, then stepped to before its decode was done.
    loader.setWanted(path(QStringLiteral("before.jpg")), {photo});
    // The same photo in the same box, asked first as a neighbour and then as current, must share
    // one decode. At most one decode runs, and both answers carry the same pixels.
    const Id neighbour = loader.request(photo, {600, 600});
    loader.setWanted(photo);
    const Id current = loader.request(photo, {600, 600});
    EXPECT_LE(loader.decoding(), 1);
    const auto first = wait(neighbour);
    const auto second = wait(current);
    ASSERT_TRUE(first && first->ok());
    ASSERT_TRUE(second && second->ok());
    EXPECT_EQ(first->picture->image.cacheKey(), second->picture->image.cacheKey());

    // One of two requests sharing a decode cancelled: the other is still answered.
    const Id cancelled = loader.request(photo, {300, 300});
    const Id kept = loader.request(photo, {300, 300});
    // Cancelling one of two identical requests must not stop the decode the other waits on; 3000 ×
    // 2000 in 300 × 300 gives 300 × 200.
    loader.cancel(cancelled);
    const auto answer = wait(kept);
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(answer->picture->image.size(), QSize(300, 200));
    settle();
    EXPECT_FALSE(answerTo(cancelled));
}

// Without setWanted the loader still caches, but only up to a bound: of eight results, between one
// and six remain.
TEST_F(PlayerPictureLoaderTest, KeepsAFewResultsWhenNoPictureIsNamed) {
    QList<Id> ids;
    for (int i = 0; i < 8; ++i) {
        const QString picture = PictureFixtures::picture(path(QStringLiteral("%1.png").arg(i)), 30, 20);
        ASSERT_FALSE(picture.isEmpty());
        ids.append(loader.request(picture, {30, 20}));
    }
    for (const Id id : ids)
        ASSERT_TRUE(wait(id));
    EXPECT_GT(loader.cached(), 0);
    EXPECT_LE(loader.cached(), 6);
}

// Cancelled right after asking, the first request is never answered, while the second, for the
// same file at another size, is.
TEST_F(PlayerPictureLoaderTest, NeverAnswersACancelledRequest) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("photo.png")), 300, 200);
    ASSERT_FALSE(photo.isEmpty());
    const Id cancelled = loader.request(photo, {300, 200});
    const Id kept = loader.request(photo, {150, 100});
    loader.cancel(cancelled);
    ASSERT_TRUE(wait(kept));
    settle();
    EXPECT_EQ(answeredIds(), QList<Id>{kept});
}

TEST_F(PlayerPictureLoaderTest, AnswersARegionAtMoreDetail) {
    const QString photo = PictureFixtures::picture(path(QStringLiteral("photo.jpg")), 4000, 3000);
    ASSERT_FALSE(photo.isEmpty());
    loader.setWanted(photo);
    const Id whole = loader.request(photo, {400, 300});
    // The region comes back with the exact fractions asked and the stored fullSize; a quarter each
    // way of 4000 × 3000 is 1000 × 750 file pixels, fitted into 400 × 300.
    const Id part = loader.requestRegion(photo, {0.5, 0.5, 0.25, 0.25}, {400, 300});
    const auto wholeAnswer = wait(whole);
    const auto partAnswer = wait(part);
    ASSERT_TRUE(wholeAnswer && wholeAnswer->ok());
    ASSERT_TRUE(partAnswer && partAnswer->ok());
    EXPECT_EQ(wholeAnswer->picture->image.size(), QSize(400, 300));
    EXPECT_EQ(partAnswer->picture->image.size(), QSize(400, 300));
    EXPECT_EQ(partAnswer->picture->region, QRectF(0.5, 0.5, 0.25, 0.25));
    EXPECT_EQ(partAnswer->picture->fullSize, QSize(4000, 3000));
}

} // namespace
