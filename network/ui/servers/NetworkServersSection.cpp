/*
 * Lays out the Network Servers section. A header comes first, then the saved servers as
 * NetworkServerRow widgets, then the discovered servers the store lists as unsaved, each shown as
 * a plain line with an Add… button, and last the library and Add Server buttons and a footer. Both
 * lists are thrown away and rebuilt from the store: a saved-list change rebuilds both, and a
 * found-list change rebuilds the found list only. Every edit request, from a row, a found line or
 * Add Server, leaves through editRequested for the host to handle.
 */
#include "network/ui/servers/NetworkServersSection.h"

#include "common/ui/Symbols.h"
#include "network/servers/NetworkServers.h"
#include "network/servers/ServerRowText.h"
#include "network/ui/NetworkDoors.h"
#include "network/ui/servers/NetworkServerRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* symbolLabel(const QString& symbol, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    // A fixed width, the symbol size plus 6, keeps the text beside it aligned.
    label->setFixedWidth(size + 6);
    label->setPixmap(Symbols::pixmap(symbol, size, parent->palette().color(QPalette::WindowText),
                                     parent->devicePixelRatioF()));
    return label;
}

// Later, not now: the change that rebuilds the list may come from a button or menu of a row.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // hide() comes before unparenting, so the widget does not briefly appear as its own
            // window.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

NetworkServersSection::NetworkServersSection(NetworkServers& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {
    setObjectName(QStringLiteral("networkServersSection"));
    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(symbolLabel(QStringLiteral("network"), 18, this), 0, Qt::AlignTop);
    auto* title = new QLabel(QStringLiteral("Network Servers"), this);
    title->setObjectName(QStringLiteral("networkServersHeader"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    rows->addLayout(header);

    m_empty = new QLabel(QStringLiteral("No servers yet."), this);
    m_empty->setObjectName(QStringLiteral("noServersLabel"));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    rows->addWidget(m_empty);
    m_saved = new QVBoxLayout;
    m_saved->setSpacing(2);
    rows->addLayout(m_saved);
    m_found = new QVBoxLayout;
    m_found->setSpacing(2);
    rows->addLayout(m_found);

    auto* buttons = new QHBoxLayout;
    auto* library = new QPushButton(QStringLiteral("Media Library"), this);
    library->setObjectName(QStringLiteral("networkLibraryButton"));
    // With no folder given, openLibrary shows the library where it was.
    connect(library, &QPushButton::clicked, this, [] { NetworkDoors::openLibrary(); });
    buttons->addWidget(library);
    auto* add = new QPushButton(QStringLiteral("Add Server…"), this);
    add->setObjectName(QStringLiteral("addServerButton"));
    // nullopt asks for an empty Add Server editor.
    connect(add, &QPushButton::clicked, this, [this] { Q_EMIT editRequested(std::nullopt); });
    buttons->addWidget(add);
    buttons->addStretch(1);
    rows->addLayout(buttons);

    auto* footer =
        new QLabel(QStringLiteral("Windows PCs and NAS drives (SMB), Macs (SMB, AFP), Linux (NFS, SFTP), "
                                  "WebDAV and FTP. Connected shares appear in the file manager and in the "
                                  "Media Library. Passwords are kept in your keyring."),
                   this);
    footer->setObjectName(QStringLiteral("networkServersFooter"));
    footer->setWordWrap(true);
    footer->setForegroundRole(QPalette::PlaceholderText);
    rows->addWidget(footer);

    // A change to the saved list also rebuilds the found list.
    connect(&m_store, &NetworkServers::savedChanged, this, [this] {
        rebuildSaved();
        rebuildFound();
    });
    connect(&m_store, &NetworkServers::foundChanged, this, &NetworkServersSection::rebuildFound);
    // The first build, so the lists are filled before any signal arrives.
    rebuildSaved();
    rebuildFound();
}

QList<NetworkServerRow*> NetworkServersSection::rows() const {
    QList<NetworkServerRow*> list;
    // Only NetworkServerRow widgets are collected; qobject_cast yields null for anything else in
    // m_saved. Rows waiting for deletion have already left the layout.
    for (int i = 0; i < m_saved->count(); ++i)
        if (auto* row = qobject_cast<NetworkServerRow*>(m_saved->itemAt(i)->widget()))
            list.append(row);
    return list;
}

void NetworkServersSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Discovery is started on every show, not only the first.
    m_store.startBrowsing();
}

void NetworkServersSection::rebuildSaved() {
    clear(m_saved);
    // One row per saved server, in the order the store returns them.
    for (const NetworkServer& server : m_store.saved()) {
        auto* row = new NetworkServerRow(server, m_store, this);
        connect(row, &NetworkServerRow::editRequested, this,
                [this](const NetworkServer& record) { Q_EMIT editRequested(record); });
        m_saved->addWidget(row);
    }
    // The empty label depends on saved servers only; found servers do not hide it.
    m_empty->setVisible(m_store.saved().isEmpty());
}

void NetworkServersSection::rebuildFound() {
    clear(m_found);
    for (const FoundServer& found : m_store.unsavedFound()) {
        auto* line = new QWidget(this);
        line->setObjectName(QStringLiteral("foundServer"));
        line->setAccessibleName(found.name);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(symbolLabel(found.kind.symbol(), 22, line));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new QLabel(found.name, line);
        name->setObjectName(QStringLiteral("foundServerName"));
        texts->addWidget(name);
        auto* caption = new QLabel(ServerRowText::foundCaption(found), line);
        caption->setObjectName(QStringLiteral("foundServerCaption"));
        caption->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(caption);
        row->addLayout(texts, 1);
        auto* add = new QToolButton(line);
        add->setText(QStringLiteral("Add…"));
        add->setObjectName(QStringLiteral("addFoundServerButton"));
        add->setAccessibleName(QStringLiteral("Add ") + found.name);
        // The record is made once here and copied into the lambda, so Add… keeps opening the
        // editor on this server even after the store's found list changes.
        const NetworkServer record = ServerRowText::recordFor(found);
        connect(add, &QToolButton::clicked, this, [this, record] { Q_EMIT editRequested(record); });
        row->addWidget(add);
        m_found->addWidget(line);
    }
}
