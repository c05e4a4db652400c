#pragma once

#include "library/model/LibraryItem.h"
#include "library/model/LibraryRoles.h"

#include <QAbstractListModel>
#include <QList>

// The visible items of a listed place as a Qt item model, so a view of ten thousand files stays
// one view with a painting delegate. It holds the whole listing and the search text and shows
// the items whose lower-cased name contains the lower-cased search. Its roles are LibraryRoles.
// Main thread only.
class LibraryItemsModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit LibraryItemsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The whole listing and the search; both reset the view.
    void setItems(const QList<LibraryItem>& items);
    void setSearch(const QString& search);
    const QList<LibraryItem>& visible() const { return m_visible; }
    const LibraryItem* item(int row) const;
    // The row of the item with that path, or -1.
    int rowOf(const QString& path) const;

    // Whether `item` shows under `search` (pure).
    static bool matches(const LibraryItem& item, const QString& search);
    // A file size as file managers write it: "1 byte", "12 KB", "1.5 MB", "2.25 GB".
    static QString byteCount(qint64 bytes);
    // The size as the file manager writes it, and " · converted as it plays" when it will be.
    static QString subtitle(const LibraryItem& item);

private:
    void refilter();

    QList<LibraryItem> m_items;
    QList<LibraryItem> m_visible;
    QString m_search;
};
