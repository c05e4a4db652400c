#pragma once

#include "library/model/LibraryCard.h"
#include "library/model/LibraryRoles.h"

#include <QAbstractListModel>
#include <QList>

// One shelf of cards (or any list of cards) as a Qt item model for a view with a painting
// delegate. Setting the same cards again changes nothing; changed subtitles or progress update
// their rows in place. Its roles are LibraryRoles. Main thread only.
class LibraryCardsModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit LibraryCardsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCards(const QList<LibraryCard>& cards);
    const QList<LibraryCard>& cards() const { return m_cards; }
    const LibraryCard* card(int row) const;
    // The rows of cards with that key (a file can be on a shelf once, but keys may repeat).
    QList<int> rowsOf(const QString& key) const;

private:
    QList<LibraryCard> m_cards;
};
