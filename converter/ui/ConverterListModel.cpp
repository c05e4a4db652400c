/*
 * Presents ConverterModel's items as a flat list while holding only their ids, reading each item
 * from the queue on demand. Queue notices are gathered through a single-shot zero-interval timer:
 * appended items wait in m_pending and enter as one insertion, and changes widen the
 * m_first..m_last range and go out as one dataChanged, both delivered by flush. Insertions
 * elsewhere and removals apply at once, after what is pending has gone out, so row numbers match
 * what the views hold. heightsChanged tells the views when failed rows, which may be taller, come,
 * go or change.
 */
#include "converter/ui/ConverterListModel.h"

#include "converter/ui/ConverterRow.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

ConverterListModel::ConverterListModel(ConverterModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model) {
    // Starts with every queue item as a row, so rows and queue positions agree from the beginning.
    m_ids.reserve(m_model.items().size());
    for (const ConverterModel::Item& item : m_model.items())
        m_ids.append(item.id);
    m_tallRows = countTall();

    m_flush.setObjectName(QStringLiteral("listModelFlush"));
    m_flush.setSingleShot(true);
    // A zero-interval single shot fires once the events of the current turn are handled.
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &ConverterListModel::flush);
    connect(&m_model, &ConverterModel::itemInserted, this, &ConverterListModel::inserted);
    connect(&m_model, &ConverterModel::itemRemoved, this, &ConverterListModel::removed);
    connect(&m_model, &ConverterModel::itemChanged, this, &ConverterListModel::changed);
    // A waiting row's size line names the chosen format and its estimate.
    for (auto signal : {&ConverterModel::estimatesChanged, &ConverterModel::qualityChanged,
                        &ConverterModel::maxSizeChanged})
        connect(&m_model, signal, this, &ConverterListModel::changedAll);
    connect(&m_model, &ConverterModel::choiceChanged, this, &ConverterListModel::changedAll);
}

int ConverterListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_ids.size());
}

const ConverterModel::Item* ConverterListModel::itemAt(int row) const {
    if (row < 0 || row >= m_ids.size())
        return nullptr;
    const QUuid& id = m_ids.at(row);
    const QList<ConverterModel::Item>& items = m_model.items();
    // Rows stand where the queue has them, except in the middle of a removal.
    if (row < items.size() && items.at(row).id == id)
        return &items.at(row);
    // Otherwise the item is found by its id, and null when the queue no longer has it.
    const int at = m_model.row(id);
    return at >= 0 ? &items.at(at) : nullptr;
}

QModelIndex ConverterListModel::indexOf(const QUuid& id) const {
    const int at = m_model.row(id);
    // The queue's position is used only when m_ids agrees with it there; otherwise m_ids is
    // searched, and an id still pending gives an invalid index.
    if (at >= 0 && at < m_ids.size() && m_ids.at(at) == id)
        return index(at);
    const qsizetype found = m_ids.indexOf(id);
    return found >= 0 ? index(int(found)) : QModelIndex();
}

QVariant ConverterListModel::data(const QModelIndex& index, int role) const {
    const ConverterModel::Item* item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QFileInfo(item->url).fileName();
    case Qt::ToolTipRole:
        return QFileInfo(item->url).fileName();
    case Qt::AccessibleTextRole:
        // Read aloud as the file name, a comma, then the status line's text.
        return QFileInfo(item->url).fileName() + QStringLiteral(", ") +
               ConverterRow::statusText(m_model, *item);
    case Qt::AccessibleDescriptionRole: {
        // What the row's buttons do, each with the file it acts on.
        QStringList names;
        for (ConverterRow::Button button : ConverterRow::buttons(item->status.state))
            names.append(ConverterRow::accessibleName(button, *item));
        return names.join(QStringLiteral("; "));
    }
    case IdRole:
        return item->id;
    case StateRole:
        return int(item->status.state);
    case FractionRole:
        return item->status.fraction;
    case StatusTextRole:
        return ConverterRow::statusText(m_model, *item);
    case ButtonsRole: {
        QStringList names;
        for (ConverterRow::Button button : ConverterRow::buttons(item->status.state))
            names.append(ConverterRow::objectName(button));
        return names;
    }
    case OutputRole:
        return item->status.output;
    case PathRole:
        return item->url;
    default:
        return {};
    }
}

Qt::ItemFlags ConverterListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> ConverterListModel::roleNames() const {
    // The base names are kept and the custom roles added, so every role can be looked up by name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(StateRole, "state");
    names.insert(FractionRole, "fraction");
    names.insert(StatusTextRole, "statusText");
    names.insert(ButtonsRole, "buttons");
    names.insert(OutputRole, "output");
    names.insert(PathRole, "path");
    return names;
}

