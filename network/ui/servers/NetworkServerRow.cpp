/*
 * Builds one row for a saved server and keeps it current. The symbol and name are set once, while
 * refresh() rewrites the subtitle and replaces the action buttons from the store's state whenever
 * the store reports a state change for this server's id. Each action button calls the store or
 * NetworkDoors directly, and the menu is rebuilt before every opening as well as once at
 * construction. The row holds its own copy of the record, so a changed record needs a new row.
 */
#include "network/ui/servers/NetworkServerRow.h"

#include "common/MediaApp.h"
#include "common/ui/Symbols.h"
#include "network/servers/NetworkServers.h"
#include "network/servers/ServerRowText.h"
#include "network/ui/NetworkDoors.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kSymbolSize = 22;

} // namespace

NetworkServerRow::NetworkServerRow(const NetworkServer& server, NetworkServers& store, QWidget* parent)
    : QWidget(parent)
    , m_server(server)
    , m_store(store) {
    setObjectName(QStringLiteral("serverRow"));
    setAccessibleName(server.name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("serverSymbol"));
    // A fixed width, the symbol size plus 6, gives every row the same symbol column.
    symbol->setFixedWidth(kSymbolSize + 6);
    symbol->setPixmap(Symbols::pixmap(server.kind.symbol(), kSymbolSize,
                                      palette().color(QPalette::WindowText), devicePixelRatioF()));
    row->addWidget(symbol);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(server.name, this);
    name->setObjectName(QStringLiteral("serverName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("serverSubtitle"));
    // The placeholder role draws the subtitle in the palette's muted colour.
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    m_subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    m_actions = new QHBoxLayout;
    m_actions->setSpacing(6);
    row->addLayout(m_actions);

    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("serverMenuButton"));
    m_more->setAccessibleName(QStringLiteral("More"));
    m_more->setToolTip(QStringLiteral("More"));
    m_more->setIcon(
        Symbols::icon(QStringLiteral("ellipsis.circle"), 18, palette().color(QPalette::WindowText)));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    // The symbol already says "more": no drop-down arrow drawn over it.
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_more->setMenu(new QMenu(m_more));
    m_more->menu()->setObjectName(QStringLiteral("serverMenu"));
    connect(m_more->menu(), &QMenu::aboutToShow, this, &NetworkServerRow::rebuildMenu);
    row->addWidget(m_more);

    connect(&m_store, &NetworkServers::stateChanged, this, [this](const QString& id) {
        // Every row hears every state change and keeps only those for its own id.
        if (id == m_server.id)
            refresh();
    });
    // Built once now, so menu() already has its actions before the first opening.
    rebuildMenu();
    refresh();
}

QString NetworkServerRow::subtitle() const {
    return m_subtitle->text();
}

QMenu* NetworkServerRow::menu() const {
    return m_more->menu();
}

QToolButton* NetworkServerRow::actionButton(const QString& text, const QString& objectName) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_actions->addWidget(button);
    return button;
}

void NetworkServerRow::refresh() {
    const NetworkServerState state = m_store.state(m_server);
    m_subtitle->setText(ServerRowText::subtitle(m_server, state, QDir::homePath()));
    // Later, not now: the state may have changed inside one of these buttons' clicks.
    while (QLayoutItem* item = m_actions->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // hide() comes first: a shown widget left without a parent would turn into a top-level
            // window until it is deleted.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item; the item is freed now and its widget later.
        delete item;
    }
    using Action = ServerRowText::Action;
    // Controls appear in the order ServerRowText::actions() gives for this state, and the list may
    // be empty.
    for (const Action action : ServerRowText::actions(m_server, state)) {
        switch (action) {
        case Action::spinner: {
            auto* spinner = new QProgressBar(this);
            spinner->setObjectName(QStringLiteral("serverSpinner"));
            spinner->setAccessibleName(QStringLiteral("Connecting"));
            // A range of 0 to 0 puts QProgressBar into its busy mode, which moves without a value.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(48, 6);
            m_actions->addWidget(spinner);
            break;
        }
        case Action::connect:
            connect(actionButton(QStringLiteral("Connect"), QStringLiteral("serverConnectButton")),
                    &QToolButton::clicked, this, [this] { m_store.connect(m_server); });
            break;
        case Action::browse:
            connect(actionButton(QStringLiteral("Browse"), QStringLiteral("serverBrowseButton")),
                    &QToolButton::clicked, this, [this] { NetworkDoors::browse(m_server); });
            break;
        case Action::open:
            connect(actionButton(QStringLiteral("Open"), QStringLiteral("serverOpenButton")),
                    &QToolButton::clicked, this, [this] {
                        // Open does nothing when the store reports no mount point; otherwise the
                        // folder goes to the desktop's handler.
                        if (const std::optional<QUrl> folder = m_store.mountPoint(m_server))
                            QDesktopServices::openUrl(*folder);
                    });
            break;
        case Action::library:
            connect(actionButton(QStringLiteral("Library"), QStringLiteral("serverLibraryButton")),
                    &QToolButton::clicked, this,
                    [this] { NetworkDoors::openLibrary(m_store.mountPoint(m_server)); });
            break;
        case Action::disconnect:
            connect(actionButton(QStringLiteral("Disconnect"), QStringLiteral("serverDisconnectButton")),
                    &QToolButton::clicked, this, [this] { m_store.disconnect(m_server); });
            break;
        }
    }
}

void NetworkServerRow::rebuildMenu() {
    QMenu* menu = m_more->menu();
    // Cleared first: aboutToShow runs this on every opening, and the constructor runs it too.
    menu->clear();
    QAction* edit = menu->addAction(QStringLiteral("Edit…"));
    edit->setObjectName(QStringLiteral("editServerAction"));
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT editRequested(m_server); });
    QAction* reconnect =
        menu->addAction(QStringLiteral("Connect When ") + MediaApp::name() + QStringLiteral(" Starts"));
    reconnect->setObjectName(QStringLiteral("reconnectAction"));
    reconnect->setCheckable(true);
    // The check mark comes from m_server, the record the row was built with; toggling writes to
    // the store, not to m_server.
    reconnect->setChecked(m_server.reconnect);
    connect(reconnect, &QAction::toggled, this, [this](bool on) { m_store.setReconnect(m_server, on); });
    // Copy Address appears only when the store can form a URL for the record, and the copied text
    // is fixed when the menu is built.
    if (const std::optional<QUrl> address = NetworkServers::url(m_server)) {
        QAction* copy = menu->addAction(QStringLiteral("Copy Address"));
        copy->setObjectName(QStringLiteral("copyAddressAction"));
        const QString text = address->toString();
        connect(copy, &QAction::triggered, this, [text] { QGuiApplication::clipboard()->setText(text); });
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("removeServerAction"));
    // Queued: removing rebuilds the section, and with it this row and its menu.
    connect(
        remove, &QAction::triggered, this, [this] { m_store.remove(m_server); }, Qt::QueuedConnection);
}
