// A screenshot of the server editor for the README (not a measurement): the "Add Server" window
// filled in for a Windows share, saved as the window's own picture.
//
//   bench-network-editor-screenshot PNG
// Runs on the display it is given (scripts/screenshot-network.sh starts Xvfb); the servers and
// settings live in a temporary folder, and nothing connects.
#include "common/MediaApp.h"
#include "common/UserDefaults.h"
#include "network/servers/NetworkServers.h"
#include "network/ui/editor/NetworkServerEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    MediaApp::declare(MediaApp::halcyrinID, QStringLiteral("Halcyrin"));
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PNG\n", argv[0]);
        return 2;
    }
    QTemporaryDir folder;
    UserDefaults defaults(folder.path() + QStringLiteral("/settings.conf"));
    NetworkServers servers(defaults, KeychainStore(QStringLiteral("Screenshot")));
    NetworkServerEditor* editor = NetworkServerEditor::show(std::nullopt, servers);
    const auto type = [editor](const char* field, const QString& text) {
        auto* edit = editor->findChild<QLineEdit*>(QString::fromUtf8(field));
        edit->setFocus();
        QTest::keyClicks(edit, text);
    };
    type("nameField", QStringLiteral("Living Room PC"));
    type("addressField", QStringLiteral("192.168.1.20"));
    type("pathField", QStringLiteral("Media/Movies"));
    type("userField", QStringLiteral("alice"));
    type("passwordField", QStringLiteral("secret"));
    editor->findChild<QWidget*>(QStringLiteral("nameField"))->setFocus();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const bool saved = editor->grab().save(QString::fromLocal8Bit(argv[1]));
    editor->close();
    return saved ? 0 : 1;
}
