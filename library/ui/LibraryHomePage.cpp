/*
 * Builds the scrolling Home page: an error line beside a History button, then the banner or the
 * empty state, then shelves of single-row LibraryCardView views. refresh() redraws all of this
 * from MediaLibraryModel's home() and error() and runs on homeChanged and errorChanged. Shelves
 * are created on demand and reused, and ones the page no longer needs are hidden and emptied. The
 * History menu is rebuilt before each showing, so its hidden-item count is current.
 */
#include "library/ui/LibraryHomePage.h"

#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"
#include "library/model/LibraryCardsModel.h"
#include "library/model/LibraryRoles.h"
#include "library/model/MediaLibraryModel.h"
#include "library/ui/HomeMenuActions.h"
#include "library/ui/LibraryBanner.h"
#include "library/ui/LibraryCardMenu.h"
#include "library/ui/LibraryCardView.h"
#include "library/ui/LibraryEmptyState.h"
#include "library/ui/LibraryStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

LibraryHomePage::LibraryHomePage(MediaLibraryModel& model, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("libraryHome"));
    // The page widget follows the viewport's width, so shelves stretch across and only the page
    // scrolls vertically.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 24);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(24, 0, 16, 0);
    m_error = new QLabel(page);
    m_error->setObjectName(QStringLiteral("homeError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    top->addWidget(m_error, 1);
    // Keeps the History button in the trailing corner while no error shows.
    top->addStretch(0);
    m_history = new QToolButton(page);
    m_history->setObjectName(QStringLiteral("historyButton"));
    m_history->setText(QStringLiteral("History"));
    m_history->setAccessibleName(QStringLiteral("History"));
    m_history->setToolTip(QStringLiteral("Watch history and hidden items"));
    m_history->setIcon(LibraryStyle::icon(QStringLiteral("clock.arrow.circlepath")));
    m_history->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_history->setPopupMode(QToolButton::InstantPopup);
    m_history->setAutoRaise(true);
    m_historyMenu = new QMenu(m_history);
    m_historyMenu->setObjectName(QStringLiteral("historyMenu"));
    // Rebuilding the menu on aboutToShow keeps the hidden count current when it opens.
    connect(m_historyMenu, &QMenu::aboutToShow, this, &LibraryHomePage::refreshHistoryMenu);
    m_history->setMenu(m_historyMenu);
    top->addWidget(m_history, 0, Qt::AlignTop);
    column->addLayout(top);

    m_banner = new LibraryBanner(page);
    connect(m_banner, &LibraryBanner::playRequested, this,
            [this](const LibraryCard& card) { m_model.play(card); });
    column->addWidget(m_banner);
    m_empty = new LibraryEmptyState(page);
    m_empty->setObjectName(QStringLiteral("homeEmpty"));
    m_empty->show(
        QStringLiteral("house"), QStringLiteral("Home"),
        QStringLiteral("Pick a folder on the left or connect a network share. What you watch shows up "
                       "here so you can continue where you left off."));
    column->addWidget(m_empty);
    m_shelfColumn = new QVBoxLayout;
    m_shelfColumn->setSpacing(4);
    column->addLayout(m_shelfColumn);
    column->addStretch(1);
    setWidget(page);

    // The model announces every change the page is drawn from (history, marks, rows, folders).
    connect(&m_model, &MediaLibraryModel::homeChanged, this, &LibraryHomePage::refresh);
    connect(&m_model, &MediaLibraryModel::errorChanged, this, &LibraryHomePage::refresh);
    // The menu is also filled at once, so its actions exist before the first showing.
    refreshHistoryMenu();
    refresh();
}

LibraryHomePage::Shelf LibraryHomePage::makeShelf() {
    Shelf shelf;
    // The title and view are children of the page widget and the card model is a child of the
    // view, so each shelf's parts live as long as the page.
    shelf.title = new QLabel(widget());
    shelf.title->setTextFormat(Qt::PlainText);
    shelf.title->setContentsMargins(24, 14, 24, 0);
    QFont font = shelf.title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    shelf.title->setFont(font);
    shelf.view = new LibraryCardView(LibraryCardView::Layout::shelf, widget());
    shelf.cards = new LibraryCardsModel(shelf.view);
    shelf.view->setModel(shelf.cards);
    LibraryCardsModel* cards = shelf.cards;
    // The lambdas capture this shelf's own model, not a shelf index, so a row always plays from
    // the cards of the shelf that sent it.
    connect(shelf.view, &LibraryCardView::playRequested, this, [this, cards](const QModelIndex& index) {
        if (const LibraryCard* card = cards->card(index.row()))
            m_model.play(*card);
    });
    connect(shelf.view, &LibraryCardView::menuRequested, this,
            [this, cards](const QModelIndex& index, const QPoint& at) {
                const LibraryCard* card = cards->card(index.row());
                if (!card)
                    return;
                const LibraryCard chosen = *card;
                QMenu* menu = new LibraryCardMenu(
                    chosen, [this, chosen] { m_model.play(chosen); }, this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(at);
            });
    m_shelfColumn->addWidget(shelf.title);
    m_shelfColumn->addWidget(shelf.view);
    return shelf;
}

void LibraryHomePage::refresh() {
    const LibraryHome::Page page = m_model.home();
    // With no error, the text is emptied and the label hidden.
    m_error->setText(m_model.error().value_or(QString()));
    m_error->setVisible(m_model.error().has_value());
    if (page.banner)
        m_banner->setCard(*page.banner, page.bannerLabel);
    m_banner->setVisible(page.banner.has_value());
    m_empty->setVisible(!page.banner.has_value());
    // Shelves only ever grow. For example, with three shelves built and a page of two, the third
    // is hidden and emptied rather than deleted.
    while (m_shelves.size() < page.shelves.size())
        m_shelves.append(makeShelf());
    for (int i = 0; i < m_shelves.size(); ++i) {
        const bool shown = i < page.shelves.size();
        m_shelves[i].title->setVisible(shown);
        m_shelves[i].view->setVisible(shown);
        if (!shown) {
            // An emptied hidden shelf holds no rows, so shelves() leaves it out.
            m_shelves[i].cards->setCards({});
            continue;
        }
        m_shelves[i].title->setText(page.shelves[i].title);
        // Object names follow position and are reassigned on each refresh: shelf0, shelf1 and so
        // on.
        m_shelves[i].view->setObjectName(QStringLiteral("shelf%1").arg(i));
        m_shelves[i].view->setAccessibleName(page.shelves[i].title);
        m_shelves[i].cards->setCards(page.shelves[i].cards);
    }
}

// Lists only shelves whose model has rows, so a hidden shelf and a shown but empty shelf are both
// skipped.
QList<QPair<QLabel*, LibraryCardView*>> LibraryHomePage::shelves() const {
    QList<QPair<QLabel*, LibraryCardView*>> shown;
    for (const Shelf& shelf : m_shelves)
        if (shelf.cards->rowCount() > 0)
            shown.append({shelf.title, shelf.view});
    return shown;
}

void LibraryHomePage::refreshHistoryMenu() {
    // The menu is cleared first so each rebuild does not append a second set of actions.
    m_historyMenu->clear();
    m_historyMenu
        ->addAction(QStringLiteral("Clear Continue Watching"), this,
                    [] { MediaRecents::clear(MediaRecents::Clearing::continueWatching); })
        ->setObjectName(QStringLiteral("clearContinueWatchingAction"));
    m_historyMenu
        ->addAction(QStringLiteral("Clear Recently Played"), this,
                    [] { MediaRecents::clear(MediaRecents::Clearing::recentlyPlayed); })
        ->setObjectName(QStringLiteral("clearRecentlyPlayedAction"));
    m_historyMenu
        ->addAction(QStringLiteral("Clear All Watch History…"), this,
                    [this] { HomeMenuActions::confirmClearAll(this); })
        ->setObjectName(QStringLiteral("clearAllHistoryAction"));
    m_historyMenu->addSeparator();
    const qsizetype hidden = MediaMarks::shared().hidden().size();
    QAction* open = m_historyMenu->addAction(QStringLiteral("Hidden Items (%1)").arg(hidden), this,
                                             &LibraryHomePage::hiddenRequested);
    open->setObjectName(QStringLiteral("hiddenItemsAction"));
    // With no hidden marks the entry stays listed, reading zero, but cannot be chosen.
    open->setEnabled(hidden > 0);
}
