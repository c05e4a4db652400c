/*
 * Tracks the editor window in one static guarded pointer. show() first closes the window the
 * pointer holds, then creates a new one, records it and brings it to the front. closeEvent()
 * clears the pointer only if it still names the closing window. Each window builds a ServerDraft,
 * gives it to a ServerEditorView and closes when that view emits closeRequested.
 */
#include "network/ui/editor/NetworkServerEditor.h"

#include "network/servers/NetworkServers.h"
#include "network/servers/ServerDraft.h"
#include "network/ui/editor/ServerEditorView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// A QPointer, so it reads null once the window has been deleted.
QPointer<NetworkServerEditor>& openSlot() {
    static QPointer<NetworkServerEditor> slot;
    return slot;
}

} // namespace

NetworkServerEditor* NetworkServerEditor::show(const std::optional<NetworkServer>& server) {
    return show(server, NetworkServers::shared());
}

NetworkServerEditor* NetworkServerEditor::show(const std::optional<NetworkServer>& server,
                                               NetworkServers& servers) {
    // The previous window's closeEvent runs here, while the slot still names it, so the slot is
    // cleared before the new window is stored.
    if (NetworkServerEditor* previous = openSlot())
        previous->close();
    auto* editor = new NetworkServerEditor(server, servers);
    openSlot() = editor;
    editor->QWidget::show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

NetworkServerEditor* NetworkServerEditor::open() {
    return openSlot();
}

NetworkServerEditor::NetworkServerEditor(const std::optional<NetworkServer>& server, NetworkServers& servers)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("networkServerEditor"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Built without a parent: the ServerEditorView reparents it to itself and deletes it with
    // itself.
    auto* draft = new ServerDraft(server, servers);
    setWindowTitle(draft->original() ? QStringLiteral("Edit Server") : QStringLiteral("Add Server"));
    setAccessibleName(windowTitle());
    m_view = new ServerEditorView(draft, servers, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &ServerEditorView::closeRequested, this, &QWidget::close);
    setFixedSize(kWidth, kHeight);
    // Centred on the primary screen's available area; with no screen, the window keeps the
    // position Qt gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void NetworkServerEditor::closeEvent(QCloseEvent* event) {
    // A window that closes after another has taken its place leaves the newer one recorded.
    if (openSlot() == this)
        openSlot() = nullptr;
    QWidget::closeEvent(event);
}
