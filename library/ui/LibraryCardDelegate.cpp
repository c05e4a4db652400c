/*
 * Renders each card in three steps: it reads a Face from the index, draws the progress bar, the
 * badge or the hover controls, and the focus ring directly, and blits cached tiles for the picture
 * (or its symbol) and for the two text lines. The three tile builders share one QCache with a byte
 * budget. Its keys hold the content, the size and the device pixel ratio, so each distinct tile is
 * rasterised once. Each paint records its row with the card's key and thumbnail URL, which the
 * paintedRows queries and prunePainted later read or trim. Hit tests and tooltips are static and
 * go through LibraryCardGeometry with the same hover rule faceOf uses.
 */
#include "library/ui/LibraryCardDelegate.h"

#include "common/ui/Symbols.h"
#include "library/model/LibraryRoles.h"
#include "library/thumbnails/LibraryThumbnails.h"
#include "library/thumbnails/Thumb.h"
#include "library/ui/LibraryHover.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

const QColor titleColor = Qt::white;
const QColor subtitleColor{255, 255, 255, 153}; // 60 % white
const QColor placeholder{255, 255, 255, 90};
const QColor folderSymbol{255, 255, 255, 215};
const QColor buttonFace{0, 0, 0, 150};
const QColor scrim{0, 0, 0, 70};
const QColor barTrack{255, 255, 255, 70};

// Sizes are in points; Symbols::pixmap receives the device pixel ratio alongside them.
constexpr int placeholderSymbolSize = 40;
constexpr int folderSymbolSize = 56;
constexpr int buttonSymbolSize = 16;
constexpr int playSymbolSize = 22;
constexpr int badgeSymbolSize = 14;
// A few screens of cards at scale 2 (a tile is 200×125 points, 400 KB at scale 2).
constexpr qsizetype tileCacheBytes = qsizetype(24) << 20;

// Any kind other than "audio" or "image", an empty one included, falls back to the film symbol.
QString placeholderSymbol(const QString& kind) {
    if (kind == QLatin1String("audio"))
        return QStringLiteral("music.note");
    if (kind == QLatin1String("image"))
        return QStringLiteral("photo");
    return QStringLiteral("film");
}

QFont titleFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

// A point-sized font shrinks to 90 %. A pixel-sized one shrinks by integer division with a floor
// of 8: 13 px gives 117/10 = 11 px, and 8 px gives 7, raised to 8. If neither size is positive the
// font comes back unchanged.
QFont subtitleFont(const QFont& base) {
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(8, font.pixelSize() * 9 / 10));
    return font;
}

// Four bytes per device pixel, matching the RGB32 tiles: a 400×250 tile at scale 2 costs 400,000
// against the cache's budget.
qsizetype bytesOf(const QPixmap& pixmap) {
    return qsizetype(pixmap.width()) * pixmap.height() * 4;
}

} // namespace

// Every insert passes bytesOf as its cost, so the cache's limit counts bytes.
LibraryCardDelegate::LibraryCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_tiles(tileCacheBytes) {}

// Folders return early with only symbol and subtitle set, so they never get progress, a rating, a
// badge or hover controls.
LibraryCardDelegate::Face LibraryCardDelegate::faceOf(const QModelIndex& index) {
    Face face;
    face.folder = index.data(LibraryRoles::IsFolder).toBool();
    face.key = index.data(LibraryRoles::Key).toString();
    face.title = index.data(Qt::DisplayRole).toString();
    const MediaMarks& marks = MediaMarks::shared();
    if (face.folder) {
        const QString path = index.data(LibraryRoles::Url).toUrl().toLocalFile();
        // The folder path gets a trailing slash before the private check; an empty path (a URL
        // that is not local) is never private.
        const bool isPrivate = !path.isEmpty() && marks.isPrivate(path + QLatin1Char('/'));
        face.symbol = isPrivate ? QStringLiteral("lock.fill") : QStringLiteral("folder.fill");
        face.subtitle = isPrivate ? QStringLiteral("Private folder") : QStringLiteral("Folder");
        return face;
    }
    face.subtitle = index.data(LibraryRoles::Subtitle).toString();
    face.symbol = placeholderSymbol(index.data(LibraryRoles::Kind).toString());
    const QVariant progress = index.data(LibraryRoles::Progress);
    // Without the role the optional stays empty and no bar is drawn; values are clamped, so 1.4
    // draws a full bar.
    if (progress.isValid())
        face.progress = qBound(0.0, progress.toDouble(), 1.0);
    face.controls = LibraryHover::shared().isHovered(face.key);
    face.rating = marks.rating(face.key);
    // The badge is left out while the controls show, because the controls draw the rating buttons
    // themselves.
    if (face.rating && !face.controls)
        face.badge = MediaMarks::symbol(*face.rating) + QStringLiteral(".fill");
    face.hidden = marks.isHidden(face.key);
    face.hideToolTip = face.hidden ? QStringLiteral("Unhide") : QStringLiteral("Hide from Home & Recents");
    return face;
}

