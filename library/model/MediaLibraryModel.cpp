/*
 * Holds the library window's current place, its listed items and the inputs of the home page, and
 * turns navigation into background work. `open` checks whether a folder place is private and may
 * ask MediaMarks to unlock it first; `show` then resets search, error and loading, and either
 * rereads recents and starts a row scan (home) or starts a folder listing. Listings and row scans
 * run on separate pools and post their results back through `answer`. A listing result is applied
 * only if its place is still shown, and a scan result only if no newer scan has started. Playing
 * builds MediaEntry lists from the items and passes them to the test hook or to MediaPlayer.
 */
#include "library/model/MediaLibraryModel.h"

#include "common/Log.h"
#include "common/Paths.h"
#include "common/UserDefaults.h"
#include "library/marks/MediaMarks.h"
#include "library/model/LibraryItemsModel.h"
#include "library/model/LibraryListing.h"
#include "library/notify/MediaNotifier.h"
#include "media/player/MediaPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

namespace {

// Trailing slashes are dropped except for the root: "/media/x/" becomes "/media/x", while "/"
// stays "/".
QString folderPath(const QUrl& url) {
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The folder a place lists: its top, or the path below it.
QString placeFolder(const QUrl& url, const QString& path) {
    const QString top = folderPath(url);
    if (path.isEmpty())
        return top;
    // Top "/" with path "Movies" gives "/Movies"; top "/media/x" with path "a/b" gives
    // "/media/x/a/b".
    return (top == QLatin1String("/") ? top : top + QLatin1Char('/')) + path;
}

// Runs `call` on the main thread if `guard` still lives then.
template <typename Call> void answer(QPointer<QObject> guard, Call call) {
    // Queued to the application object, so `call` runs in the main thread's event loop. The guard
    // is checked there, because the model may be destroyed between the worker posting its answer
    // and that answer running.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, call = std::move(call)]() mutable {
            if (guard)
                call();
        },
        Qt::QueuedConnection);
}

} // namespace

MediaLibraryModel::MediaLibraryModel(QObject* parent)
    : QObject(parent)
    , m_itemsModel(new LibraryItemsModel(this)) {
    // A listing is what the user waits for; the row scan only fills shelves.
    m_listings.setMaxThreadCount(2);
    // A single low-priority scan thread runs row scans one at a time, leaving room for listings.
    m_scans.setMaxThreadCount(1);
    m_scans.setThreadPriority(QThread::LowPriority);
    // The initial state is read synchronously, so the getters have values before any signal
    // arrives.
    m_recents = MediaRecents::all();
    m_folders = storedFolders();
    connect(&MediaNotifier::shared(), &MediaNotifier::mediaRecentsChanged, this,
            [this](bool) { readRecents(); });
    connect(&MediaMarks::shared(), &MediaMarks::ratingsChanged, this, &MediaLibraryModel::homeChanged);
    connect(&MediaMarks::shared(), &MediaMarks::hiddenChanged, this, &MediaLibraryModel::homeChanged);
    connect(&MediaMarks::shared(), &MediaMarks::privateFoldersChanged, this, &MediaLibraryModel::homeChanged);
    // qobject_cast fails without a GUI application, and then no activation hook is installed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                return;
            // The stored defaults are synced first so that the two rereads below work from them;
            // each reread emits only on a change.
            UserDefaults::media().sync();
            readRecents();
            readFolders();
        });
    }
}

MediaLibraryModel::~MediaLibraryModel() {
    // The worker lambdas capture `this`, so the destructor waits for both pools before any member
    // is torn down.
    waitForBackgroundWork();
}

void MediaLibraryModel::waitForBackgroundWork() {
    m_listings.waitForDone();
    m_scans.waitForDone();
}

QList<QUrl> MediaLibraryModel::storedFolders() {
    const QVariant stored = UserDefaults::media().value(foldersKey);
    // A string list, a single string or a variant list made only of strings counts as stored
    // folders; anything else falls back to the defaults.
    const auto isTextArray = [&] {
        if (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QString)
            return true;
        if (stored.typeId() != QMetaType::QVariantList)
            return false;
        const QVariantList list = stored.toList();
        return std::all_of(list.begin(), list.end(),
                           [](const QVariant& v) { return v.typeId() == QMetaType::QString; });
    };
    QList<QUrl> folders;
    // A stored empty list is a valid text array, so removing every folder stays as no folders
    // instead of reverting to the defaults. Empty paths are dropped.
    if (stored.isValid() && isTextArray()) {
        for (const QString& path : UserDefaults::media().stringArray(foldersKey))
            if (!path.isEmpty())
                folders.append(QUrl::fromLocalFile(path));
        return folders;
    }
    for (const auto location :
         {QStandardPaths::MoviesLocation, QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation}) {
        const QString path = Paths::userFolder(location);
        // Locations without a path are skipped, and two locations that resolve to the same folder
        // are added once.
        if (!path.isEmpty() && !folders.contains(QUrl::fromLocalFile(path)))
            folders.append(QUrl::fromLocalFile(path));
    }
    return folders;
}

