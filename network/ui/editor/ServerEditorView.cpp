/*
 * Ties the form to a ServerDraft in both directions. Each control's change handler writes into the
 * draft. The draft's changed signal runs sync(), which rewrites every control from the draft with
 * m_syncing set, so those writes are not fed back. Save and Connect hand the draft to the store.
 * The draft's connected signal leads to opened(), which closes the window and passes the server to
 * the browser or the library through NetworkDoors. The suggestions menu reads the store's
 * discovered hosts each time it opens.
 */
#include "network/ui/editor/ServerEditorView.h"

#include "common/MediaApp.h"
#include "common/ui/Symbols.h"
#include "network/servers/NetworkServers.h"
#include "network/servers/ServerDraft.h"
#include "network/ui/NetworkDoors.h"
#include "network/ui/editor/BusySpinner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A paste, as opposed to typing: the text grew by more than this at once.
constexpr int kPasteGrowth = 3;

QLineEdit* field(const QString& objectName, const QString& accessibleName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    edit->setClearButtonEnabled(false);
    return edit;
}

// Auto-default is off, so a focused Cancel or Save does not take Return; Return goes to Connect
// and keyPressEvent.
QPushButton* button(const QString& text, const QString& objectName, QWidget* parent) {
    auto* push = new QPushButton(text, parent);
    push->setObjectName(objectName);
    push->setAccessibleName(text);
    push->setAutoDefault(false);
    return push;
}

// Rewrites a field only when it differs, so the cursor stays where the user left it.
void setText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

ServerEditorView::ServerEditorView(ServerDraft* draft, NetworkServers& servers, QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
    , m_servers(servers) {
    setObjectName(QStringLiteral("serverEditorView"));
    // From here on the draft is deleted with the view.
    m_draft->setParent(this);
    build();
    connect(m_draft, &ServerDraft::changed, this, &ServerEditorView::sync);
    connect(m_draft, &ServerDraft::connected, this, &ServerEditorView::opened);
    // Run once after build(), so the controls start from the draft, whether it is empty or
    // pre-filled.
    sync();
    // Discovery supplies the hosts that fillSuggestions() lists later.
    m_servers.startBrowsing();
}

void ServerEditorView::build() {
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    // Each label takes the control's object name plus "Label" unless a name is given, and is set
    // as the control's buddy.
    const auto addRow = [&](const QString& text, QWidget* control, const QString& labelName = {}) {
        auto* label = new QLabel(text, this);
        label->setObjectName(labelName.isEmpty() ? control->objectName() + QStringLiteral("Label")
                                                 : labelName);
        label->setBuddy(control);
        form->addRow(label, control);
        return label;
    };

    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("typeBox"));
    m_type->setAccessibleName(QStringLiteral("Type"));
    // The combo entries follow the order of allCases(), so an index maps straight back to a kind,
    // both in the handler below and in sync().
    for (const NetworkServerKind kind : NetworkServerKind::allCases())
        m_type->addItem(kind.title(), kind.id());
    addRow(QStringLiteral("Type"), m_type);
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) {
        // index >= 0 skips the -1 an empty selection reports; m_syncing skips the setCurrentIndex
        // that sync() itself makes.
        if (!m_syncing && index >= 0)
            m_draft->setKind(NetworkServerKind::allCases().at(index));
    });

    m_name = field(QStringLiteral("nameField"), QStringLiteral("Name"), this);
    m_name->setPlaceholderText(QStringLiteral("Shown in ") + MediaApp::name() +
                               QStringLiteral(", e.g. Living Room PC"));
    addRow(QStringLiteral("Name"), m_name);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_syncing)
            m_draft->setName(text);
    });

    QWidget* addressRow = buildAddressRow();
    // The label's buddy is reset to the address field itself, not the row widget that holds the
    // field and the suggestions button.
    addRow(QStringLiteral("Address"), addressRow, QStringLiteral("addressFieldLabel"))->setBuddy(m_address);

    m_port = field(QStringLiteral("portField"), QStringLiteral("Port"), this);
    m_port->setMaximumWidth(160);
    addRow(QStringLiteral("Port"), m_port);
    connect(m_port, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_syncing)
            m_draft->setPort(text);
    });

    m_path = field(QStringLiteral("pathField"), QString(), this);
    // The label starts empty; sync() names it Share or Path according to the kind.
    m_pathLabel = addRow(QString(), m_path, QStringLiteral("pathLabel"));
    connect(m_path, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_syncing)
            m_draft->setPath(text);
    });

    m_user = field(QStringLiteral("userField"), QStringLiteral("User name"), this);
    addRow(QStringLiteral("User name"), m_user);
    connect(m_user, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_syncing)
            m_draft->setUser(text);
    });

    m_password = field(QStringLiteral("passwordField"), QStringLiteral("Password"), this);
    m_password->setEchoMode(QLineEdit::Password);
    addRow(QStringLiteral("Password"), m_password);
    connect(m_password, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_syncing)
            return;
        m_draft->setPassword(text);
        // Only user edits mark the password as changed; the text that sync() writes in returns
        // above before reaching this line.
        m_draft->setPasswordChanged(true);
    });

    const QString reconnectText =
        QStringLiteral("Connect when ") + MediaApp::name() + QStringLiteral(" starts");
    m_reconnect = new QCheckBox(reconnectText, this);
    m_reconnect->setObjectName(QStringLiteral("reconnectToggle"));
    m_reconnect->setAccessibleName(reconnectText);
    form->addRow(QString(), m_reconnect);
    connect(m_reconnect, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_syncing)
            m_draft->setReconnect(on);
    });

    form->addRow(QString(), buildMessageRow());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->addLayout(form);
    // The stretch keeps the button row at the bottom of the fixed-size window.
    layout->addStretch(1);
    layout->addWidget(buildButtonRow());

    // Top to bottom, then the buttons left to right.
    const QList<QWidget*> order{m_type, m_name,     m_address,   m_suggestions, m_port, m_path,
                                m_user, m_password, m_reconnect, m_cancel,      m_save, m_connect};
    // Chains each control to the next, so Tab follows the list: m_type to m_name, and so on to
    // m_save then m_connect.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