LibraryCardDelegate::Control LibraryCardDelegate::controlAt(const QModelIndex& index, const QRect& card,
                                                            const QPoint& point) {
    if (!index.isValid())
        return Control::none;
    // Repeats faceOf's hover rule without building a whole Face: a folder never counts as showing
    // controls.
    const bool controls = !index.data(LibraryRoles::IsFolder).toBool() &&
                          LibraryHover::shared().isHovered(index.data(LibraryRoles::Key).toString());
    return LibraryCardGeometry::of(card).controlAt(point, controls);
}

QString LibraryCardDelegate::toolTipAt(const QModelIndex& index, const QRect& card, const QPoint& point) {
    const Control control = controlAt(index, card, point);
    const int position = LibraryCardGeometry::ratingPosition(control);
    // A rating control maps to its index in allRatings; every other control gives -1 and falls to
    // the switch.
    if (position >= 0)
        return MediaMarks::title(MediaMarks::allRatings().at(position));
    switch (control) {
    case Control::none:
        return {};
    case Control::hide:
        return faceOf(index).hideToolTip;
    case Control::play:
        return QStringLiteral("Play");
    // Control::card, the card outside any control, shows the title.
    default:
        return index.data(Qt::DisplayRole).toString();
    }
}

QSize LibraryCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Every cell, folder or file, is the same size whatever the option says.
    return LibraryCardGeometry::cardSize;
}

void LibraryCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const Face face = faceOf(index);
    const LibraryCardGeometry g = LibraryCardGeometry::of(option.rect);
    // Without a device the ratio falls back to 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const Thumb thumb = face.folder ? Thumb::none() : index.data(LibraryRoles::ThumbRole).value<Thumb>();
    // Recorded before drawing, replacing any earlier entry for the row, so each row keeps only its
    // latest key and picture URL.
    m_painted.insert(index.row(), Painted{face.key, thumb.url});

    painter->save();
    // Only here, for a card on screen, is its picture asked for.
    LibraryThumbnails& thumbnails = LibraryThumbnails::shared();
    QImage picture;
    // Only file thumbnails are looked up. While requesting is off, only image(thumb.url) is read,
    // so scrolling asks for no new pictures.
    if (!face.folder && thumb.kind == Thumb::Case::file)
        picture = m_requesting ? thumbnails.picture(thumb, false) : thumbnails.image(thumb.url);
    // A null picture (folder, thumbnail of another case, or not yet at hand) shows the symbol tile
    // in its place.
    painter->drawPixmap(g.picture.topLeft(), picture.isNull()
                                                 ? symbolTile(face.symbol, g.picture.size(), ratio)
                                                 : pictureTile(picture, g.picture.size(), ratio));
    painter->setRenderHint(QPainter::Antialiasing);
    if (face.progress) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(barTrack);
        const qreal round = g.bar.height() / 2.0;
        painter->drawRoundedRect(QRectF(g.bar), round, round);
        if (*face.progress > 0) {
            QRectF done(g.bar);
            // The filled part is never narrower than the bar is tall, so tiny progress shows a
            // round dot. With a 188-wide bar, 0.01 gives 1.88, widened to 4.
            done.setWidth(qMax(done.height(), done.width() * *face.progress));
            painter->setBrush(accent);
            painter->drawRoundedRect(done, round, round);
        }
    }
    // Hover controls and the badge are exclusive; faceOf only sets the badge when controls are
    // off.
    if (face.controls) {
        paintControls(painter, g, face, ratio);
    } else if (!face.badge.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(buttonFace);
        painter->drawEllipse(g.badge);
        QRect symbol(0, 0, badgeSymbolSize, badgeSymbolSize);
        symbol.moveCenter(g.badge.center());
        painter->drawPixmap(symbol, Symbols::pixmap(face.badge, badgeSymbolSize, accent, ratio));
    }
    if (option.state & QStyle::State_HasFocus) {
        // Outside the picture, in the card's margin, so it reads on light and dark pictures alike.
        painter->setPen(QPen(Qt::white, 2));
        painter->setBrush(Qt::NoBrush);
        // The ring sits 3 px outside the picture, and its radius grows by the same 3 so its
        // corners stay concentric with the tile's.
        const QRectF ring = QRectF(g.picture).adjusted(-3, -3, 3, 3);
        painter->drawRoundedRect(ring, LibraryCardGeometry::radius + 3, LibraryCardGeometry::radius + 3);
    }

    // One tile covers both text lines, placed at the title's top-left.
    painter->drawPixmap(g.title.topLeft(), textTile(face, g, option.font, ratio));
    // Restores pen, brush and antialiasing so the view's next item starts clean.
    painter->restore();
}