void MediaLibraryModel::readRecents() {
    const QList<MediaRecents::Record> recents = MediaRecents::all();
    // Comparing first keeps the two signals from firing when nothing changed.
    if (recents == m_recents)
        return;
    m_recents = recents;
    Q_EMIT recentsChanged();
    Q_EMIT homeChanged();
}

void MediaLibraryModel::readFolders() {
    const QList<QUrl> folders = storedFolders();
    if (folders == m_folders)
        return;
    m_folders = folders;
    Q_EMIT foldersChanged();
    Q_EMIT homeChanged();
}

void MediaLibraryModel::storeFolders() {
    QStringList paths;
    for (const QUrl& folder : std::as_const(m_folders))
        paths.append(folder.toLocalFile());
    UserDefaults::media().setStringArray(foldersKey, paths);
}

void MediaLibraryModel::addFolder(const QUrl& url) {
    // A folder that is already present is ignored, so the stored list holds no duplicates.
    if (m_folders.contains(url))
        return;
    m_folders.append(url);
    storeFolders();
    Q_EMIT foldersChanged();
    Q_EMIT homeChanged();
}

void MediaLibraryModel::removeFolder(const QUrl& url) {
    // removeAll returns the number removed; zero means nothing changes and nothing is emitted.
    if (!m_folders.removeAll(url))
        return;
    storeFolders();
    Q_EMIT foldersChanged();
    Q_EMIT homeChanged();
    // If the removed folder is the one shown, at any path below it, the view returns home.
    if (m_source == Source::folder(url))
        open(Source::home(), QString());
}

std::optional<QString> MediaLibraryModel::prefix(const Source& source, const QString& path) {
    if (source.kind != Source::Case::folder)
        return std::nullopt;
    const QString folder = placeFolder(source.url, path);
    // Source "/media/x" with path "a" gives "/media/x/a/"; the root with an empty path stays "/".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void MediaLibraryModel::open(const Source& source, const QString& path) {
    const std::optional<QString> place = prefix(source, path);
    if (place && MediaMarks::shared().isPrivate(*place)) {
        QPointer<MediaLibraryModel> self(this);
        // The unlock answer may come later, so the model is held weakly; a refusal leaves place
        // and items untouched.
        MediaMarks::shared().unlock([self, source, path](bool opened) {
            if (self && opened)
                self->show(source, path);
        });
        return;
    }
    show(source, path);
}

void MediaLibraryModel::openParent() {
    // "a/b/c" becomes "a/b", "a" becomes the top, and the top stays at the top. Going through
    // `open` repeats the privacy check.
    QStringList parts = m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast();
    open(m_source, parts.join(QLatin1Char('/')));
}

void MediaLibraryModel::show(const Source& source, const QString& path) {
    // Computed before the assignments below. Reopening the current place still reloads it but
    // doesn't emit placeChanged.
    const bool moved = source != m_source || path != m_path;
    m_source = source;
    m_path = path;
    setSearch(QString());
    setError(std::nullopt);
    setLoading(true);
    // Items are cleared only at a top; for a sub-folder the old items stay until the new listing
    // replaces them.
    if (path.isEmpty())
        setItems({});
    if (moved)
        Q_EMIT placeChanged();
    switch (source.kind) {
    case Source::Case::home:
        readRecents();
        setLoading(false);
        // The home page's loading ends at once, and the rows arrive later through
        // folderRowsChanged.
        loadFolderRows();
        break;
    case Source::Case::hidden:
        setLoading(false);
        break;
    case Source::Case::folder:
        list(source, path);
        break;
    }
}

void MediaLibraryModel::list(const Source& source, const QString& path) {
    // The folder path is computed on the main thread, and the worker touches `this` only inside
    // the guarded answer.
    const QString folder = placeFolder(source.url, path);
    QPointer<QObject> guard(this);
    m_listings.start([this, guard, source, path, folder] {
        LibraryListing::Result result = LibraryListing::list(folder, path);
        answer(guard, [this, source, path, folder, result = std::move(result)]() mutable {
            // A place the user has meanwhile left: the newer navigation manages the listing.
            if (m_source != source || m_path != path)
                return;
            // An error replaces the items with none; success clears any earlier error.
            if (result.error) {
                setItems({});
                setError(result.error);
                Log::info(Log::Area::app,
                          QStringLiteral("Media library: a folder couldn't be listed: ") + folder);
            } else {
                setItems(std::move(result.items));
                setError(std::nullopt);
            }
            setLoading(false);
        });
    });
}

