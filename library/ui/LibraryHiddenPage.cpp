/*
 * Stacks two pages: a list with an explanation, Unhide All and a grid of cards, and an empty
 * state. refresh() rebuilds the cards from MediaMarks and shows the empty state when there are
 * none. It runs on construction and on any change to hidden marks, private folders or the unlocked
 * state. Play and menu requests from the grid look up their card in the grid's model and play
 * through MediaLibraryModel.
 */
#include "library/ui/LibraryHiddenPage.h"

#include "library/marks/MediaMarks.h"
#include "library/model/LibraryCardsModel.h"
#include "library/model/MediaLibraryModel.h"
#include "library/ui/LibraryCardMenu.h"
#include "library/ui/LibraryCardView.h"
#include "library/ui/LibraryEmptyState.h"
#include "library/ui/LibraryStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

LibraryHiddenPage::LibraryHiddenPage(MediaLibraryModel& model, QWidget* parent)
    : QStackedWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("libraryHidden"));
    m_list = new QWidget(this);
    auto* column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 8, 0, 0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(24, 4, 16, 4);
    auto* explanation = new QLabel(
        QStringLiteral("These never show on Home or in Recents, and playing them isn't remembered."), m_list);
    explanation->setObjectName(QStringLiteral("hiddenExplanation"));
    explanation->setWordWrap(true);
    QPalette dim = explanation->palette();
    dim.setColor(QPalette::WindowText, LibraryStyle::secondaryText());
    explanation->setPalette(dim);
    top->addWidget(explanation, 1);
    m_unhideAll = new QPushButton(QStringLiteral("Unhide All"), m_list);
    m_unhideAll->setObjectName(QStringLiteral("unhideAllButton"));
    m_unhideAll->setAccessibleName(QStringLiteral("Unhide All"));
    connect(m_unhideAll, &QPushButton::clicked, this, [this] {
        // The loop walks its own copy because each setHidden can reach refresh through
        // hiddenChanged and replace the model's cards.
        const QList<LibraryCard> cards = m_cards->cards(); // unhiding refreshes the model
        for (const LibraryCard& card : cards)
            MediaMarks::shared().setHidden(card.mark(), false);
    });
    top->addWidget(m_unhideAll);
    column->addLayout(top);
    m_grid = new LibraryCardView(LibraryCardView::Layout::grid, m_list);
    m_grid->setObjectName(QStringLiteral("hiddenGrid"));
    m_grid->setAccessibleName(QStringLiteral("Hidden items"));
    m_cards = new LibraryCardsModel(m_grid);
    m_grid->setModel(m_cards);
    column->addWidget(m_grid, 1);
    addWidget(m_list);

    m_empty = new LibraryEmptyState(this);
    m_empty->setObjectName(QStringLiteral("hiddenEmpty"));
    m_empty->show(
        QStringLiteral("eye"), QStringLiteral("Nothing hidden"),
        QStringLiteral("Hide a video from its card or right-click menu to keep it off Home and Recents."));
    addWidget(m_empty);

    connect(m_grid, &LibraryCardView::playRequested, this, [this](const QModelIndex& index) {
        // card() gives null for a row it does not hold, and then nothing plays.
        if (const LibraryCard* card = m_cards->card(index.row()))
            m_model.play(*card);
    });
    connect(m_grid, &LibraryCardView::menuRequested, this,
            [this](const QModelIndex& index, const QPoint& at) {
                const LibraryCard* card = m_cards->card(index.row());
                if (!card)
                    return;
                // The menu and its Play action keep their own copy of the card instead of a
                // pointer into the model.
                const LibraryCard chosen = *card;
                QMenu* menu = new LibraryCardMenu(
                    chosen, [this, chosen] { m_model.play(chosen); }, this);
                // Each menu deletes itself when it closes, so repeated right clicks do not pile up
                // menus on the page.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(at);
            });
    for (auto signal : {&MediaMarks::hiddenChanged, &MediaMarks::privateFoldersChanged})
        connect(&MediaMarks::shared(), signal, this, &LibraryHiddenPage::refresh);
    connect(&MediaMarks::shared(), &MediaMarks::unlockedChanged, this, &LibraryHiddenPage::refresh);
    // Picks the first page before any signal arrives.
    refresh();
}

QList<LibraryCard> LibraryHiddenPage::hiddenCards() {
    const MediaMarks& marks = MediaMarks::shared();
    QList<MediaMarks::Mark> listed;
    for (const MediaMarks::Mark& mark : marks.hidden())
        if (marks.unlocked() || !marks.isPrivate(mark.key))
            listed.append(mark);
    // Newest date first; a stable sort keeps MediaMarks' own order among marks with equal dates.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const MediaMarks::Mark& a, const MediaMarks::Mark& b) { return a.date > b.date; });
    QList<LibraryCard> cards;
    for (const MediaMarks::Mark& mark : listed) {
        // The card carries only what a mark holds, so it has no subtitle or progress.
        LibraryCard card;
        card.key = mark.key;
        card.name = mark.name;
        card.kind = mark.kind;
        card.origin = mark.origin;
        cards.append(card);
    }
    return cards;
}

void LibraryHiddenPage::refresh() {
    const QList<LibraryCard> cards = hiddenCards();
    m_cards->setCards(cards);
    // The cast gives the conditional one pointer type, since the two widgets have different
    // classes.
    setCurrentWidget(cards.isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
}