void LibraryCardDelegate::paintControls(QPainter* painter, const LibraryCardGeometry& g, const Face& face,
                                        qreal ratio) const {
    painter->setPen(Qt::NoPen);
    painter->setBrush(scrim);
    painter->drawRoundedRect(QRectF(g.picture), LibraryCardGeometry::radius, LibraryCardGeometry::radius);
    painter->setBrush(QColor(255, 255, 255, 230));
    painter->drawEllipse(g.play);
    QRect play(0, 0, playSymbolSize, playSymbolSize);
    play.moveCenter(g.play.center() + QPoint(2, 0)); // the triangle's weight sits left of its box
    painter->drawPixmap(play,
                        Symbols::pixmap(QStringLiteral("play.fill"), playSymbolSize, background, ratio));
    const QList<MediaMarks::Rating> ratings = MediaMarks::allRatings();
    for (int i = 0; i < ratings.size(); ++i) {
        // Comparing the optional to a rating is false when the card is unrated, so no button is
        // lit then.
        const bool active = face.rating == ratings[i];
        const QString symbol =
            MediaMarks::symbol(ratings[i]) + (active ? QStringLiteral(".fill") : QString());
        // Indexes the three-entry g.ratings by allRatings' position, so allRatings must have no
        // more than three entries.
        paintRoundButton(painter, g.ratings[size_t(i)], symbol, active, ratio);
    }
    // The hide button is lit while the card is hidden.
    paintRoundButton(painter, g.hide, QStringLiteral("eye.slash"), face.hidden, ratio);
}

void LibraryCardDelegate::paintRoundButton(QPainter* painter, const QRect& rect, const QString& symbol,
                                           bool active, qreal ratio) const {
    painter->setPen(Qt::NoPen);
    // An active button is filled with the accent and drawn with a background-coloured symbol; an
    // inactive one is dark with a white symbol.
    painter->setBrush(active ? accent : buttonFace);
    painter->drawEllipse(rect);
    QRect inner(0, 0, buttonSymbolSize, buttonSymbolSize);
    inner.moveCenter(rect.center());
    painter->drawPixmap(inner,
                        Symbols::pixmap(symbol, buttonSymbolSize, active ? background : Qt::white, ratio));
}

