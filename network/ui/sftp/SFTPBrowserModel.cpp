/*
 * Drives the SFTP browser: it lists a remote folder, downloads a file to a per-server cache to
 * open it or to Downloads, uploads dropped files one after another, and lets transfers be
 * cancelled. Every remote call first asks the PasswordSource, which may answer later, and only
 * then builds an SFTPClient. Transfers live in m_transfers keyed by id. Only the newest one,
 * m_currentTransfer, drives the status, progress and the 50 ms poll. Listings carry a generation
 * number, so only the newest request's answer is applied.
 */
#include "network/ui/sftp/SFTPBrowserModel.h"

#include "converter/ConverterEngine.h"
#include "media/entries/MediaFile.h"
#include "media/player/files/PlayerFiles.h"
#include "network/keyring/KeychainStore.h"
#include "network/servers/NetworkServers.h"
#include "network/sftp/ProcessFilePosition.h"
#include "network/ui/NetworkDoors.h"
#include "network/ui/sftp/DownloadsFolder.h"
#include "network/ui/sftp/SFTPBrowserText.h"
#include "network/ui/sftp/SFTPPaths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Often enough for a bar that visibly moves; a stat of a local file is cheap.
constexpr int kProgressInterval = 50;

// The default source lives in a function-local static. Each model copies it when constructed, so
// setting a new default affects only models made afterwards.
SFTPBrowserModel::PasswordSource& defaultSource() {
    static SFTPBrowserModel::PasswordSource source;
    return source;
}

void keyringPassword(const NetworkServer& server, QObject* context,
                     std::function<void(std::optional<QString>)> done) {
    KeychainStore(QString::fromLatin1(NetworkServers::keychainService))
        .get(server.id, context, std::move(done));
}

} // namespace

// One upload batch, shared through a shared_ptr by the chain of callbacks that sends its files in
// turn. index is the next file to send, transfer is its id in m_transfers, and doneBytes sums the
// sizes of the files already handled, failed ones included.
struct SFTPBrowserModel::UploadBatch {
    QStringList files;
    QString folder;
    // The files the folder showed when the batch started.
    QSet<QString> listed;
    int index = 0;
    int transfer = 0;
    qint64 doneBytes = 0;
    qint64 totalBytes = 0;
};

SFTPBrowserModel::SFTPBrowserModel(NetworkServer server, QObject* parent)
    : QObject(parent)
    , m_server(std::move(server))
    , m_path(m_server.path.isEmpty() ? QStringLiteral(".") : m_server.path)
    , m_passwordSource(defaultSource() ? defaultSource() : PasswordSource(keyringPassword))
    , m_openExternally([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , m_reveal([](const QString& file) { PlayerFiles::reveal(file); }) {
    m_progressTimer.setInterval(kProgressInterval);
    connect(&m_progressTimer, &QTimer::timeout, this, &SFTPBrowserModel::pollProgress);
}

// Each transfer still open is cancelled, its partial file deleted and its hidden folder removed,
// so nothing half-written is left behind when the model goes.
SFTPBrowserModel::~SFTPBrowserModel() {
    for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
        if (it->operation)
            it->operation->cancel();
        if (!it->partial.isEmpty())
            QFile::remove(it->partial);
        DownloadsFolder::removeScratch(it->scratch);
    }
}

void SFTPBrowserModel::setDefaultPasswordSource(PasswordSource source) {
    defaultSource() = std::move(source);
}

QString SFTPBrowserModel::cacheFolder(const QString& serverID) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Halcyrin/SFTP/") + serverID;
}

std::optional<QString> SFTPBrowserModel::parent() const {
    return SFTPPaths::parent(m_path);
}

// Every remote operation goes through here. start runs only when the password source answers,
// possibly much later, and the password may be none.
void SFTPBrowserModel::withPassword(std::function<void(const SFTPClient&)> start) {
    m_passwordSource(m_server, this, [this, start = std::move(start)](std::optional<QString> password) {
        start(SFTPClient(m_server, std::move(password)));
    });
}

void SFTPBrowserModel::load(const QString& path) {
    list(path, true);
}

