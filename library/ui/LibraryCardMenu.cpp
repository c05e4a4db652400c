/*
 * Builds a card's context menu once, from the marks and recents as they stand when it is
 * constructed: Play, a Rate submenu, Hide or Unhide, removal from recents when the card has a
 * record, and Show in Folder for file origins. Each action captures copies of what it needs (the
 * mark, the record, the path), so triggering it does not read the card again. Labels pass through
 * literal, so an '&' in them is shown as text.
 */
#include "library/ui/LibraryCardMenu.h"

#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"
#include "media/player/files/PlayerFiles.h"

namespace {

// Love leaves the switch through the shared return at the end.
QString ratingObjectName(MediaMarks::Rating rating) {
    switch (rating) {
    case MediaMarks::Rating::notForMe:
        return QStringLiteral("cardRateNotForMe");
    case MediaMarks::Rating::like:
        return QStringLiteral("cardRateLike");
    case MediaMarks::Rating::love:
        break;
    }
    return QStringLiteral("cardRateLove");
}

} // namespace

LibraryCardMenu::LibraryCardMenu(const LibraryCard& card, std::function<void()> play, QWidget* parent)
    : QMenu(parent)
    , m_card(card) {
    setObjectName(QStringLiteral("libraryCardMenu"));
    setAccessibleName(card.name);
    const MediaMarks::Mark mark = card.mark();

    QAction* playAction = addNamed(QStringLiteral("Play"), QStringLiteral("cardPlay"), this);
    // An empty play callback makes the action do nothing.
    connect(playAction, &QAction::triggered, this, [play = std::move(play)] {
        if (play)
            play();
    });

    QMenu* rate = addMenu(QStringLiteral("Rate"));
    rate->setObjectName(QStringLiteral("cardRateMenu"));
    rate->menuAction()->setObjectName(QStringLiteral("cardRate"));
    const std::optional<MediaMarks::Rating> current = MediaMarks::shared().rating(card.key);
    for (MediaMarks::Rating rating : MediaMarks::allRatings()) {
        QAction* entry = addNamed(MediaMarks::title(rating), ratingObjectName(rating), rate);
        entry->setCheckable(true);
        // An unrated card leaves every entry unchecked.
        entry->setChecked(current == rating);
        // The current rating chosen again clears it (MediaMarks::rate).
        connect(entry, &QAction::triggered, this,
                [mark, rating] { MediaMarks::shared().rate(mark, rating); });
    }
    // Clear Rating is offered only when the card is rated.
    if (current) {
        rate->addSeparator();
        QAction* clear = addNamed(QStringLiteral("Clear Rating"), QStringLiteral("cardClearRating"), rate);
        connect(clear, &QAction::triggered, this, [mark] { MediaMarks::shared().rate(mark, std::nullopt); });
    }

    const bool hidden = MediaMarks::shared().isHidden(card.key);
    // The label and the action are both fixed from the hidden state at build time; triggering sets
    // the opposite state.
    QAction* hide = addNamed(hidden ? QStringLiteral("Unhide") : QStringLiteral("Hide from Home & Recents"),
                             QStringLiteral("cardHide"), this);
    connect(hide, &QAction::triggered, this,
            [mark, hidden] { MediaMarks::shared().setHidden(mark, !hidden); });

    if (card.record) {
        const MediaRecents::Record record = *card.record;
        // The label follows whether the record is still in progress.
        QAction* remove = addNamed(record.inProgress() ? QStringLiteral("Remove from Continue Watching")
                                                       : QStringLiteral("Remove from Recently Played"),
                                   QStringLiteral("cardRemoveRecord"), this);
        connect(remove, &QAction::triggered, this, [record] { MediaRecents::remove(record); });
    }

    // Show in Folder is offered only for cards whose origin is a file.
    if (card.origin.kind() == MediaOrigin::Case::file) {
        addSeparator();
        QAction* reveal =
            addNamed(QStringLiteral("Show in Folder"), QStringLiteral("cardShowInFolder"), this);
        const QString path = card.origin.path();
        connect(reveal, &QAction::triggered, this, [path] { PlayerFiles::reveal(path); });
    }
}

// Doubles every '&' so QMenu does not read it as a mnemonic marker: "A & B" becomes "A && B".
QString LibraryCardMenu::literal(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction* LibraryCardMenu::addNamed(const QString& text, const QString& objectName, QMenu* menu) {
    QAction* action = menu->addAction(literal(text));
    action->setObjectName(objectName);
    return action;
}
