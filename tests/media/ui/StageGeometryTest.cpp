#include "media/ui/StageGeometry.h"

#include <gtest/gtest.h>

using namespace StageGeometry;

namespace {
const QSizeF view(800, 600);
}

TEST(StageGeometryTest, ClampKeepsTheZoomedContentAgainstTheEdges) {
    struct Case {
        QPointF offset;
        double zoom;
        QPointF expected;
    };
    const Case cases[] = {
        {{50, 50}, 1, {0, 0}},         // unzoomed: no pan at all
        {{900, -900}, 3, {800, -600}}, // zoom 3: the edge meets the view's edge at ±(size)
        {{100, 20}, 3, {100, 20}},     // inside the limits
        {{-5000, 5000}, 10, {-3600, 2700}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampOffset(c.offset, view, c.zoom), c.expected) << c.zoom;
    }
}

TEST(StageGeometryTest, ZoomKeepsThePointUnderThePointerAndSnapsToOne) {
    // Zooming 2× around the top-left quarter keeps that point where it was.
    const Zoom in = zoomBy(1, {}, 2, QPointF(200, 150), view);
    ASSERT_TRUE(in.changed);
    EXPECT_DOUBLE_EQ(in.zoom, 2);
    EXPECT_EQ(in.offset, QPointF(200, 150));
    // Around nothing: the centre stays.
    EXPECT_EQ(zoomBy(1, {}, 2, std::nullopt, view).offset, QPointF(0, 0));

    struct Case {
        double zoom;
        double factor;
        double expectedZoom;
        bool changed;
    };
    const Case cases[] = {
        {1, 0.5, 1, false},    // a pinch below 1 leaves 1 and reports nothing
        {2, 0.50025, 1, true}, // ends at 1.0005: exactly 1, no pan
        {9, 2, 10, true},      // limited to 10
        {10, 1.5, 10, false},  {1, 1.25, 1.25, true},
    };
    for (const Case& c : cases) {
        const Zoom z = zoomBy(c.zoom, QPointF(120, -80), c.factor, QPointF(10, 10), view);
        EXPECT_DOUBLE_EQ(z.zoom, c.expectedZoom) << c.zoom << " × " << c.factor;
        EXPECT_EQ(z.changed, c.changed) << c.zoom << " × " << c.factor;
        if (z.zoom == 1 && c.changed) {
            EXPECT_EQ(z.offset, QPointF(0, 0));
        }
    }
}

TEST(StageGeometryTest, RotationTurnsTheShortWay) {
    struct Case {
        int turned;
        int target;
        int turn;
    };
    const Case cases[] = {
        {270, 0, 90},  // Rotate Right from 270: a quarter turn clockwise
        {0, 270, -90}, // Rotate Left from 0
        {0, 90, 90},    {90, 0, -90}, {0, 180, -180},
        {180, 0, -180}, {-90, 0, 90}, // accumulated values below 0
        {630, 0, 90},                 // and above 359
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortestTurn(c.turned, c.target), c.turn) << c.turned << " → " << c.target;
}

TEST(StageGeometryTest, QuarterTurnsSwapTheContentSides) {
    EXPECT_EQ(contentSize(view, 0), QSizeF(800, 600));
    EXPECT_EQ(contentSize(view, 90), QSizeF(600, 800));
    EXPECT_EQ(contentSize(view, -270), QSizeF(600, 800));
    EXPECT_EQ(contentSize(view, 540), QSizeF(800, 600));
}

TEST(StageGeometryTest, TransformRotatesClockwiseThenScalesThenPans) {
    // A point right of the content's centre ends up below it after a quarter turn.
    const QTransform t = contentTransform(view, 2, QPointF(10, -20), 90);
    const QPointF mapped = t.map(QPointF(50, 0));
    EXPECT_NEAR(mapped.x(), 400 + 10, 1e-9);
    EXPECT_NEAR(mapped.y(), 300 - 20 + 100, 1e-9);
    EXPECT_EQ(fitted(QSizeF(1920, 1080), QRectF(0, 0, 800, 600)), QRectF(0, 75, 800, 450));
}