void SFTPBrowserModel::list(const QString& path, bool clearError) {
    // Each listing bumps the generation. An answer from an older request is dropped both after the
    // password and after the listing: load A then B, and A's answer carries 1 while the counter is
    // 2, so it is ignored and loading stays on until B's answer arrives.
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    if (clearError)
        setError(QString());
    withPassword([this, path, generation](const SFTPClient& client) {
        if (generation != m_loadGeneration)
            return;
        client.list(path, this, [this, path, generation](const SFTPResult<QList<SFTPEntry>>& result) {
            if (generation != m_loadGeneration)
                return;
            setLoading(false);
            if (!result.ok()) {
                setError(result.error().description());
                Q_EMIT loaded(false);
                return;
            }
            // The path changes only on success, so a folder that fails to open leaves the old path
            // and entries on screen.
            if (m_path != path) {
                m_path = path;
                Q_EMIT pathChanged();
            }
            m_entries = result.value();
            Q_EMIT entriesChanged();
            Q_EMIT loaded(true);
        });
    });
}

void SFTPBrowserModel::open(const SFTPEntry& entry) {
    if (entry.isFolder) {
        load(entry.path);
        return;
    }
    const QString folder = cacheFolder(m_server.id);
    // When SFTPPaths::inside gives no path for the name, nothing is downloaded.
    const std::optional<QString> destination = SFTPPaths::inside(folder, entry.name);
    if (!destination) {
        setError(SFTPBrowserText::cannotSave(entry.name));
        return;
    }
    // No scratch folder is given, so on success endTransfer keeps the file where it was written in
    // the cache.
    download(entry, *destination, QString(), [this](const QString& file) {
        // Sniffing the content type reads the file: off the main thread. The watcher is ours, so
        // it goes with the window and then nothing is opened.
        auto* watcher = new QFutureWatcher<bool>(this);
        // When the model is destroyed it deletes the watcher with it, and this handler then never
        // runs.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, file] {
            const bool playable = watcher->result();
            watcher->deleteLater();
            const QUrl url = QUrl::fromLocalFile(file);
            if (playable)
                NetworkDoors::play(url);
            else if (m_openExternally)
                m_openExternally(url);
        });
        watcher->setFuture(
            QtConcurrent::run([file] { return MediaFile::kind(QUrl::fromLocalFile(file)).has_value(); }));
    });
}

void SFTPBrowserModel::downloadToDownloads(const SFTPEntry& entry) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const std::optional<QString> wanted = SFTPPaths::inside(folder, entry.name);
    if (entry.isFolder || !wanted) {
        setError(SFTPBrowserText::cannotSave(entry.name));
        return;
    }
    // mkdtemp needs the Downloads folder to exist already.
    QDir().mkpath(folder);
    const std::optional<QString> scratch = DownloadsFolder::makeScratch(folder);
    if (!scratch) {
        setError(SFTPBrowserText::cannotWriteDownloads());
        return;
    }
    // The name is chosen when the file is complete, so a second download of the same name, or a
    // file saved there meanwhile, keeps its name and this one takes the next.
    const QString partial = *scratch + QLatin1Char('/') + QFileInfo(*wanted).fileName();
    // publish moves the file out of the hidden folder. When publish fails, the file is still in
    // the hidden folder, and endTransfer deletes it there because a scratch folder is set.
    download(entry, partial, *scratch, [this, wanted = *wanted](const QString& file) {
        const std::optional<QString> saved = DownloadsFolder::publish(file, wanted);
        if (!saved) {
            setError(SFTPBrowserText::cannotWriteDownloads());
            return;
        }
        if (m_reveal)
            m_reveal(*saved);
    });
}

void SFTPBrowserModel::download(const SFTPEntry& entry, const QString& destination, const QString& scratch,
                                std::function<void(const QString&)> done) {
    // The destination is recorded as the transfer's partial file, so pollProgress stats it for
    // progress and endTransfer deletes it when the download does not succeed.
    const int id = beginTransfer(SFTPBrowserText::downloading(entry.name, entry.size),
                                 Progress{0, entry.size, 0}, destination, scratch);
    setError(QString());
    const QString remote = entry.path;
    withPassword([this, id, remote, destination, done = std::move(done)](const SFTPClient& client) {
        // A transfer cancelled while waiting for its password has already been ended by cancel, so
        // the download never starts.
        if (!m_transfers.contains(id) || m_transfers[id].cancelled)
            return;
        m_transfers[id].operation =
            client.download(remote, destination, this, [this, id, done](const SFTPResult<QString>& result) {
                if (!m_transfers.contains(id))
                    return;
                if (result.ok())
                    done(result.value());
                else if (!result.error().cancelled)
                    setError(result.error().description());
                // done runs before endTransfer, so a Downloads file is published out of the hidden
                // folder before that folder's leftovers are deleted.
                endTransfer(id, result.ok());
            });
    });
}

