#pragma once

#include <QStyledItemDelegate>

// Paints one row of the SFTP browser's list: the folder symbol in the accent (highlight) colour or the
// document symbol in a muted colour, the name elided in the middle, and a file's size at the
// right in a smaller muted font. Rows have one fixed height, so the view can lay out thousands
// without measuring them. Main thread.
class SFTPEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SFTPEntryDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
