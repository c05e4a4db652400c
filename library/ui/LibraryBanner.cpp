/*
 * Shows one library card as a fixed-height banner: an accent label, the name and subtitle, a Play
 * or Resume button, rating toggles and a hide button, painted over the card's thumbnail in a
 * rounded, shaded panel. setCard stores the card and refreshes texts, accessible names and rating
 * states; the buttons act on that stored card and do nothing before one is set. The banner
 * repaints when LibraryThumbnails reports a change for the card's thumbnail URL, and it rechecks
 * its rating buttons whenever MediaMarks reports new ratings.
 */
#include "library/ui/LibraryBanner.h"

#include "library/marks/MediaMarks.h"
#include "library/model/MediaLibraryModel.h"
#include "library/thumbnails/LibraryThumbnails.h"
#include "library/ui/LibraryStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fixed widget height; paintEvent insets the panel 8 above and 4 below, so the painted panel is
// 288 high.
constexpr int kHeight = 300;
constexpr qreal kRadius = 14;

// Flat tool buttons with 18-pixel icons that take focus by both Tab and click.
QToolButton* roundButton(const QString& objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

LibraryBanner::LibraryBanner(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("libraryBanner"));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 22);
    column->setSpacing(4);
    // The stretch above pushes the texts and buttons down to the bottom, over the darkest part of
    // the shade.
    column->addStretch(1);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("bannerLabel"));
    QPalette accent = m_label->palette();
    accent.setColor(QPalette::WindowText, LibraryStyle::accent());
    m_label->setPalette(accent);
    QFont small = m_label->font();
    small.setBold(true);
    small.setCapitalization(QFont::AllUppercase);
    small.setLetterSpacing(QFont::PercentageSpacing, 108);
    // The label is bold, uppercase, spaced at 108% and 85% of the default size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_label->setFont(small);
    column->addWidget(m_label);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("bannerName"));
    // PlainText keeps a card name containing angle brackets from being read as rich text.
    m_name->setTextFormat(Qt::PlainText);
    QFont big = m_name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2);
    m_name->setFont(big);
    column->addWidget(m_name);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("bannerSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    QPalette dim = m_subtitle->palette();
    // White at alpha 200 of 255, a little dimmer than the name.
    dim.setColor(QPalette::WindowText, QColor(255, 255, 255, 200));
    m_subtitle->setPalette(dim);
    column->addWidget(m_subtitle);
    column->addSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_play = new QPushButton(this);
    m_play->setObjectName(QStringLiteral("bannerPlay"));
    m_play->setIcon(LibraryStyle::icon(QStringLiteral("play.fill"), 16));
    m_play->setMinimumHeight(34);
    m_play->setDefault(true);
    connect(m_play, &QPushButton::clicked, this, [this] {
        if (m_card)
            Q_EMIT playRequested(*m_card);
    });
    row->addWidget(m_play);
    row->addSpacing(8);
    // One checkable button per rating, in allRatings order; refreshMarks pairs m_ratings[i] with
    // allRatings()[i], so both must keep that order.
    for (const MediaMarks::Rating rating : MediaMarks::allRatings()) {
        QToolButton* button = roundButton(QStringLiteral("bannerRating%1").arg(int(rating)), this);
        button->setCheckable(true);
        button->setToolTip(MediaMarks::title(rating));
        button->setAccessibleName(MediaMarks::title(rating));
        connect(button, &QToolButton::clicked, this, [this, rating] {
            if (m_card)
                MediaMarks::shared().rate(m_card->mark(), rating);
            // Qt has already flipped the button's checked state; refreshMarks sets it back to what
            // MediaMarks holds, so it stays checked only when that rating is now current.
            refreshMarks();
        });
        m_ratings.append(button);
        row->addWidget(button);
    }
    m_hide = roundButton(QStringLiteral("bannerHide"), this);
    m_hide->setIcon(LibraryStyle::icon(QStringLiteral("eye.slash")));
    m_hide->setToolTip(QStringLiteral("Hide from Home & Recents"));
    m_hide->setAccessibleName(QStringLiteral("Hide from Home & Recents"));
    connect(m_hide, &QToolButton::clicked, this, [this] {
        if (m_card)
            MediaMarks::shared().setHidden(m_card->mark(), true);
    });
    row->addWidget(m_hide);
    row->addStretch(1);
    column->addLayout(row);

    // Only a change for this card's thumbnail URL repaints; the bool argument is not used.
    connect(&LibraryThumbnails::shared(), &LibraryThumbnails::changed, this, [this](const QUrl& url, bool) {
        if (m_card && MediaLibraryModel::thumbnail(*m_card) == Thumb::file(url))
            update();
    });
    connect(&MediaMarks::shared(), &MediaMarks::ratingsChanged, this, &LibraryBanner::refreshMarks);
}

