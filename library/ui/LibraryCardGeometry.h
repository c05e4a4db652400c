#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

// Where everything of one library card sits inside the rectangle its view gives it: the 16:10
// picture, the hover controls on it, the badge, the bar and the two text lines. Painting, hit
// tests and tooltips all read the same rectangles, so a click lands on what was drawn there. Pure
// arithmetic on plain rectangles; any thread.
struct LibraryCardGeometry {
    // What a point of a card is over. `rating` entries follow MediaMarks::allRatings().
    enum class Control { none, card, play, notForMe, like, love, hide };

    static constexpr int margin = 8;
    static constexpr QSize pictureSize{200, 125};
    static constexpr int radius = 10;
    static constexpr int titleHeight = 20;
    static constexpr int subtitleHeight = 18;
    static constexpr int playSize = 44;
    static constexpr int buttonSize = 28;
    static constexpr int buttonGap = 6;
    static constexpr int badgeSize = 24;
    static constexpr int barHeight = 4;

    // The rectangle a view gives every card, margins included (the grid's cell).
    static constexpr QSize cardSize{pictureSize.width() + 2 * margin, margin + pictureSize.height() + 4 +
                                                                          titleHeight + subtitleHeight +
                                                                          margin};

    QRect picture;
    QRect play;
    std::array<QRect, 3> ratings; // in MediaMarks::allRatings() order
    QRect hide;
    QRect badge;
    QRect bar;
    QRect title;
    QRect subtitle;

    // The rectangles for a card drawn in `card` (a cell of cardSize; a larger cell centres it).
    static LibraryCardGeometry of(const QRect& card);

    // What `point` is over. A folder tile and a card without its hover controls are one target;
    // the controls only count while shown.
    Control controlAt(const QPoint& point, bool controlsShown) const;
    // The ratings' controls in order, so an index into ratings maps to its Control.
    static Control ratingControl(int position);
    // The position in `ratings` of a rating control, or -1.
    static int ratingPosition(Control control);
};