QWidget* ServerEditorView::buildAddressRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_address = field(QStringLiteral("addressField"), QStringLiteral("Address"), row);
    m_address->setPlaceholderText(NetworkServerKind::addressHint());
    layout->addWidget(m_address, 1);
    connect(m_address, &QLineEdit::textChanged, this, &ServerEditorView::addressChanged);
    // Return in the address field applies the address the same way a paste does.
    connect(m_address, &QLineEdit::returnPressed, this, [this] { m_draft->applyPastedAddress(); });

    const QString help = QStringLiteral("Computers on your network");
    m_suggestions = new QToolButton(row);
    m_suggestions->setObjectName(QStringLiteral("suggestionsButton"));
    m_suggestions->setAccessibleName(help);
    m_suggestions->setToolTip(help);
    m_suggestions->setIcon(
        Symbols::icon(QStringLiteral("list.bullet"), 16, palette().color(QPalette::ButtonText)));
    m_suggestions->setPopupMode(QToolButton::InstantPopup);
    m_suggestions->setFocusPolicy(Qt::StrongFocus);
    m_suggestionsMenu = new QMenu(m_suggestions);
    m_suggestionsMenu->setObjectName(QStringLiteral("suggestionsMenu"));
    m_suggestionsMenu->setAccessibleName(help);
    m_suggestions->setMenu(m_suggestionsMenu);
    // Filled each time it opens: discovery keeps finding computers while the editor is open.
    connect(m_suggestionsMenu, &QMenu::aboutToShow, this, &ServerEditorView::fillSuggestions);
    layout->addWidget(m_suggestions);
    return row;
}

QWidget* ServerEditorView::buildMessageRow() {
    m_messageRow = new QWidget(this);
    m_messageRow->setObjectName(QStringLiteral("messageRow"));
    auto* layout = new QHBoxLayout(m_messageRow);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);
    m_messageIcon = new QLabel(m_messageRow);
    m_messageIcon->setObjectName(QStringLiteral("messageIcon"));
    m_messageIcon->setAlignment(Qt::AlignTop);
    m_message = new QLabel(m_messageRow);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setWordWrap(true);
    // The message text can be selected with the mouse, so a failure can be copied.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_messageIcon, 0, Qt::AlignTop);
    layout->addWidget(m_message, 1);
    return m_messageRow;
}

QWidget* ServerEditorView::buildButtonRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created visible; sync() shows it only while the draft is testing, and BusySpinner turns only
    // while shown.
    m_spinner = new BusySpinner(16, row);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setAccessibleName(QStringLiteral("Connecting"));
    layout->addWidget(m_spinner);
    layout->addStretch(1);
    m_cancel = button(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), row);
    m_save = button(QStringLiteral("Save"), QStringLiteral("saveButton"), row);
    m_connect = button(QStringLiteral("Connect"), QStringLiteral("connectButton"), row);
    m_connect->setDefault(true);
    layout->addWidget(m_cancel);
    layout->addWidget(m_save);
    layout->addWidget(m_connect);
    // Cancel only asks for the close; nothing is written to the store.
    connect(m_cancel, &QPushButton::clicked, this, &ServerEditorView::closeRequested);
    connect(m_save, &QPushButton::clicked, this, &ServerEditorView::save);
    connect(m_connect, &QPushButton::clicked, this, &ServerEditorView::saveAndConnect);
    return row;
}