void LibraryBanner::setCard(const LibraryCard& card, const QString& label) {
    m_card = card;
    m_label->setText(label);
    m_name->setText(card.name);
    m_subtitle->setText(card.subtitle);
    m_subtitle->setVisible(!card.subtitle.isEmpty());
    // A card with progress offers Resume, one without offers Play; the accessible name adds the
    // card's name, as in "Resume Holiday".
    const QString play = card.progress ? QStringLiteral("Resume") : QStringLiteral("Play");
    m_play->setText(play);
    m_play->setAccessibleName(play + QStringLiteral(" ") + card.name);
    setAccessibleName(label + QStringLiteral(": ") + card.name);
    refreshMarks();
    update();
}

void LibraryBanner::refreshMarks() {
    // Without a card the current rating is none, so no button ends up checked.
    const std::optional<MediaMarks::Rating> current =
        m_card ? MediaMarks::shared().rating(m_card->key) : std::nullopt;
    const QList<MediaMarks::Rating> ratings = MediaMarks::allRatings();
    for (int i = 0; i < m_ratings.size(); ++i) {
        const bool on = current == ratings[i];
        m_ratings[i]->setChecked(on);
        // The checked rating shows its symbol's ".fill" variant and the others the outline symbol.
        m_ratings[i]->setIcon(
            LibraryStyle::icon(MediaMarks::symbol(ratings[i]) + (on ? QStringLiteral(".fill") : QString())));
    }
}

void LibraryBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The panel is inset 16 on each side, 8 above and 4 below; an 800 × 300 widget gives a 768 ×
    // 288 panel.
    const QRectF area = QRectF(rect()).adjusted(16, 8, -16, -4);
    QPainterPath clip;
    clip.addRoundedRect(area, kRadius, kRadius);
    painter.setClipPath(clip);
    // The dark fill is what shows when there is no picture or where it is transparent.
    painter.fillRect(area, QColor(40, 40, 48));
    const QImage picture =
        m_card ? LibraryThumbnails::shared().picture(MediaLibraryModel::thumbnail(*m_card), true) : QImage();
    if (!picture.isNull()) {
        // Cover the banner, centred, cropping what does not fit.
        const QSizeF scaled = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.drawImage(target, picture);
    }
    // Darker towards the texts, so they read on any picture.
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    // Clear at the top, darkening to alpha 225 at the bottom, where the texts sit.
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.35, QColor(0, 0, 0, 50));
    shade.setColorAt(0.7, QColor(0, 0, 0, 165));
    shade.setColorAt(1, QColor(0, 0, 0, 225));
    painter.fillRect(area, shade);
    // A second shade from the left edge to 60% of the width darkens behind the left-aligned texts.
    QLinearGradient side(area.topLeft(), QPointF(area.left() + area.width() * 0.6, area.top()));
    side.setColorAt(0, QColor(0, 0, 0, 150));
    side.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(area, side);
    // The progress track sits 28 inside the panel and 8 above its bottom, 3 high; progress 0.25 on
    // a 712-wide track fills 178 pixels in the accent colour, and values outside 0 to 1 are
    // clamped.
    if (m_card && m_card->progress) {
        const QRectF track(area.left() + 28, area.bottom() - 8, area.width() - 56, 3);
        painter.fillRect(track, QColor(255, 255, 255, 70));
        painter.fillRect(
            QRectF(track.topLeft(), QSizeF(track.width() * std::clamp(*m_card->progress, 0.0, 1.0), 3)),
            LibraryStyle::accent());
    }
}
