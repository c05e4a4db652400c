#include "app/halcyrin/HalcyrinAppDelegate.h"

#include "app/SingleInstance.h"
#include "app/halcyrin/MediaWindow.h"
#include "common/Log.h"
#include "common/MediaApp.h"
#include "converter/queue/ConversionJournal.h"
#include "converter/queue/ConverterPools.h"
#include "library/marks/MediaMarks.h"
#include "library/model/MediaLibraryModel.h"
#include "library/privacy/PamAuthentication.h"
#include "library/ui/MediaLibraryWindow.h"
#include "library/ui/PasswordDialog.h"
#include "media/defaults/MediaDefaults.h"
#include "media/entries/MediaEntry.h"
#include "media/gst/GstStartup.h"
#include "media/player/MediaPlayer.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/transcode/PlaybackCache.h"
#include "media/ui/MediaPlayerViews.h"
#include "media/ui/PlayerWindow.h"
#include "network/servers/NetworkServers.h"
#include "network/ui/NetworkDoors.h"
#include "network/ui/editor/NetworkServerEditor.h"
#include "network/ui/sftp/SFTPBrowserWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// How long after start the playback cache is trimmed: out of the way of the first files opened.
constexpr int kCacheTrimDelayMs = 20000;

} // namespace

HalcyrinAppDelegate& HalcyrinAppDelegate::shared() {
    static HalcyrinAppDelegate* instance = new HalcyrinAppDelegate(qApp);
    return *instance;
}

HalcyrinAppDelegate::HalcyrinAppDelegate(QObject* parent)
    : QObject(parent) {
    makeActions();
}

HalcyrinAppDelegate::~HalcyrinAppDelegate() {
    if (m_window)
        delete m_window.data();
}

bool HalcyrinAppDelegate::handOverToRunningInstance(const QStringList& arguments,
                                                    const QString& workingFolder) {
    return SingleInstance::handOver(SingleInstance::addressesFromArguments(arguments, workingFolder), 5000,
                                    channel);
}

HalcyrinAppDelegate::EntryEnvironment HalcyrinAppDelegate::entryEnvironment(const QString& programFolder,
                                                                            const QByteArray& dataDirs,
                                                                            const QByteArray& path) {
    EntryEnvironment changed;
    const QString folder = QDir::cleanPath(programFolder);
    const QString share = QDir::cleanPath(folder + QStringLiteral("/../share"));
    if (!QFile::exists(share + QStringLiteral("/applications/") + MediaDefaults::applicationId))
        return changed;
    auto contains = [](const QByteArray& list, const QString& wanted) {
        for (const QByteArray& item : list.split(':')) {
            if (!item.isEmpty() && QDir::cleanPath(QFile::decodeName(item)) == wanted)
                return true;
        }
        return false;
    };
    const QByteArray dirs = dataDirs.isEmpty() ? QByteArrayLiteral("/usr/local/share:/usr/share") : dataDirs;
    if (!contains(dirs, share))
        changed.dataDirs = QFile::encodeName(share) + ':' + dirs;
    if (!contains(path, folder))
        changed.path = path.isEmpty() ? QFile::encodeName(folder) : QFile::encodeName(folder) + ':' + path;
    return changed;
}

void HalcyrinAppDelegate::findOwnDesktopEntry() {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty())
        return;
    const EntryEnvironment changed =
        entryEnvironment(QFileInfo(program).path(), qgetenv("XDG_DATA_DIRS"), qgetenv("PATH"));
    if (!changed.dataDirs.isEmpty())
        qputenv("XDG_DATA_DIRS", changed.dataDirs);
    if (!changed.path.isEmpty())
        qputenv("PATH", changed.path);
}

