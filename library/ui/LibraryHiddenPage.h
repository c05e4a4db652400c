#pragma once

#include "library/model/LibraryCard.h"

#include <QStackedWidget>

class LibraryCardView;
class LibraryCardsModel;
class LibraryEmptyState;
class MediaLibraryModel;
class QPushButton;

// The hidden items: an explanation, "Unhide All", and a grid of their cards, newest first,
// leaving out those in a private folder while private folders are locked; "Nothing hidden" when
// there are none. A card plays through the model. Main thread.
class LibraryHiddenPage : public QStackedWidget {
    Q_OBJECT

public:
    explicit LibraryHiddenPage(MediaLibraryModel& model, QWidget* parent = nullptr);

    void refresh();
    // The cards the page lists (pure rule over the marks).
    static QList<LibraryCard> hiddenCards();
    LibraryCardView* grid() const { return m_grid; }
    QPushButton* unhideAll() const { return m_unhideAll; }

private:
    MediaLibraryModel& m_model;
    QWidget* m_list = nullptr;
    LibraryCardView* m_grid = nullptr;
    LibraryCardsModel* m_cards = nullptr;
    QPushButton* m_unhideAll = nullptr;
    LibraryEmptyState* m_empty = nullptr;
};
