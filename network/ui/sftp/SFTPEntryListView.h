#pragma once

#include <QListView>
#include <QStringList>

// The SFTP browser's list: a plain list view that takes local files dropped from the file
// manager (it never drags anything itself) and tells which by `filesDropped`. Main thread.
class SFTPEntryListView : public QListView {
    Q_OBJECT
public:
    explicit SFTPEntryListView(QWidget* parent = nullptr);

Q_SIGNALS:
    // The local files of a drop, in the order given.
    void filesDropped(const QStringList& files);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static QStringList localFiles(const QMimeData* data);
};