void MediaLibraryModel::loadFolderRows() {
    QList<QUrl> folders;
    // Private folders are filtered out on the main thread, so their contents are never scanned.
    for (const QUrl& folder : std::as_const(m_folders))
        if (!MediaMarks::shared().isPrivate(folderPath(folder) + QLatin1Char('/')))
            folders.append(folder);
    // Each call bumps the generation: if scans 4 and 5 are both queued, scan 4's answer sees 5 and
    // is dropped.
    const quint64 generation = ++m_rowsGeneration;
    QPointer<QObject> guard(this);
    m_scans.start([this, guard, folders, generation] {
        QList<QPair<QUrl, QList<LibraryListing::Video>>> found;
        for (const QUrl& folder : folders)
            found.append({folder, LibraryListing::newestVideos(folderPath(folder))});
        answer(guard, [this, generation, found = std::move(found)] {
            if (generation != m_rowsGeneration)
                return;
            // `now` is taken once so every card in this pass is dated against the same moment.
            const QDateTime now = QDateTime::currentDateTime();
            QList<FolderRow> rows;
            for (const auto& [folder, videos] : found) {
                FolderRow row{folder, {}};
                for (const LibraryListing::Video& video : videos) {
                    // Each row stops at folderRowLimit cards, skips videos excluded from home, and
                    // is omitted entirely when it ends up empty.
                    if (row.cards.size() >= LibraryHome::folderRowLimit)
                        break;
                    if (MediaMarks::shared().excludedFromHome(video.path))
                        continue;
                    row.cards.append(LibraryHome::addedCard(video.path, video.modified, now));
                }
                if (!row.cards.isEmpty())
                    rows.append(std::move(row));
            }
            // Unchanged rows emit nothing, so the home page isn't rebuilt after every scan.
            if (rows == m_folderRows)
                return;
            m_folderRows = std::move(rows);
            Q_EMIT folderRowsChanged();
            Q_EMIT homeChanged();
        });
    });
}

void MediaLibraryModel::start() {
    // Other places have no rows to show, so the scan waits until home is opened.
    if (m_source.kind == Source::Case::home)
        loadFolderRows();
}

void MediaLibraryModel::setSearch(const QString& search) {
    if (search == m_search)
        return;
    m_search = search;
    // The item model applies the filter; m_items itself stays unfiltered.
    m_itemsModel->setSearch(search);
    Q_EMIT searchChanged();
}

QList<MediaLibraryModel::Item> MediaLibraryModel::visibleItems() const {
    return m_itemsModel->visible();
}

void MediaLibraryModel::setItems(QList<Item> items) {
    // Equal items leave the Qt model alone, which avoids resetting views for a reload that found
    // nothing new.
    if (items == m_items)
        return;
    m_items = std::move(items);
    m_itemsModel->setItems(m_items);
    Q_EMIT itemsChanged();
}

