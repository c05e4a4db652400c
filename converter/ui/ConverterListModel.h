#pragma once

#include "converter/queue/ConverterModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QTimer>
#include <QUuid>

// The converter's items as one list model for the file list's view: a row per item of
// `ConverterModel`, in list order. Rows are read from the queue model when asked (nothing is
// copied but the ids), and the queue's notices are gathered per event-loop turn: the items a
// folder adds go in as one insertion of rows, and the changes of many items (probes, progress, a
// new format choice) as one dataChanged over the rows they touched. Removals go through at once,
// so a row's buttons never act on a row that has left. Main thread.
class ConverterListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        // ConverterModel::Status::State as an int.
        StateRole,
        FractionRole,
        // The status line's text (ConverterRow::statusText).
        StatusTextRole,
        // The object names of the row's buttons, left to right ("rowOpen", "rowReveal", …).
        ButtonsRole,
        // Done: the output file or folder.
        OutputRole,
        PathRole,
    };

    explicit ConverterListModel(ConverterModel& model, QObject* parent = nullptr);

    ConverterModel& source() const { return m_model; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The queue's item shown at `row`, or null when it has left; valid until the queue changes.
    const ConverterModel::Item* itemAt(int row) const;
    QModelIndex indexOf(const QUuid& id) const;
    // Rows whose status line takes more than one line may (failures): while there are any, rows
    // are not all of one height.
    int tallRows() const { return m_tallRows; }

    // Takes in now what waits for the end of the turn (pending rows and changes).
    void flush();

Q_SIGNALS:
    // A row's height may have changed (a failure came or went).
    void heightsChanged();

private:
    void inserted(int row);
    void removed(int row);
    void changed(int row);
    void changedAll();
    void flushInsertions();
    void flushChanges();
    void schedule();
    int countTall() const;

    ConverterModel& m_model;
    // The ids of the rows the views know, in order; the queue holds these, then `m_pending`.
    QList<QUuid> m_ids;
    QList<QUuid> m_pending;
    // Rows changed since the last flush (first > last: none).
    int m_first = 1;
    int m_last = 0;
    int m_tallRows = 0;
    bool m_tallDue = false;
    QTimer m_flush;
};
