#pragma once

#include "network/servers/NetworkServer.h"
#include "network/sftp/SFTPClient.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The state of one SFTP browser window: the remote folder shown, its entries, and the transfers
// started from it. Main thread only; every remote operation is one `sftp` run through SFTPClient
// with the server's password read afresh (asynchronously) from the keyring. Late answers are
// checked against a generation (listings) or a transfer id, so a superseded listing or a
// cancelled transfer changes nothing. Destroying the model kills its transfers and removes what
// an unfinished download wrote.
class SFTPBrowserModel : public QObject {
    Q_OBJECT
public:
    // Hands the server's password (none = key login) to `done` on `context`'s thread, later.
    using PasswordSource = std::function<void(const NetworkServer& server, QObject* context,
                                              std::function<void(std::optional<QString>)> done)>;

    // The running transfer: bytes so far of `total` (0 = unknown) and the mean speed.
    struct Progress {
        qint64 bytes = 0;
        qint64 total = 0;
        double bytesPerSecond = 0;
        bool operator==(const Progress&) const = default;
    };

    explicit SFTPBrowserModel(NetworkServer server, QObject* parent = nullptr);
    ~SFTPBrowserModel() override;

    const NetworkServer& server() const { return m_server; }
    // The folder shown: the server's path, "." when that is empty.
    const QString& path() const { return m_path; }
    const QList<SFTPEntry>& entries() const { return m_entries; }
    bool loading() const { return m_loading; }
    // The last failure; empty when there is none.
    const QString& error() const { return m_error; }
    // The transfer in progress; empty when there is none.
    const QString& status() const { return m_status; }
    bool transferring() const { return !m_transfers.isEmpty(); }
    const Progress& progress() const { return m_progress; }
    std::optional<QString> parent() const;

    // Lists `path`; on success it becomes the folder shown, on failure the folder stays as it was.
    void load(const QString& path);
    void refresh() { load(m_path); }
    // A folder is loaded; a file is copied into the cache folder and played when the player
    // takes it, else handed to the default application.
    void open(const SFTPEntry& entry);
    // Into the Downloads folder under a free name, then shown in the file manager.
    void downloadToDownloads(const SFTPEntry& entry);
    // Local files into the folder shown, one after another; then the folder is listed again,
    // keeping the error of a file that failed.
    void upload(const QStringList& localFiles);
    // The names of `localFiles` that the folder shown already lists as files, in order.
    QStringList namesAlreadyHere(const QStringList& localFiles) const;
    // Stops every running transfer; an unfinished download leaves no file behind.
    void cancel();

    // Where `open` keeps copies: <cache>/Halcyrin/SFTP/<server id>.
    static QString cacheFolder(const QString& serverID);

    void setPasswordSource(PasswordSource source) { m_passwordSource = std::move(source); }
    // For models made from now on; an empty source restores the keyring.
    static void setDefaultPasswordSource(PasswordSource source);
    // What opens a file the player does not take (default: QDesktopServices::openUrl).
    void setOpenExternally(std::function<void(const QUrl&)> open) { m_openExternally = std::move(open); }
    // What shows a finished download (default: PlayerFiles::reveal).
    void setReveal(std::function<void(const QString&)> reveal) { m_reveal = std::move(reveal); }

Q_SIGNALS:
    void pathChanged();
    void entriesChanged();
    void loadingChanged();
    void errorChanged();
    void statusChanged();
    void progressChanged();
    void transferringChanged();
    // A listing answered (after the fields above changed); for views that measure themselves.
    void loaded(bool ok);

private:
    struct Transfer {
        QPointer<SFTPOperation> operation;
        // A download's local file, removed when it does not finish.
        QString partial;
        // A download into Downloads: the hidden folder it is written in, removed at its end with
        // whatever of the file was not moved out.
        QString scratch;
        // An upload: the local file being sent, its size, and the bytes of the batch before it.
        QString source;
        qint64 sourceSize = 0;
        qint64 sourceBase = 0;
        bool cancelled = false;
    };
    struct UploadBatch;

    void list(const QString& path, bool clearError);
    void withPassword(std::function<void(const SFTPClient&)> start);
    // `done` gets the finished file before the transfer ends.
    void download(const SFTPEntry& entry, const QString& destination, const QString& scratch,
                  std::function<void(const QString&)> done);
    // The names of the files (not folders) the folder shown lists.
    QSet<QString> fileNames() const;
    void uploadNext(const std::shared_ptr<UploadBatch>& batch);
    // Removes remote file `remote` (a cancelled upload's part), then lists the folder again.
    void removeThenList(const QString& remote);
    int beginTransfer(const QString& status, const Progress& progress, const QString& partial = {},
                      const QString& scratch = {});
    void endTransfer(int id, bool keepFile);
    void pollProgress();
    void setError(const QString& error);
    void setStatus(const QString& status);
    void setProgress(const Progress& progress);
    void setLoading(bool loading);

    NetworkServer m_server;
    QString m_path;
    QList<SFTPEntry> m_entries;
    bool m_loading = false;
    QString m_error;
    QString m_status;
    Progress m_progress;

    quint64 m_loadGeneration = 0;
    int m_nextTransfer = 0;
    int m_currentTransfer = 0;
    QHash<int, Transfer> m_transfers;
    QTimer m_progressTimer;
    QElapsedTimer m_transferClock;

    PasswordSource m_passwordSource;
    std::function<void(const QUrl&)> m_openExternally;
    std::function<void(const QString&)> m_reveal;
};