void MediaLibraryModel::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void MediaLibraryModel::setError(std::optional<QString> error) {
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

LibraryHome::Page MediaLibraryModel::home() const {
    LibraryHome::Inputs inputs;
    inputs.recents = m_recents;
    inputs.favorites = MediaMarks::shared().favorites();
    // Rows follow the order of m_folders; rows for folders removed since their scan find no match
    // and are left out.
    for (const QUrl& folder : m_folders)
        for (const FolderRow& row : m_folderRows)
            if (row.folder == folder)
                inputs.folderRows.append(row);
    inputs.excluded = [](const QString& key) { return MediaMarks::shared().excludedFromHome(key); };
    inputs.exists = [](const QString& path) { return QFileInfo::exists(path); };
    return LibraryHome::build(inputs);
}

std::optional<MediaEntry> MediaLibraryModel::entry(const Item& item) const {
    // Only files listed in a folder place have entries; folders, home and hidden give none.
    if (m_source.kind != Source::Case::folder || item.url.isEmpty() || item.isFolder)
        return std::nullopt;
    // The listing already decided the kind; asking the disk again for every file would be slow.
    if (!item.kind)
        return MediaEntry::file(item.url);
    const QString path = item.url.toLocalFile();
    return MediaEntry{item.url, item.url.fileName(), *item.kind, true, path, MediaOrigin::file(path)};
}

void MediaLibraryModel::play(const Item& item) {
    QList<MediaEntry> entries;
    int fileIndex = -1, itemIndex = -1;
    // m_items is used rather than the visible items, so the playlist is the folder's every file
    // whatever the search.
    for (const Item& listed : std::as_const(m_items)) {
        if (listed.isFolder)
            continue;
        ++fileIndex;
        if (listed.path == item.path)
            itemIndex = fileIndex;
        if (const auto made = entry(listed))
            entries.append(*made);
    }
    const std::optional<MediaEntry> chosen = entry(item);
    if (!chosen)
        return;
    // The chosen entry is found by equality; failing that, the item's position among listed files
    // is used, and openPlayer ignores an index out of range.
    qsizetype at = entries.indexOf(*chosen);
    if (at < 0)
        at = itemIndex;
    openPlayer(entries, int(at));
}

void MediaLibraryModel::play(const LibraryCard& card) {
    const std::optional<MediaEntry> found = MediaRecents::entry(card.origin, card.name, card.kind);
    if (!found) {
        setError(unavailable(card.name));
        return;
    }
    // A card for a file in the current listing plays through play(Item), so the folder becomes the
    // playlist; any other card plays alone.
    if (card.origin.kind() == MediaOrigin::Case::file) {
        for (const Item& listed : std::as_const(m_items)) {
            if (!listed.isFolder && listed.url.toLocalFile() == card.key) {
                play(listed);
                return;
            }
        }
    }
    openPlayer({*found}, 0);
}

void MediaLibraryModel::play(const MediaRecents::Record& record) {
    const std::optional<MediaEntry> found = MediaRecents::entry(record);
    if (!found) {
        setError(unavailable(record.name));
        return;
    }
    openPlayer({*found}, 0);
}

void MediaLibraryModel::openPlayer(const QList<MediaEntry>& entries, int index) {
    if (index < 0 || index >= entries.size())
        return;
    // The test hook takes precedence over the shared player.
    if (m_player)
        m_player(entries, index);
    else
        MediaPlayer::shared().open(entries, index);
}

QString MediaLibraryModel::unavailable(const QString& name) {
    return QStringLiteral("“") + name +
           QStringLiteral("” isn't available right now. Is its drive, share or server connected?");
}

std::optional<LibraryCard> MediaLibraryModel::card(const Item& item) const {
    // Unlike thumbnail, a card also needs a kind, since `made.kind` comes from it.
    if (item.isFolder || !item.kind || m_source.kind != Source::Case::folder || item.url.isEmpty())
        return std::nullopt;
    LibraryCard made;
    made.key = item.url.toLocalFile();
    made.name = item.url.fileName();
    made.kind = item.kind->rawValue();
    made.origin = MediaOrigin::file(made.key);
    made.subtitle = LibraryItemsModel::subtitle(item);
    return made;
}

Thumb MediaLibraryModel::thumbnail(const Item& item) const {
    if (item.isFolder || m_source.kind != Source::Case::folder || item.url.isEmpty())
        return Thumb::none();
    return Thumb::file(item.url);
}

Thumb MediaLibraryModel::thumbnail(const LibraryCard& card) {
    // Only file origins get a thumbnail.
    if (card.origin.kind() != MediaOrigin::Case::file)
        return Thumb::none();
    return Thumb::file(QUrl::fromLocalFile(card.origin.path()));
}

Thumb MediaLibraryModel::thumbnail(const MediaRecents::Record& record) {
    if (record.origin.kind() != MediaOrigin::Case::file)
        return Thumb::none();
    return Thumb::file(QUrl::fromLocalFile(record.origin.path()));
}

QString MediaLibraryModel::title() const {
    switch (m_source.kind) {
    case Source::Case::home:
        return QStringLiteral("Home");
    case Source::Case::hidden:
        return QStringLiteral("Hidden");
    case Source::Case::folder:
        break;
    }
    // Shares are matched on the place's URL alone, so a sub-folder of a mounted share is also
    // titled with the server's name.
    for (const Share& share : shares())
        if (share.mount == m_source.url)
            return share.server;
    return LibraryHome::folderName(m_source.url);
}

QList<MediaLibraryModel::Crumb> MediaLibraryModel::crumbs() const {
    QList<Crumb> result;
    QString cumulative;
    // "a/b/c" gives ("a", "a"), ("b", "a/b"), ("c", "a/b/c"); an empty path gives none, and
    // repeated slashes are skipped.
    for (const QString& part : m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        cumulative = cumulative.isEmpty() ? part : cumulative + QLatin1Char('/') + part;
        result.append({part, cumulative});
    }
    return result;
}

QList<MediaLibraryModel::Share> MediaLibraryModel::shares() const {
    // Without a provider there are no shares, and title falls back to the folder's name.
    return m_sharesProvider ? m_sharesProvider() : QList<Share>();
}
