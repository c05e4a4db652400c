#pragma once

#include "network/sftp/SFTPEntry.h"

#include <QAbstractListModel>
#include <QList>

// The rows of the SFTP browser's list: one per entry of the folder shown, in the listing's order.
// Display text is the name; the size text and the folder flag have roles of their own for the
// delegate. Main thread.
class SFTPEntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsFolderRole = Qt::UserRole + 1, SizeTextRole };

    explicit SFTPEntryListModel(QObject* parent = nullptr);

    void setEntries(const QList<SFTPEntry>& entries);
    const QList<SFTPEntry>& entries() const { return m_entries; }
    // The entry of a valid index of this model.
    const SFTPEntry& entry(const QModelIndex& index) const { return m_entries.at(index.row()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<SFTPEntry> m_entries;
};