void SFTPBrowserModel::upload(const QStringList& localFiles) {
    if (localFiles.isEmpty())
        return;
    auto batch = std::make_shared<UploadBatch>();
    batch->files = localFiles;
    batch->folder = m_path;
    // This snapshot decides later whether a cancelled file's half on the server is deleted.
    batch->listed = fileNames();
    for (const QString& file : localFiles)
        batch->totalBytes += QFileInfo(file).size();
    // An upload has no partial file; pollProgress follows sftp's read position instead, and
    // uploadNext sets the status line.
    batch->transfer = beginTransfer(QString(), Progress{0, batch->totalBytes, 0});
    setError(QString());
    uploadNext(batch);
}

QStringList SFTPBrowserModel::namesAlreadyHere(const QStringList& localFiles) const {
    // Only files: sftp puts a file dropped on a folder's name inside that folder.
    const QSet<QString> here = fileNames();
    QStringList names;
    for (const QString& file : localFiles) {
        const QString name = QFileInfo(file).fileName();
        if (here.contains(name))
            names << name;
    }
    return names;
}

QSet<QString> SFTPBrowserModel::fileNames() const {
    QSet<QString> names;
    for (const SFTPEntry& entry : m_entries) {
        if (!entry.isFolder)
            names.insert(entry.name);
    }
    return names;
}

void SFTPBrowserModel::uploadNext(const std::shared_ptr<UploadBatch>& batch) {
    const int id = batch->transfer;
    if (!m_transfers.contains(id))
        return;
    // A cancelled or finished batch ends its transfer as kept and lists again without clearing the
    // error, so failures of earlier files stay shown.
    if (m_transfers[id].cancelled || batch->index >= batch->files.size()) {
        endTransfer(id, true);
        // The listing after uploads keeps their failures on screen.
        list(m_path, false);
        return;
    }
    const QString file = batch->files.at(batch->index);
    const QFileInfo info(file);
    const QString name = info.fileName();
    // A transfer started later has taken the status line, and this batch leaves it alone.
    if (id == m_currentTransfer)
        setStatus(SFTPBrowserText::uploading(name, batch->index + 1, int(batch->files.size())));
    // A file counts as done even when it failed, so the bar still reaches the total. With files of
    // 10, 20 and 30 MB, after two of them doneBytes is 30 of 60 MB; 6 seconds after beginTransfer
    // the speed is 5 MB/s.
    auto next = [this, batch, size = info.size()](const std::optional<QString>& failure) {
        batch->doneBytes += size;
        if (failure)
            setError(*failure);
        if (batch->transfer == m_currentTransfer) {
            const double seconds = m_transferClock.elapsed() / 1000.0;
            setProgress(
                Progress{batch->doneBytes, batch->totalBytes, seconds > 0 ? batch->doneBytes / seconds : 0});
        }
        ++batch->index;
        uploadNext(batch);
    };
    if (!info.exists()) {
        next(name + QStringLiteral(" isn't on this computer any more."));
        return;
    }
    if (!info.isFile()) {
        next(name + QStringLiteral(" is a folder; only files can be uploaded."));
        return;
    }
    // What a cancel leaves of a file the folder did not have is half a file under its name; one
    // that was listed there is left alone, whatever sftp already wrote into it.
    const QString remote = SFTPClient::join(batch->folder, name);
    const bool wasListed = batch->listed.contains(name);
    // base is the bytes of the batch already sent; pollProgress adds how far sftp has read this
    // file.
    withPassword([this, id, file, folder = batch->folder, next, base = batch->doneBytes, size = info.size(),
                  remote, wasListed](const SFTPClient& client) {
        if (!m_transfers.contains(id) || m_transfers[id].cancelled)
            return;
        Transfer& transfer = m_transfers[id];
        transfer.source = file;
        transfer.sourceSize = size;
        transfer.sourceBase = base;
        transfer.operation = client.upload(
            file, folder, this,
            [this, id, next, remote, wasListed](const SFTPResult<std::monostate>& result) {
                if (!m_transfers.contains(id))
                    return;
                // A cancel stops the batch here without calling next. A file that was already
                // listed is left and the folder listed again; otherwise its half is deleted on the
                // server first.
                if (!result.ok() && result.error().cancelled) {
                    endTransfer(id, true);
                    if (wasListed)
                        list(m_path, false);
                    else
                        removeThenList(remote);
                    return;
                }
                // Any other failure is shown and the batch goes on with its next file.
                next(result.ok() ? std::nullopt : std::optional<QString>(result.error().description()));
            });
    });
}

