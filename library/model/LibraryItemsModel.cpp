/*
 * Holds a full directory listing and a search text, and exposes the matching subset as a flat Qt
 * list model; every change of listing or search rebuilds the visible list and resets the model.
 * Role data comes from the visible item, with a file's subtitle built from a decimal size text
 * plus a conversion note.
 */
#include "library/model/LibraryItemsModel.h"

#include "library/thumbnails/Thumb.h"
#include "media/entries/PlayerMediaKind.h"

#include <QLocale>

LibraryItemsModel::LibraryItemsModel(QObject* parent)
    : QAbstractListModel(parent) {}

int LibraryItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_visible.size());
}

const LibraryItem* LibraryItemsModel::item(int row) const {
    return row >= 0 && row < m_visible.size() ? &m_visible[row] : nullptr;
}

// Linear scan of the visible list only, so an item filtered out by the search gives -1.
int LibraryItemsModel::rowOf(const QString& path) const {
    for (int row = 0; row < m_visible.size(); ++row)
        if (m_visible[row].path == path)
            return row;
    return -1;
}

QVariant LibraryItemsModel::data(const QModelIndex& index, int role) const {
    const LibraryItem* shown = item(index.row());
    if (!shown || index.parent().isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return shown->name;
    case LibraryRoles::Key:
        // The key is the local file path taken from the url, not the listing-relative path.
        return shown->url.toLocalFile();
    case LibraryRoles::Subtitle:
    case Qt::AccessibleDescriptionRole:
        return shown->isFolder ? QStringLiteral("Folder") : subtitle(*shown);
    case LibraryRoles::ThumbRole:
        // Folders and items without a url show no thumbnail.
        return QVariant::fromValue(shown->isFolder || shown->url.isEmpty() ? Thumb::none()
                                                                           : Thumb::file(shown->url));
    case LibraryRoles::IsFolder:
        return shown->isFolder;
    case LibraryRoles::Kind:
        return shown->kind ? shown->kind->rawValue() : QString();
    case LibraryRoles::Url:
        return shown->url;
    case LibraryRoles::Item:
        return QVariant::fromValue(*shown);
    case LibraryRoles::Path:
        return shown->path;
    case LibraryRoles::Size:
        return shown->size;
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryItemsModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(LibraryRoles::Key, "key");
    names.insert(LibraryRoles::Subtitle, "subtitle");
    names.insert(LibraryRoles::IsFolder, "isFolder");
    names.insert(LibraryRoles::Kind, "kind");
    names.insert(LibraryRoles::Url, "url");
    names.insert(LibraryRoles::Path, "path");
    names.insert(LibraryRoles::Size, "size");
    return names;
}

void LibraryItemsModel::setItems(const QList<LibraryItem>& items) {
    // No equality check: every call resets the view, even with the same listing.
    m_items = items;
    refilter();
}

void LibraryItemsModel::setSearch(const QString& search) {
    // The same search again skips the reset.
    if (search == m_search)
        return;
    m_search = search;
    refilter();
}

void LibraryItemsModel::refilter() {
    beginResetModel();
    if (m_search.isEmpty()) {
        m_visible = m_items;
    } else {
        m_visible.clear();
        // std::as_const keeps the range loop from detaching the implicitly shared list.
        for (const LibraryItem& candidate : std::as_const(m_items))
            if (matches(candidate, m_search))
                m_visible.append(candidate);
    }
    endResetModel();
}

bool LibraryItemsModel::matches(const LibraryItem& item, const QString& search) {
    // Case-insensitive by lower-casing both sides; an empty search matches every item.
    const QString needle = search.toLower();
    return needle.isEmpty() || item.name.toLower().contains(needle);
}

QString LibraryItemsModel::byteCount(qint64 bytes) {
    // Decimal units as file managers show file sizes: whole kilobytes, then one and two decimals.
    if (bytes <= 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    const QLocale english(QLocale::English);
    const double kb = double(bytes) / 1e3, mb = double(bytes) / 1e6, gb = double(bytes) / 1e9;
    // Each threshold sits where rounding would reach 1000 of the unit, so the next unit takes
    // over: 999,499 bytes give "999 KB", while 999,500 bytes give 0.9995 MB, shown as "1.0 MB";
    // 1,500,000 bytes give "1.5 MB".
    if (kb < 999.5)
        return english.toString(kb, 'f', 0) + QStringLiteral(" KB");
    if (mb < 999.95)
        return english.toString(mb, 'f', 1) + QStringLiteral(" MB");
    if (gb < 999.995)
        return english.toString(gb, 'f', 2) + QStringLiteral(" GB");
    // Terabytes keep two decimals, and the English locale adds group separators above 999, as in
    // "1,234.57 TB".
    return english.toString(double(bytes) / 1e12, 'f', 2) + QStringLiteral(" TB");
}

QString LibraryItemsModel::subtitle(const LibraryItem& item) {
    QString text = byteCount(item.size);
    // The note is appended to the size text, never shown on its own.
    if (item.needsConversion)
        text += QStringLiteral(" · converted as it plays");
    return text;
}
