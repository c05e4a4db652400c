/*
 * Presents a list of LibraryCard values as a flat Qt list model, with rows in the order given and
 * each role read straight from the card. setCards either refreshes rows in place or resets the
 * model, depending on whether the key sequence changed.
 */
#include "library/model/LibraryCardsModel.h"

#include "library/thumbnails/Thumb.h"

LibraryCardsModel::LibraryCardsModel(QObject* parent)
    : QAbstractListModel(parent) {}

int LibraryCardsModel::rowCount(const QModelIndex& parent) const {
    // Flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_cards.size());
}

const LibraryCard* LibraryCardsModel::card(int row) const {
    return row >= 0 && row < m_cards.size() ? &m_cards[row] : nullptr;
}

QList<int> LibraryCardsModel::rowsOf(const QString& key) const {
    QList<int> rows;
    for (int row = 0; row < m_cards.size(); ++row)
        if (m_cards[row].key == key)
            rows.append(row);
    return rows;
}

QVariant LibraryCardsModel::data(const QModelIndex& index, int role) const {
    const LibraryCard* shown = card(index.row());
    if (!shown || index.parent().isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return shown->name;
    case LibraryRoles::Key:
        return shown->key;
    case LibraryRoles::Subtitle:
    case Qt::AccessibleDescriptionRole:
        return shown->subtitle;
    case LibraryRoles::ThumbRole:
        // Only cards whose origin is a local file get a thumbnail source; other origins show none.
        if (shown->origin.kind() != MediaOrigin::Case::file)
            return QVariant::fromValue(Thumb::none());
        return QVariant::fromValue(Thumb::file(QUrl::fromLocalFile(shown->origin.path())));
    case LibraryRoles::Progress:
        return shown->progress ? QVariant(*shown->progress) : QVariant();
    case LibraryRoles::IsFolder:
        // Cards never stand for folders.
        return false;
    case LibraryRoles::Kind:
        return shown->kind;
    case LibraryRoles::Url:
        return shown->origin.kind() == MediaOrigin::Case::file
                   ? QVariant(QUrl::fromLocalFile(shown->origin.path()))
                   : QVariant();
    case LibraryRoles::Card:
        return QVariant::fromValue(*shown);
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryCardsModel::roleNames() const {
    // Only these four extra roles get names for bindings; the others are reachable by role number
    // only.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(LibraryRoles::Key, "key");
    names.insert(LibraryRoles::Kind, "kind");
    names.insert(LibraryRoles::Subtitle, "subtitle");
    names.insert(LibraryRoles::Progress, "progress");
    return names;
}

void LibraryCardsModel::setCards(const QList<LibraryCard>& cards) {
    if (cards == m_cards)
        return;
    // Compares keys position by position, so a reorder, insertion or removal counts as different
    // and resets the view.
    const bool sameKeys =
        cards.size() == m_cards.size() &&
        std::equal(cards.begin(), cards.end(), m_cards.begin(),
                   [](const LibraryCard& a, const LibraryCard& b) { return a.key == b.key; });
    if (!sameKeys) {
        beginResetModel();
        m_cards = cards;
        endResetModel();
        return;
    }
    // Same cards in the same order: only texts and bars moved; views keep their scroll position.
    m_cards = cards;
    // The list cannot be empty here, because two empty lists are equal and returned above, so
    // index(size - 1) is a real row.
    Q_EMIT dataChanged(index(0), index(int(m_cards.size()) - 1));
}