void ConverterListModel::flush() {
    // Stopped so an explicit flush is not followed by an empty timed one. Insertions go first
    // because changes are only recorded for rows already in m_ids.
    m_flush.stop();
    flushInsertions();
    flushChanges();
}

void ConverterListModel::inserted(int row) {
    const QList<ConverterModel::Item>& items = m_model.items();
    if (row < 0 || row >= items.size())
        return;
    // The queue appends what a folder brings: those rows go in together at the end of the turn.
    if (row == m_ids.size() + m_pending.size()) {
        m_pending.append(items.at(row).id);
        schedule();
        return;
    }
    flush();
    beginInsertRows({}, row, row);
    m_ids.insert(row, items.at(row).id);
    endInsertRows();
}

void ConverterListModel::removed(int row) {
    if (row < 0)
        return;
    // A row past m_ids is still pending: with 5 known and 3 pending, row 6 drops pending entry 1
    // without the views hearing of it.
    if (row >= m_ids.size()) {
        const qsizetype at = row - m_ids.size();
        if (at < m_pending.size())
            m_pending.removeAt(at);
        return;
    }
    // Changes are told against the rows as they stand before this one leaves.
    flushChanges();
    beginRemoveRows({}, row, row);
    m_ids.removeAt(row);
    endRemoveRows();
    // Counted once at the end of the turn: clearing the finished rows removes them one by one.
    m_tallDue = true;
    schedule();
}

void ConverterListModel::changed(int row) {
    // A row still on its way in is read whole when it goes in.
    if (row < 0 || row >= m_ids.size())
        return;
    // An empty range (first > last) restarts at the row; otherwise it widens. From (1, 0),
    // changed(4) gives 4..4, and a later changed(2) gives 2..4.
    m_first = m_first > m_last ? row : std::min(m_first, row);
    m_last = std::max(m_last, row);
    schedule();
}

void ConverterListModel::changedAll() {
    if (m_ids.isEmpty())
        return;
    m_first = 0;
    m_last = int(m_ids.size()) - 1;
    schedule();
}

void ConverterListModel::schedule() {
    // An active timer is not restarted, so all notices of one turn share a single flush.
    if (!m_flush.isActive())
        m_flush.start();
}

void ConverterListModel::flushInsertions() {
    if (m_pending.isEmpty())
        return;
    const int first = int(m_ids.size());
    // Pending ids become rows first .. first + n - 1: with 5 known and 3 pending, rows 5 to 7.
    beginInsertRows({}, first, first + int(m_pending.size()) - 1);
    m_ids.append(m_pending);
    m_pending.clear();
    endInsertRows();
}

void ConverterListModel::flushChanges() {
    // The flag is cleared either way; the count due after removals is taken here only when no
    // changes wait, because the change path below counts again.
    if (std::exchange(m_tallDue, false) && m_first > m_last) {
        const int tall = countTall();
        if (tall != m_tallRows) {
            m_tallRows = tall;
            Q_EMIT heightsChanged();
        }
    }
    if (m_first > m_last)
        return;
    // Clamped to the current rows, since removals may have shortened the list after the range was
    // recorded.
    const int first = std::max(0, m_first);
    const int last = std::min(m_last, int(m_ids.size()) - 1);
    // Reset to the empty range before the signal, so a change arriving while it is handled starts
    // a new range.
    m_first = 1;
    m_last = 0;
    if (first > last)
        return;
    Q_EMIT dataChanged(index(first), index(last));
    // A failure's message may take more lines than a row usually has.
    const int tall = countTall();
    bool failed = false;
    // Skipped when no row has failed; otherwise finds whether any changed row is failed.
    for (int row = first; row <= last && !failed && tall > 0; ++row) {
        const ConverterModel::Item* item = itemAt(row);
        failed = item && item->status.state == ConverterModel::Status::State::failed;
    }
    // Heights may change when the number of failures changes, or when a failed row changed, since
    // its message may now need another number of lines.
    if (tall != m_tallRows || failed) {
        m_tallRows = tall;
        Q_EMIT heightsChanged();
    }
}

int ConverterListModel::countTall() const {
    const QList<ConverterModel::Item>& items = m_model.items();
    // Counted over the whole queue, pending items included.
    return int(std::count_if(items.begin(), items.end(), [](const ConverterModel::Item& item) {
        return item.status.state == ConverterModel::Status::State::failed;
    }));
}
