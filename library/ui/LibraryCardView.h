#pragma once

#include <QListView>

// Cards and folder tiles of a library place, painted by a delegate.
class LibraryCardView : public QListView {
    Q_OBJECT
public:
    enum class Layout { grid, shelf };
    explicit LibraryCardView(Layout layout, QWidget* parent = nullptr);

Q_SIGNALS:
    void playRequested(const QModelIndex& index);
    void folderRequested(const QModelIndex& index);
    void menuRequested(const QModelIndex& index, const QPoint& globalPos);
};
