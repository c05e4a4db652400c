#pragma once

#include "library/history/MediaRecents.h"
#include "library/model/LibraryCard.h"
#include "library/model/LibraryHome.h"
#include "library/model/LibraryItem.h"
#include "library/thumbnails/Thumb.h"
#include "media/entries/MediaEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <optional>

class LibraryItemsModel;

// The state behind the media library window: the place shown (home, the hidden items, or a folder
// on this computer or a mounted share), what it contains, the home page's "Recently Added in"
// rows, the search text and the user's library folders (stored under "fx.library.folders"). It
// lists folders and scans library folders on background threads and applies their results on the
// main thread only while the place they were started for is still shown. It plays through the
// player registry. Main thread only; one instance lives with the library window.
class MediaLibraryModel : public QObject {
    Q_OBJECT

public:
    using Item = LibraryItem;
    using FolderRow = LibraryHome::FolderRow;

    static inline const QString foldersKey = QStringLiteral("fx.library.folders");
    static constexpr int recentVideosPerFolder = 30;

    struct Source {
        enum class Case { home, hidden, folder };
        Case kind = Case::home;
        QUrl url; // `folder` only

        static Source home() { return {}; }
        static Source hidden() { return {Case::hidden, {}}; }
        static Source folder(const QUrl& url) { return {Case::folder, url}; }
        bool operator==(const Source& other) const = default;
    };
    struct Crumb {
        QString name;
        QString path;
        bool operator==(const Crumb& other) const = default;
    };
    // A saved network server that is mounted, and where.
    struct Share {
        QString server; // the server's name
        QUrl mount;
        QString symbol = QStringLiteral("network"); // its kind's symbol
        bool operator==(const Share& other) const = default;
    };

    explicit MediaLibraryModel(QObject* parent = nullptr);
    ~MediaLibraryModel() override;

    const Source& source() const { return m_source; }
    const QString& path() const { return m_path; }
    const QList<Item>& items() const { return m_items; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& search() const { return m_search; }
    const QList<MediaRecents::Record>& recents() const { return m_recents; }
    const QList<QUrl>& folders() const { return m_folders; }
    const QList<FolderRow>& folderRows() const { return m_folderRows; }

    void setSearch(const QString& search);
    // The items that match the search (all of them without one).
    QList<Item> visibleItems() const;
    // The visible items as a Qt item model (owned by this model).
    LibraryItemsModel* itemsModel() const { return m_itemsModel; }

    // The window's content first appeared: the home page loads its rows.
    void start();
    // Shows a place; a private place first asks the owner (nothing changes when refused).
    void open(const Source& source, const QString& path);
    // "Up one folder": the path without its last component.
    void openParent();
    // Rebuilds the "Recently Added in" rows from the library folders, off the main thread.
    void loadFolderRows();
    void addFolder(const QUrl& url);
    void removeFolder(const QUrl& url);

    void play(const Item& item);
    void play(const LibraryCard& card);
    void play(const MediaRecents::Record& record);

    std::optional<LibraryCard> card(const Item& item) const;
    std::optional<MediaEntry> entry(const Item& item) const;
    Thumb thumbnail(const Item& item) const;
    static Thumb thumbnail(const LibraryCard& card);
    static Thumb thumbnail(const MediaRecents::Record& record);
    // The home page's shelves and banner, computed now from the history, marks and rows.
    LibraryHome::Page home() const;

    QString title() const;
    QList<Crumb> crumbs() const;
    QList<Share> shares() const;
    // The text private folders are made of: the folder's path and "/"; none for home and hidden.
    static std::optional<QString> prefix(const Source& source, const QString& path);
    std::optional<QString> currentPrefix() const { return prefix(m_source, m_path); }

    // The library folders stored, or the default (the XDG Videos, Music and Pictures folders).
    static QList<QUrl> storedFolders();
    // The text shown when a card's item cannot be reached.
    static QString unavailable(const QString& name);

    // The saved servers that are mounted (the network layer answers; none without it).
    void setSharesProvider(std::function<QList<Share>()> provider) { m_sharesProvider = std::move(provider); }
    // The network layer says a share was mounted or unmounted, or the saved servers changed.
    void noteSharesChanged() { Q_EMIT sharesChanged(); }
    // Where playback goes; the player registry unless a test listens instead.
    void setPlayerForTesting(std::function<void(const QList<MediaEntry>&, int)> player) {
        m_player = std::move(player);
    }
    // Waits for background work (tests and shutdown).
    void waitForBackgroundWork();

Q_SIGNALS:
    void placeChanged(); // source or path
    void itemsChanged();
    void loadingChanged();
    void errorChanged();
    void searchChanged();
    void recentsChanged();
    void foldersChanged();
    void sharesChanged();
    void folderRowsChanged();
    // Anything the home page is drawn from changed (history, marks, rows, library folders).
    void homeChanged();

private:
    void show(const Source& source, const QString& path);
    void list(const Source& source, const QString& path);
    void setItems(QList<Item> items);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void readRecents();
    void readFolders();
    void storeFolders();
    void openPlayer(const QList<MediaEntry>& entries, int index);

    Source m_source;
    QString m_path;
    QList<Item> m_items;
    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_search;
    QList<MediaRecents::Record> m_recents;
    QList<QUrl> m_folders;
    QList<FolderRow> m_folderRows;
    LibraryItemsModel* m_itemsModel = nullptr;
    // A newer scan makes older row scans stale.
    quint64 m_rowsGeneration = 0;
    QThreadPool m_listings;
    QThreadPool m_scans;
    std::function<QList<Share>()> m_sharesProvider;
    std::function<void(const QList<MediaEntry>&, int)> m_player;
};