QPixmap LibraryCardDelegate::pictureTile(const QImage& picture, const QSize& size, qreal ratio) const {
    // QImage::cacheKey identifies the picture itself, so a new picture for the same card gets a
    // new tile, and the old one ages out of the cache.
    const QString key = QStringLiteral("p%1|%2x%3|%4")
                            .arg(picture.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    if (const QPixmap* found = m_tiles.object(key))
        return *found;
    // At ratio 1.5, 200×125 points become 300×187.5, rounded by toSize to 300×188 pixels.
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    // Fill the tile and crop the overflow, never stretch.
    const QImage scaled = picture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Centre crop: a 1920×1080 picture filling 400×250 scales to 444×250, and the copy starts at x
    // = (444 − 400) / 2 = 22.
    const QImage cropped =
        scaled.copy((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2,
                    pixels.width(), pixels.height());
    // Opaque, its corners in the view's background: the view is always this colour, and an opaque
    // tile is copied to the screen rather than blended pixel by pixel.
    QImage tileImage(pixels, QImage::Format_RGB32);
    tileImage.fill(background);
    {
        QPainter p(&tileImage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The cropped image is used as a brush, and the crop and the tile share their origin, so
        // the picture lines up under the rounded shape.
        p.setBrush(QBrush(cropped));
        // This image has no device pixel ratio set, so drawing is in device pixels and the radius
        // is scaled by hand.
        const qreal round = LibraryCardGeometry::radius * ratio;
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), round, round);
    }
    QPixmap pixmap = QPixmap::fromImage(tileImage);
    // Setting the ratio makes drawPixmap place the tile at its point size.
    pixmap.setDevicePixelRatio(ratio);
    m_tiles.insert(key, new QPixmap(pixmap), bytesOf(pixmap));
    return pixmap;
}

QPixmap LibraryCardDelegate::symbolTile(const QString& symbol, const QSize& size, qreal ratio) const {
    // Keyed by the symbol name, so every card of one kind at one size and ratio shares a single
    // tile.
    const QString key =
        QStringLiteral("s%1|%2x%3|%4").arg(symbol).arg(size.width()).arg(size.height()).arg(ratio);
    if (const QPixmap* found = m_tiles.object(key))
        return *found;
    // The folder and private-folder symbols are drawn larger and brighter than the kind
    // placeholders.
    const bool folder = symbol == QLatin1String("folder.fill") || symbol == QLatin1String("lock.fill");
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
    // With the ratio set on the image, the drawing below is in points, so the radius is not scaled
    // here.
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), LibraryCardGeometry::radius,
                          LibraryCardGeometry::radius);
        const int side = folder ? folderSymbolSize : placeholderSymbolSize;
        QRect inner(0, 0, side, side);
        inner.moveCenter(QRect(QPoint(0, 0), size).center());
        p.drawPixmap(inner, Symbols::pixmap(symbol, side, folder ? folderSymbol : placeholder, ratio));
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    m_tiles.insert(key, new QPixmap(pixmap), bytesOf(pixmap));
    return pixmap;
}

QPixmap LibraryCardDelegate::textTile(const Face& face, const LibraryCardGeometry& g, const QFont& base,
                                      qreal ratio) const {
    // Newlines separate title, subtitle and font key inside the key. A change to any of them, to
    // the width or to the ratio gives a new tile.
    const QString key = QStringLiteral("t%1\n%2\n%3|%4|%5")
                            .arg(face.title, face.subtitle, base.key())
                            .arg(g.title.width())
                            .arg(ratio);
    if (const QPixmap* found = m_tiles.object(key))
        return *found;
    // Both line rectangles, moved to the origin: 200×38 points, that is 400×76 pixels at scale 2.
    const QRect lines = g.title.united(g.subtitle).translated(-g.title.topLeft());
    QImage image((QSizeF(lines.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    {
        QPainter p(&image);
        const QRect title = g.title.translated(-g.title.topLeft());
        const QRect subtitle = g.subtitle.translated(-g.title.topLeft());
        const QFont titleLine = titleFont(base);
        p.setFont(titleLine);
        p.setPen(titleColor);
        // Elided to the rectangle's width, so a long name ends in an ellipsis instead of running
        // past the tile.
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleLine).elidedText(face.title, Qt::ElideRight, title.width()));
        const QFont subtitleLine = subtitleFont(base);
        p.setFont(subtitleLine);
        p.setPen(subtitleColor);
        p.drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(subtitleLine).elidedText(face.subtitle, Qt::ElideRight, subtitle.width()));
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    m_tiles.insert(key, new QPixmap(pixmap), bytesOf(pixmap));
    return pixmap;
}

bool LibraryCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only tooltips are handled here; other help events, or a call without a view, go to the base
    // class.
    if (event->type() != QEvent::ToolTip || !view)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = toolTipAt(index, option.rect, event->pos());
    // Empty text hides any open tooltip. Returning true in both cases keeps the base class from
    // showing the item's own tooltip. The card's rectangle passed to showText hides the tooltip
    // once the cursor leaves the card.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    return true;
}

// A linear scan of the record; rows come back in hash order, not sorted.
QList<int> LibraryCardDelegate::paintedRows(const QUrl& url) const {
    QList<int> rows;
    for (auto it = m_painted.cbegin(); it != m_painted.cend(); ++it)
        if (it->url == url)
            rows.append(it.key());
    return rows;
}

QList<int> LibraryCardDelegate::paintedRowsKeyed(const QString& key) const {
    QList<int> rows;
    for (auto it = m_painted.cbegin(); it != m_painted.cend(); ++it)
        if (it->key == key)
            rows.append(it.key());
    return rows;
}

void LibraryCardDelegate::prunePainted(const std::function<bool(int row)>& keep) {
    // Drops each recorded row for which keep returns false.
    m_painted.removeIf([&](const QHash<int, Painted>::iterator& it) { return !keep(it.key()); });
}