void HalcyrinAppDelegate::makeActions() {
    auto* open = new QAction(QStringLiteral("Open Media…"), this);
    open->setObjectName(QStringLiteral("openMediaAction"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, [] { MediaPlayer::shared().chooseAndOpen(); });
    auto* library = new QAction(QStringLiteral("Media Library"), this);
    library->setObjectName(QStringLiteral("mediaLibraryAction"));
    library->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(library, &QAction::triggered, this, [] { MediaLibraryWindow::show(std::nullopt); });
    auto* settings = new QAction(QStringLiteral("Settings…"), this);
    settings->setObjectName(QStringLiteral("settingsAction"));
    connect(settings, &QAction::triggered, this, &HalcyrinAppDelegate::showMediaWindow);
    auto* close = new QAction(QStringLiteral("Close Window"), this);
    close->setObjectName(QStringLiteral("closeWindowAction"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, this, [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });
    auto* quit = new QAction(QStringLiteral("Quit"), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &HalcyrinAppDelegate::quit);
    // A null entry is the menu's separator.
    m_actions = {open, library, settings, nullptr, close, quit};
}

void HalcyrinAppDelegate::didFinishLaunching(const QStringList& arguments, const QString& workingFolder) {
    Log::info(Log::Area::app,
              QStringLiteral("Launched ") + MediaApp::name() + QLatin1Char(' ') +
                  (MediaApp::shortVersion().isEmpty() ? QStringLiteral("?") : MediaApp::shortVersion()) +
                  QStringLiteral(" on ") + QSysInfo::prettyProductName());
    MediaPlayerViews::install();
    // Private folders open only for the account's owner: PAM checks the password our dialog asks for.
    MediaMarks::shared().setAuthentication(
        std::make_unique<PamAuthentication>(std::make_unique<PasswordDialog>()));
    connectLibraryToNetwork();
    connectNetworkDoors();
    // GStreamer's first start (a plugin scan after an update takes seconds) before a player
    // needs it, and never on this thread.
    GstStartup::startInBackground();
    // Player windows answer the tool's shortcuts too.
    connect(&MediaPlayer::shared(), &MediaPlayer::opened, this, [this](MediaPlayerController* controller) {
        if (auto* window = dynamic_cast<PlayerWindow*>(controller ? controller->window() : nullptr)) {
            for (QAction* action : m_actions) {
                if (action)
                    window->addAction(action);
            }
        }
    });

    m_instance = new SingleInstance(channel, this);
    if (!m_instance->listen()) {
        // Another user's leftovers or a full runtime folder: this instance still plays what it
        // was given; later launches then open windows of their own instead of handing over.
        Log::warning(Log::Area::app, QStringLiteral("Can't listen for later launches on the \"") + channel +
                                         QStringLiteral("\" channel; each launch opens its own player"));
    }
    connect(m_instance, &SingleInstance::received, this, [this](const QStringList& addresses) {
        QList<QUrl> urls;
        for (const QString& address : addresses)
            urls.append(QUrl(address));
        open(urls);
    });

    QList<QUrl> urls;
    for (const QString& address : SingleInstance::addressesFromArguments(arguments, workingFolder))
        urls.append(QUrl(address));
    QTimer::singleShot(0, this, [this, urls] { open(urls); });
    // Streams converted for playback are full copies of films: the cache is trimmed in the
    // background once the tool has settled.
    QTimer::singleShot(kCacheTrimDelayMs, this, [] { PlaybackCache::trimLater(); });
}

void HalcyrinAppDelegate::connectLibraryToNetwork() {
    // When the library window is first made, not at start-up: it costs nothing until someone
    // opens the library.
    MediaLibraryWindow::whenCreated([this](MediaLibraryWindow& window) {
        connect(&window, &MediaLibraryWindow::connectToServerRequested, this,
                [] { NetworkServerEditor::show(std::nullopt); });
        MediaLibraryModel& library = window.model();
        library.setSharesProvider([] {
            QList<MediaLibraryModel::Share> shares;
            NetworkServers& servers = NetworkServers::shared();
            for (const NetworkServers::Server& server : servers.saved())
                if (const std::optional<QUrl> mount = servers.mountPoint(server))
                    shares.append({server.name, *mount, server.kind.symbol()});
            return shares;
        });
        QPointer<MediaLibraryModel> model(&library);
        const auto changed = [model] {
            if (model)
                model->noteSharesChanged();
        };
        connect(&NetworkServers::shared(), &NetworkServers::savedChanged, this, changed);
        connect(&NetworkServers::shared(), &NetworkServers::stateChanged, this, changed);
        library.noteSharesChanged();
    });
}

void HalcyrinAppDelegate::connectNetworkDoors() {
    NetworkDoors::setOpenLibrary([](const std::optional<QUrl>& folder) { MediaLibraryWindow::show(folder); });
    NetworkDoors::setPlay([](const QUrl& file) { MediaPlayer::shared().open(file); });
    NetworkDoors::setBrowse(&SFTPBrowserWindow::show);
    // Servers marked to connect at start do so once the tool has settled; nothing waits for them.
    QTimer::singleShot(0, this, [] { NetworkServers::shared().reconnectSaved(); });
    // Downloads half-written when the tool last crashed or was killed; their hidden folders are
    // in the conversion journal, which only removes what is still the very thing recorded.
    ConversionJournal::shared();
    (void)QtConcurrent::run(ConverterPools::files(), [] { ConversionJournal::recover(); });
}

void HalcyrinAppDelegate::quit() {
    MediaPlayer::shared().closeAll();
    Log::flush();
    QApplication::quit();
}

void HalcyrinAppDelegate::open(const QList<QUrl>& urls) {
    QList<QUrl> files;
    QList<MediaEntry> entries;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        if (const auto entry = MediaEntry::file(url)) {
            files.append(url);
            entries.append(*entry);
        }
    }
    Q_EMIT opened(files);
    if (entries.isEmpty()) {
        showMediaWindow();
        return;
    }
    if (entries.size() > 1) {
        MediaPlayer::shared().open(entries, 0);
        return;
    }
    // One file: its folder becomes the list, listed off the main thread.
    QPointer<HalcyrinAppDelegate> self(this);
    const QUrl url = files.first();
    const MediaEntry entry = entries.first();
    QThreadPool::globalInstance()->start([self, url, entry] {
        const MediaPlayer::Playlist list = MediaPlayer::playlist(url);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, entry, list] {
                if (self)
                    self->openListed(entry, list);
            },
            Qt::QueuedConnection);
    });
}

void HalcyrinAppDelegate::openListed(const MediaEntry& given, const MediaPlayer::Playlist& list) {
    if (list.entries.isEmpty()) {
        // The file went away or changed while its folder was listed: open it alone, so that the
        // player says what became of it rather than nothing showing at all.
        Log::info(Log::Area::app,
                  QStringLiteral("The folder listing came back empty; opening the file alone"));
        MediaPlayer::shared().open({given}, 0);
        return;
    }
    MediaPlayer::shared().open(list.entries, list.index);
}

MediaWindow* HalcyrinAppDelegate::mediaWindow() const {
    return m_window;
}

void HalcyrinAppDelegate::showMediaWindow() {
    if (!m_window)
        m_window = new MediaWindow(m_actions);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
