/*
 * Holds its own copy of the folder's entries as a flat list. setEntries swaps all rows in one
 * reset, and data() maps each row to its name, folder flag or formatted size.
 */
#include "network/ui/sftp/SFTPEntryListModel.h"

#include "network/ui/sftp/SFTPBrowserText.h"

SFTPEntryListModel::SFTPEntryListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void SFTPEntryListModel::setEntries(const QList<SFTPEntry>& entries) {
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

int SFTPEntryListModel::rowCount(const QModelIndex& parent) const {
    // In a flat list, a valid parent has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SFTPEntryListModel::data(const QModelIndex& index, int role) const {
    // Out-of-range rows give an empty QVariant rather than reading past the list.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const SFTPEntry& entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.name;
    case IsFolderRole:
        return entry.isFolder;
    case SizeTextRole:
        // Folders return no size text, which tells the delegate to draw no caption.
        return entry.isFolder ? QString() : SFTPBrowserText::size(entry.size);
    default:
        return {};
    }
}
