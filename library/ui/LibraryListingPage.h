#pragma once

#include <QStackedWidget>

class LibraryCardView;
class LibraryEmptyState;
class MediaLibraryModel;
class QProgressBar;

// A folder place: the grid of sub-folder tiles and poster cards, or in its place the error ("Can't
// open this" with "Try Again"), a progress indicator while the first listing loads, "No matches"
// or "Nothing here". Clicking a folder opens it, a card plays through the model (so the player
// steps through the folder), its menu is the card menu. Main thread.
class LibraryListingPage : public QStackedWidget {
    Q_OBJECT

public:
    explicit LibraryListingPage(MediaLibraryModel& model, QWidget* parent = nullptr);

    LibraryCardView* grid() const { return m_grid; }
    LibraryEmptyState* state() const { return m_state; }
    void refresh();

private:
    void openMenu(const QModelIndex& index, const QPoint& at);

    MediaLibraryModel& m_model;
    LibraryCardView* m_grid = nullptr;
    LibraryEmptyState* m_state = nullptr;
    QWidget* m_loading = nullptr;
};
