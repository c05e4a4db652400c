#pragma once

#include <QScrollArea>

class LibraryBanner;
class LibraryCardView;
class LibraryCardsModel;
class LibraryEmptyState;
class MediaLibraryModel;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

// The home page: the History menu in the top trailing corner, the banner, and the shelves
// ("Continue Watching", "From Your Favorites", "Recently Played", "Recently Added in …"), each a
// titled row of poster cards; with no banner the "Home" title and its explanation. Redrawn from
// the model whenever the history, the marks or the rows change. Main thread.
class LibraryHomePage : public QScrollArea {
    Q_OBJECT

public:
    explicit LibraryHomePage(MediaLibraryModel& model, QWidget* parent = nullptr);

    void refresh();
    LibraryBanner* banner() const { return m_banner; }
    QToolButton* historyButton() const { return m_history; }
    QMenu* historyMenu() const { return m_historyMenu; }
    // The shelves shown, in order (title label and view).
    QList<QPair<QLabel*, LibraryCardView*>> shelves() const;

Q_SIGNALS:
    void hiddenRequested();

private:
    struct Shelf {
        QLabel* title = nullptr;
        LibraryCardView* view = nullptr;
        LibraryCardsModel* cards = nullptr;
    };
    Shelf makeShelf();
    void refreshHistoryMenu();

    MediaLibraryModel& m_model;
    QToolButton* m_history = nullptr;
    QMenu* m_historyMenu = nullptr;
    QLabel* m_error = nullptr;
    LibraryBanner* m_banner = nullptr;
    LibraryEmptyState* m_empty = nullptr;
    QVBoxLayout* m_shelfColumn = nullptr;
    QList<Shelf> m_shelves;
};
