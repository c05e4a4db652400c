#include "library/ui/LibraryCardView.h"

#include "library/model/LibraryRoles.h"

LibraryCardView::LibraryCardView(Layout layout, QWidget* parent)
    : QListView(parent) {
    setViewMode(QListView::IconMode);
    setFlow(layout == Layout::shelf ? QListView::LeftToRight : QListView::LeftToRight);
    setWrapping(layout == Layout::grid);
    setUniformItemSizes(true);
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        if (index.data(LibraryRoles::IsFolder).toBool())
            Q_EMIT folderRequested(index);
        else
            Q_EMIT playRequested(index);
    });
}