void ServerEditorView::sync() {
    m_syncing = true;
    const NetworkServerKind kind = m_draft->kind();
    // indexOf gives -1 for a kind that is not in allCases(), which clears the combo; the handler
    // ignores that index and m_syncing anyway.
    m_type->setCurrentIndex(int(NetworkServerKind::allCases().indexOf(kind)));
    setText(m_name, m_draft->name());
    setText(m_address, m_draft->address());
    // Follows the draft as well, so when the draft rewrites the address, the next keystroke is not
    // measured against stale text and taken for a paste.
    m_lastAddress = m_address->text();
    setText(m_port, m_draft->port());
    m_port->setPlaceholderText(QString::number(kind.defaultPort()) + QStringLiteral(" (default)"));
    // SMB and AFP take a share and every other kind a path; the label and its accessible name
    // follow.
    const bool share = kind == NetworkServerKind::smb || kind == NetworkServerKind::afp;
    const QString pathWord = share ? QStringLiteral("Share") : QStringLiteral("Path");
    m_pathLabel->setText(pathWord);
    m_path->setAccessibleName(pathWord);
    m_path->setPlaceholderText(kind.pathHint());
    setText(m_path, m_draft->path());
    m_user->setPlaceholderText(kind.userHint());
    setText(m_user, m_draft->user());
    m_password->setPlaceholderText(kind.passwordHint());
    setText(m_password, m_draft->password());
    m_reconnect->setChecked(m_draft->reconnect());

    const std::optional<QString> message = m_draft->message();
    // With no message the whole row hides, icon included; the old text stays in the labels until
    // the next message replaces it.
    m_messageRow->setVisible(message.has_value());
    if (message) {
        // Success is read from the text: a message that starts with "Connected" gets the green
        // check, and any other message gets the orange warning.
        const bool good = message->startsWith(QLatin1String("Connected"));
        const QString symbol =
            good ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
        const QColor tint = good ? QColor(0x2e, 0x9d, 0x4f) : QColor(0xd9, 0x82, 0x2b);
        m_messageIcon->setPixmap(Symbols::pixmap(symbol, 16, tint, devicePixelRatioF()));
        // The symbol name is also stored as a property, so it can be read without comparing
        // pixmaps.
        m_messageIcon->setProperty("symbol", symbol);
        m_messageIcon->setAccessibleName(good ? QStringLiteral("Connected") : QStringLiteral("Warning"));
        m_message->setText(*message);
        m_message->setAccessibleName(*message);
    }
    m_spinner->setVisible(m_draft->testing());
    // Save and Connect share one validity rule, taken from the draft.
    const bool valid = m_draft->valid();
    m_save->setEnabled(valid);
    m_connect->setEnabled(valid);
    m_syncing = false;
}

void ServerEditorView::addressChanged(const QString& text) {
    if (m_syncing)
        return;
    // Growth of more than three characters at once counts as a paste: going from "" to "nas.local"
    // grows by 9 and is applied, while typing adds one character per change. Deleting, or
    // replacing text with text of similar length, never counts.
    const bool pasted = text.size() - m_lastAddress.size() > kPasteGrowth;
    m_lastAddress = text;
    // The draft receives the raw text before applyPastedAddress() is called.
    m_draft->setAddress(text);
    if (pasted)
        m_draft->applyPastedAddress();
}

void ServerEditorView::fillSuggestions() {
    // Cleared on every opening, so hosts found since the last opening appear and old actions do
    // not pile up.
    m_suggestionsMenu->clear();
    const QList<QPair<QString, QString>> hosts = m_servers.suggestedHosts();
    if (hosts.isEmpty()) {
        // With no hosts, a disabled entry stands in the menu rather than leaving it empty.
        m_suggestionsMenu->addAction(QStringLiteral("No computers found yet"))->setEnabled(false);
        return;
    }
    for (const auto& [name, host] : hosts) {
        QAction* action = m_suggestionsMenu->addAction(name + QStringLiteral(" · ") + host);
        connect(action, &QAction::triggered, this,
                [this, name = name, host = host] { m_draft->useSuggestion(name, host); });
    }
}

void ServerEditorView::save() {
    // Save closes straight after the draft writes to the store; Connect does not.
    m_draft->save(m_servers);
    Q_EMIT closeRequested();
}

void ServerEditorView::saveAndConnect() {
    // No close here: the window stays open until the draft emits connected, which reaches
    // opened().
    m_draft->saveAndConnect(m_servers);
}

void ServerEditorView::opened(const NetworkServer& server, const std::optional<QUrl>& mountPoint) {
    // Closes first, then opens: SFTP servers go to the browser, and other kinds open the library
    // only when a mount point came back; otherwise nothing else opens.
    Q_EMIT closeRequested();
    if (server.kind == NetworkServerKind::sftp)
        NetworkDoors::browse(server);
    else if (mountPoint)
        NetworkDoors::openLibrary(mountPoint);
}

void ServerEditorView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return and Enter are accepted even when Connect is disabled, so they never reach the
        // parent.
        if (m_connect->isEnabled())
            m_connect->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        // Escape goes through the Cancel button, taking the same path as a click.
        m_cancel->click();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
