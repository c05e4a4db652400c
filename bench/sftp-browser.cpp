// Drives the SFTP browser for bench/sftp-browser.sh, against a server the script started.
//
//   bench-sftp-browser --program <sftp> --port <n> --user <name> download <remote folder> <name>
//   bench-sftp-browser --program <sftp> --port <n> --user <name> upload <local file> <remote folder>
//   bench-sftp-browser --program <sftp> --port <n> --user <name> list <remote folder> [runs]
//
// download and upload print the seconds from the call to the transfer's end (the download goes
// into XDG_DOWNLOAD_DIR as "Download to Downloads" does). list shows the browser window on the
// folder and prints "<entries> <load to drawn ms> <listing's end to drawn ms> <answer to drawn ms>
// <longest stall ms>": medians from load(), from the exit of the sftp process that listed, and
// from the model's answer to the first paint of the filled list, and the longest the main thread
// went without turning its event loop over all runs (the gap between 2 ms ticks).
#include "network/sftp/SFTPClient.h"
#include "network/ui/sftp/SFTPBrowserModel.h"
#include "network/ui/sftp/SFTPBrowserWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void noPassword(const NetworkServer&, QObject* context, std::function<void(std::optional<QString>)> done) {
    QTimer::singleShot(0, context, [done] { done(std::nullopt); });
}

// Runs the loop until `finished` holds, sleeping between events (a spinning loop would take a core
// from the sftp and ssh processes it measures).
void runUntil(const std::function<bool()>& finished) {
    QTimer wake;
    wake.start(50);
    while (!finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int transfer(NetworkServer server, const QStringList& arguments) {
    const bool download = arguments.value(0) == QLatin1String("download");
    // An upload goes into the folder shown, which starts as the server's path.
    if (!download)
        server.path = arguments.value(2);
    SFTPBrowserModel model(server);
    model.setReveal([](const QString&) {});
    QElapsedTimer timer;
    if (download) {
        bool loaded = false;
        QObject::connect(&model, &SFTPBrowserModel::loaded, [&] { loaded = true; });
        model.load(arguments.value(1));
        runUntil([&] { return loaded; });
        const auto entries = model.entries();
        const auto it = std::find_if(entries.cbegin(), entries.cend(), [&](const SFTPEntry& entry) {
            return entry.name == arguments.value(2);
        });
        if (it == entries.cend()) {
            std::fprintf(stderr, "no %s: %s\n", qPrintable(arguments.value(2)), qPrintable(model.error()));
            return 1;
        }
        timer.start();
        model.downloadToDownloads(*it);
    } else {
        timer.start();
        model.upload({arguments.value(1)});
    }
    runUntil([&] { return !model.transferring(); });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // The listing that follows an upload, so that no process is left running.
    runUntil([&] { return !model.loading(); });
    if (!model.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(model.error()));
        return 1;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}

// Notes the first paint of the list's viewport once it holds rows.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QAbstractItemView* view)
        : m_view(view) {
        view->viewport()->installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_view->model()->rowCount() > 0)
            painted = true;
        return false;
    }

private:
    QAbstractItemView* m_view;
};

int list(const NetworkServer& server, const QString& folder, int runs) {
    NetworkServer start = server;
    start.path = QStringLiteral("/");
    SFTPBrowserWindow* window = SFTPBrowserWindow::show(start);
    SFTPBrowserModel* model = window->model();
    auto* view = window->findChild<QAbstractItemView*>(QStringLiteral("entryList"));
    runUntil([&] { return !model->loading(); });

    QList<double> fromLoad, fromExit, fromAnswer;
    qint64 longest = 0;
    for (int run = 0; run < runs; ++run) {
        model->load(QStringLiteral("/"));
        runUntil([&] { return !model->loading(); });
        PaintWatch watch(view);
        QElapsedTimer timer, exited, answer, gap;
        bool answered = false;
        // The listing's end: the sftp process the model started exits.
        QPointer<QProcess> process;
        const auto connection = QObject::connect(model, &SFTPBrowserModel::loaded, [&] {
            answered = true;
            answer.start();
            watch.painted = false;
        });
        QEventLoop loop;
        // A tick every 2 ms rather than a spinning loop, which would take a core from the sftp
        // and ssh processes the listing waits for.
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
            if (!process && !answered) {
                process = model->findChild<QProcess*>();
                if (process)
                    QObject::connect(process, &QProcess::finished, &loop, [&] { exited.start(); });
            }
            if (answered && watch.painted) {
                fromLoad << double(timer.nsecsElapsed()) / 1e6;
                fromExit << (exited.isValid() ? double(exited.nsecsElapsed()) / 1e6 : -1.0);
                fromAnswer << double(answer.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        });
        timer.start();
        gap.start();
        tick.start();
        model->load(folder);
        loop.exec();
        QObject::disconnect(connection);
    }
    std::sort(fromLoad.begin(), fromLoad.end());
    std::sort(fromExit.begin(), fromExit.end());
    std::sort(fromAnswer.begin(), fromAnswer.end());
    std::printf("%lld %.1f %.1f %.1f %.1f\n", static_cast<long long>(model->entries().size()),
                fromLoad[fromLoad.size() / 2], fromExit[fromExit.size() / 2],
                fromAnswer[fromAnswer.size() / 2], double(longest) / 1e6);
    delete window;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    NetworkServer server;
    server.name = QStringLiteral("Bench");
    server.kind = NetworkServerKind::sftp;
    server.host = QStringLiteral("127.0.0.1");
    while (arguments.size() >= 2 && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--program"))
            SFTPClient::setProgramForTesting(value);
        else if (option == QLatin1String("--port"))
            server.port = value.toInt();
        else if (option == QLatin1String("--user"))
            server.user = value;
    }
    SFTPBrowserModel::setDefaultPasswordSource(noPassword);
    const QString command = arguments.value(0);
    if ((command == QLatin1String("download") || command == QLatin1String("upload")) && arguments.size() == 3)
        return transfer(server, arguments);
    if (command == QLatin1String("list") && arguments.size() >= 2)
        return list(server, arguments.at(1), arguments.size() > 2 ? arguments.at(2).toInt() : 5);
    std::fprintf(stderr, "usage: see bench/sftp-browser.cpp\n");
    return 2;
}
