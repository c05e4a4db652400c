#include "library/ui/LibraryCardGeometry.h"

LibraryCardGeometry LibraryCardGeometry::of(const QRect& card) {
    LibraryCardGeometry g;
    const int left = card.x() + (card.width() - pictureSize.width()) / 2;
    const int top = card.y() + qMax(0, (card.height() - cardSize.height()) / 2) + margin;
    g.picture = QRect(QPoint(left, top), pictureSize);
    // The bar keeps clear of the rounded corners rather than being cut by them.
    g.bar = QRect(g.picture.x() + buttonGap, g.picture.bottom() + 1 - buttonGap - barHeight,
                  g.picture.width() - 2 * buttonGap, barHeight);
    // The rating buttons sit at the picture's lower left above the bar, the hide button at its
    // upper right, and the play control in the centre, raised just clear of them, so a quick click
    // never lands on the wrong one.
    const int buttonsTop = g.bar.top() - barHeight - buttonSize;
    g.play = QRect(0, 0, playSize, playSize);
    g.play.moveCenter(QPoint(g.picture.center().x(),
                             qMin(g.picture.center().y(), buttonsTop - buttonGap / 2 - playSize / 2)));
    for (int i = 0; i < int(g.ratings.size()); ++i)
        g.ratings[size_t(i)] = QRect(g.picture.x() + buttonGap + i * (buttonSize + buttonGap), buttonsTop,
                                     buttonSize, buttonSize);
    g.hide = QRect(g.picture.right() + 1 - buttonGap - buttonSize, g.picture.y() + buttonGap, buttonSize,
                   buttonSize);
    g.badge = QRect(g.picture.x() + buttonGap, g.picture.y() + buttonGap, badgeSize, badgeSize);
    g.title = QRect(g.picture.x(), g.picture.bottom() + 1 + 4, g.picture.width(), titleHeight);
    g.subtitle = QRect(g.picture.x(), g.title.bottom() + 1, g.picture.width(), subtitleHeight);
    return g;
}

namespace {

// Round buttons answer inside their circle only, so the corners of a button's square still
// belong to the card.
bool inCircle(const QRect& rect, const QPoint& point) {
    const QPointF centre = QRectF(rect).center();
    const double dx = point.x() + 0.5 - centre.x();
    const double dy = point.y() + 0.5 - centre.y();
    const double r = rect.width() / 2.0;
    return dx * dx + dy * dy <= r * r;
}

} // namespace

LibraryCardGeometry::Control LibraryCardGeometry::controlAt(const QPoint& point, bool controlsShown) const {
    const QRect whole = picture.united(subtitle);
    if (!whole.contains(point))
        return Control::none;
    if (controlsShown) {
        for (int i = 0; i < int(ratings.size()); ++i)
            if (inCircle(ratings[size_t(i)], point))
                return ratingControl(i);
        if (inCircle(hide, point))
            return Control::hide;
        if (inCircle(play, point))
            return Control::play;
    }
    return Control::card;
}

LibraryCardGeometry::Control LibraryCardGeometry::ratingControl(int position) {
    switch (position) {
    case 0:
        return Control::notForMe;
    case 1:
        return Control::like;
    case 2:
        return Control::love;
    default:
        return Control::none;
    }
}

int LibraryCardGeometry::ratingPosition(Control control) {
    switch (control) {
    case Control::notForMe:
        return 0;
    case Control::like:
        return 1;
    case Control::love:
        return 2;
    default:
        return -1;
    }
}
