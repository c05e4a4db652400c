#pragma once

#include "library/marks/MediaMarks.h"
#include "library/ui/LibraryCardGeometry.h"

#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QUrl>

#include <functional>
#include <optional>

// Paints the library's cards and folder tiles from the item roles alone (LibraryRoles), so a
// folder's grid and the home page's shelves share one look: the picture cropped into a rounded
// 16:10 tile (or the kind's placeholder symbol), the progress bar, the rating badge, the hover
// controls of the card LibraryHover names, and the title and subtitle below. Pictures are asked of
// LibraryThumbnails::shared() only for cards actually painted, so a view of 10,000 files asks for
// the few dozen on screen. It notes which rows it painted and with which picture, so its view can
// repaint just those when a picture arrives. Main thread only; one delegate per view, owned by it.
class LibraryCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using Control = LibraryCardGeometry::Control;

    static inline const QColor background{0x0E, 0x0E, 0x11};
    static inline const QColor tile{0x24, 0x24, 0x2A};
    static inline const QColor accent{0xA7, 0x8B, 0xFA};

    // What one card shows, read from its roles, the marks and the hover.
    struct Face {
        bool folder = false;
        bool controls = false; // the hover controls are drawn
        QString key;
        QString title;
        QString subtitle;
        QString symbol; // the placeholder's or the folder tile's symbol
        std::optional<double> progress;
        std::optional<MediaMarks::Rating> rating;
        QString badge; // the rating's filled symbol when rated and the controls are not shown
        bool hidden = false;
        QString hideToolTip;
    };

    explicit LibraryCardDelegate(QObject* parent = nullptr);

    static Face faceOf(const QModelIndex& index);
    // What a point of the card drawn in `card` is over; controls count on the hovered card only.
    static Control controlAt(const QModelIndex& index, const QRect& card, const QPoint& point);
    // The tooltip at a point: a control's name, else the card's title.
    static QString toolTipAt(const QModelIndex& index, const QRect& card, const QPoint& point);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // While off (the view is scrolling), cards show the pictures already at hand and ask for
    // none: a view flung through thousands of cards would otherwise queue a picture for every
    // card it passes. The view turns it back on, and repaints, once the scrolling pauses.
    void setRequesting(bool requesting) { m_requesting = requesting; }
    bool requesting() const { return m_requesting; }

    // The rows painted since the last forget whose picture is `url` / whose key is `key`.
    QList<int> paintedRows(const QUrl& url) const;
    QList<int> paintedRowsKeyed(const QString& key) const;
    int paintedCount() const { return int(m_painted.size()); }
    // After the model's rows changed: rows no longer mean what was painted.
    void forgetPainted() { m_painted.clear(); }
    // Keeps the record small: drops the rows `keep` turns down (those scrolled away).
    void prunePainted(const std::function<bool(int row)>& keep);

private:
    struct Painted {
        QString key;
        QUrl url;
    };

    QPixmap pictureTile(const QImage& picture, const QSize& size, qreal ratio) const;
    QPixmap symbolTile(const QString& symbol, const QSize& size, qreal ratio) const;
    QPixmap textTile(const Face& face, const LibraryCardGeometry& g, const QFont& base, qreal ratio) const;
    void paintControls(QPainter* painter, const LibraryCardGeometry& g, const Face& face, qreal ratio) const;
    void paintRoundButton(QPainter* painter, const QRect& rect, const QString& symbol, bool active,
                          qreal ratio) const;

    bool m_requesting = true;
    mutable QHash<int, Painted> m_painted;
    // Cropped, rounded pictures and the two text lines, ready to blit: scaling a picture or
    // laying out text on every frame would cost more than everything else a card draws.
    mutable QCache<QString, QPixmap> m_tiles;
};
