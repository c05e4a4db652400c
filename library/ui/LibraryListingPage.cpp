/*
 * Switches a stacked widget between the card grid, a message page and a centred busy bar. refresh
 * picks the page again whenever the model's items, loading state, error or search change, and it
 * is called once at construction so the first page is right. Clicks on grid tiles go to the model.
 * openMenu builds a context menu per item, and the menu deletes itself when closed.
 */
#include "library/ui/LibraryListingPage.h"

#include "library/model/LibraryItemsModel.h"
#include "library/model/LibraryRoles.h"
#include "library/model/MediaLibraryModel.h"
#include "library/ui/LibraryCardMenu.h"
#include "library/ui/LibraryCardView.h"
#include "library/ui/LibraryEmptyState.h"
#include "library/ui/LibraryPrivacyButton.h"

#include <QMenu>
#include <QProgressBar>
#include <QVBoxLayout>

LibraryListingPage::LibraryListingPage(MediaLibraryModel& model, QWidget* parent)
    : QStackedWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("libraryListing"));
    m_grid = new LibraryCardView(LibraryCardView::Layout::grid, this);
    m_grid->setObjectName(QStringLiteral("libraryGrid"));
    m_grid->setAccessibleName(QStringLiteral("Folder contents"));
    m_grid->setModel(m_model.itemsModel());
    addWidget(m_grid);

    m_state = new LibraryEmptyState(this);
    m_state->setObjectName(QStringLiteral("libraryListingState"));
    connect(m_state, &LibraryEmptyState::buttonClicked, this,
            [this] { m_model.open(m_model.source(), m_model.path()); });
    addWidget(m_state);

    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("libraryLoading"));
    auto* column = new QVBoxLayout(m_loading);
    auto* busy = new QProgressBar(m_loading);
    // A 0..0 range makes QProgressBar show an indeterminate busy animation instead of a
    // percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(160);
    busy->setAccessibleName(QStringLiteral("Loading"));
    column->addStretch(1);
    column->addWidget(busy, 0, Qt::AlignCenter);
    column->addStretch(1);
    addWidget(m_loading);

    // A folder tile keeps the current source and changes only the path inside it.
    connect(m_grid, &LibraryCardView::folderRequested, this, [this](const QModelIndex& index) {
        m_model.open(m_model.source(), index.data(LibraryRoles::Path).toString());
    });
    connect(m_grid, &LibraryCardView::playRequested, this, [this](const QModelIndex& index) {
        m_model.play(index.data(LibraryRoles::Item).value<LibraryItem>());
    });
    connect(m_grid, &LibraryCardView::menuRequested, this, &LibraryListingPage::openMenu);
    // The same refresh slot serves all four signals, because each of them can change which page
    // applies.
    for (auto signal : {&MediaLibraryModel::itemsChanged, &MediaLibraryModel::loadingChanged,
                        &MediaLibraryModel::errorChanged, &MediaLibraryModel::searchChanged})
        connect(&m_model, signal, this, &LibraryListingPage::refresh);
    refresh();
}

void LibraryListingPage::refresh() {
    // The order of checks decides the page. An error wins over everything else. The spinner shows
    // only while loading with no items yet, so a reload of a folder that already has items keeps
    // the grid on screen. "Nothing here" means the folder itself is empty. "No matches" means
    // items exist but the search filters out every one of them.
    if (m_model.error()) {
        m_state->show(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can't open this"),
                      *m_model.error(), QStringLiteral("Try Again"));
        setCurrentWidget(m_state);
    } else if (m_model.loading() && m_model.items().isEmpty()) {
        setCurrentWidget(m_loading);
    } else if (m_model.items().isEmpty()) {
        m_state->show(QStringLiteral("film.stack"), QStringLiteral("Nothing here"),
                      QStringLiteral("No videos, music or pictures in this folder."));
        setCurrentWidget(m_state);
    } else if (m_model.visibleItems().isEmpty()) {
        m_state->show(QStringLiteral("magnifyingglass"), QStringLiteral("No matches"),
                      QStringLiteral("Try another name."));
        setCurrentWidget(m_state);
    } else {
        setCurrentWidget(m_grid);
    }
}

void LibraryListingPage::openMenu(const QModelIndex& index, const QPoint& at) {
    const LibraryItem item = index.data(LibraryRoles::Item).value<LibraryItem>();
    QMenu* menu = nullptr;
    // A folder gets only the privacy entry, keyed by its local path with a trailing slash. When
    // add puts nothing in the menu, the empty menu is deleted and no popup appears.
    if (item.isFolder) {
        menu = new QMenu(this);
        LibraryPrivacyButton::add(menu, item.url.toLocalFile() + QLatin1Char('/'), &m_model);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
    } else if (const std::optional<LibraryCard> card = m_model.card(item)) {
        // A file gets the card menu only when the model can build a card for it; otherwise menu
        // stays null and nothing is shown.
        menu = new LibraryCardMenu(
            *card, [this, item] { m_model.play(item); }, this);
    }
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}