void SFTPBrowserModel::removeThenList(const QString& remote) {
    withPassword([this, remote](const SFTPClient& client) {
        // A failure changes nothing to show: the cancel was asked for, and the listing that follows
        // shows what is there.
        client.remove(remote, this, [this](const SFTPResult<std::monostate>&) { list(m_path, false); });
    });
}

void SFTPBrowserModel::cancel() {
    // The ids are copied first because endTransfer removes entries from the map during the loop.
    const QList<int> ids = m_transfers.keys();
    for (int id : ids) {
        Transfer& transfer = m_transfers[id];
        transfer.cancelled = true;
        // A transfer with no operation yet, or with one already finished, is ended here with
        // keepFile false, so its partial file is deleted; its password callback then finds no
        // entry and starts nothing.
        if (transfer.operation && !transfer.operation->isFinished()) {
            transfer.operation->cancel();
        } else {
            // Still waiting for its password: nothing runs that could answer.
            endTransfer(id, false);
        }
    }
}

int SFTPBrowserModel::beginTransfer(const QString& status, const Progress& progress, const QString& partial,
                                    const QString& scratch) {
    // Ids count up from 1. The newest transfer becomes the current one and restarts the clock,
    // even while older ones still run.
    const int id = ++m_nextTransfer;
    const bool first = m_transfers.isEmpty();
    Transfer transfer;
    transfer.partial = partial;
    transfer.scratch = scratch;
    m_transfers.insert(id, transfer);
    m_currentTransfer = id;
    m_transferClock.start();
    setStatus(status);
    setProgress(progress);
    m_progressTimer.start();
    // transferringChanged fires only when the map goes from empty to not empty, and from not empty
    // back to empty.
    if (first)
        Q_EMIT transferringChanged();
    return id;
}

void SFTPBrowserModel::endTransfer(int id, bool keepFile) {
    const Transfer transfer = m_transfers.take(id);
    // What is still in the hidden folder was not moved to its name: it goes, kept or not.
    if ((!keepFile || !transfer.scratch.isEmpty()) && !transfer.partial.isEmpty())
        QFile::remove(transfer.partial);
    DownloadsFolder::removeScratch(transfer.scratch);
    // Ending an older transfer leaves the current one's status, progress and timer alone.
    if (id == m_currentTransfer) {
        m_progressTimer.stop();
        setStatus(QString());
        setProgress(Progress{});
    }
    if (m_transfers.isEmpty())
        Q_EMIT transferringChanged();
}

void SFTPBrowserModel::pollProgress() {
    const auto it = m_transfers.constFind(m_currentTransfer);
    if (it == m_transfers.cend())
        return;
    qint64 bytes = 0;
    if (!it->partial.isEmpty()) {
        // For a download, progress is the size the partial file has reached on disk.
        bytes = QFileInfo(it->partial).size();
    } else if (!it->source.isEmpty() && it->operation) {
        // An upload: how far sftp has read the file it sends.
        const std::optional<qint64> read = ProcessFilePosition::of(it->operation->processId(), it->source);
        if (!read)
            return;
        // The read position is clamped to the file's size. With 10 MB already sent and a 5 MB file
        // read to 7 MB, the result is 10 + 5 = 15 MB.
        bytes = it->sourceBase + std::min(*read, it->sourceSize);
    } else {
        return;
    }
    const double seconds = m_transferClock.elapsed() / 1000.0;
    // The total is kept from the current progress; only the bytes and the speed change.
    setProgress(Progress{bytes, m_progress.total, seconds > 0 ? bytes / seconds : 0});
}

void SFTPBrowserModel::setError(const QString& error) {
    // Each setter emits only on a real change, so polls that find the same bytes signal nothing.
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void SFTPBrowserModel::setStatus(const QString& status) {
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void SFTPBrowserModel::setProgress(const Progress& progress) {
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void SFTPBrowserModel::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}
