/*
 * Accepts drops of local files only. At each drag stage it extracts the file paths from the drag's
 * URLs again, refusing when none are local and forcing a copy otherwise. A drop emits the paths
 * for the window to upload into the folder shown.
 */
#include "network/ui/sftp/SFTPEntryListView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

SFTPEntryListView::SFTPEntryListView(QWidget* parent)
    : QListView(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The view is drop-only with no indicator. No row is a drop target; files go to the folder
    // shown.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
}

QStringList SFTPEntryListView::localFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // URLs that are not local files, such as web links, are skipped. A mixed drop keeps only
        // the local files.
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

void SFTPEntryListView::dragEnterEvent(QDragEnterEvent* event) {
    if (localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // A copy action means the source application never treats the drop as a move and removes its
    // files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SFTPEntryListView::dragMoveEvent(QDragMoveEvent* event) {
    // This is checked again on every move, as well as on enter and drop.
    if (localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SFTPEntryListView::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void SFTPEntryListView::dropEvent(QDropEvent* event) {
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Q_EMIT filesDropped(files);
}
