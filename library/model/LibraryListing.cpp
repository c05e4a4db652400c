/*
 * Reads folders through POSIX directory calls, stating and opening each entry by name relative to
 * its parent's open descriptor rather than by full path. `list` turns one folder's direct entries
 * into LibraryItems, skipping hidden names, names that don't survive a text round trip and
 * anything that is neither a folder nor a regular file, then orders them with `sort`.
 * `newestVideos` walks a tree depth-first through `walk`, which charges every visible entry
 * against one shared budget, then keeps the newest videos by modification time. `reason` turns an
 * errno value into the text appended to error messages.
 */
#include "library/model/LibraryListing.h"

#include "converter/catalogue/ConvertKind.h"
#include "media/entries/MediaFile.h"
#include "media/transcode/PlaybackContainers.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns an open directory stream.
class Directory {
public:
    // Takes ownership of `fd`: if fdopendir fails the descriptor is closed here, and a negative
    // `fd` from a failed openat gives a null stream that callers test with get().
    explicit Directory(int fd)
        : m_dir(fd >= 0 ? ::fdopendir(fd) : nullptr) {
        if (fd >= 0 && !m_dir)
            ::close(fd);
    }
    // closedir also closes the descriptor handed to fdopendir, so nothing else may close it.
    ~Directory() {
        if (m_dir)
            ::closedir(m_dir);
    }
    // Copying is deleted so the stream is closed exactly once.
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    DIR* get() const { return m_dir; }
    // The parent descriptor for fstatat and openat on entries; -1 when nothing is open.
    int fd() const { return m_dir ? ::dirfd(m_dir) : -1; }

private:
    DIR* m_dir = nullptr;
};

// O_DIRECTORY makes a non-folder fail with ENOTDIR, which `reason` words; with AT_FDCWD as
// `parent`, a relative `name` resolves from the working directory.
int openFolder(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A name that cannot be written as text and back would give a path nothing can open.
bool readableName(const QByteArray& raw, QString& name) {
    name = QFile::decodeName(raw);
    // Bytes that are invalid in the local encoding decode to substitutes and encode back
    // differently, so the comparison fails and the entry is skipped.
    return QFile::encodeName(name) == raw;
}

enum class EntryType { folder, file, other, unknown };

// The entry's type, following symbolic links; `info` is filled when a stat was needed or asked.
EntryType typeOf(int parent, const dirent* entry, struct stat* info, bool needStat) {
    const unsigned char type = entry->d_type;
    // DT_DIR and DT_REG answer without a system call; a symbolic link or DT_UNKNOWN falls through
    // to fstatat, which follows links (flags 0), so a link to a folder counts as a folder.
    if (type == DT_DIR && !needStat)
        return EntryType::folder;
    if (type == DT_REG && !needStat)
        return EntryType::file;
    // FIFOs, sockets and devices are rejected without a stat.
    if (type != DT_DIR && type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
        return EntryType::other;
    // A broken link or a vanished entry gives unknown, and `info` is left as it was; the fast
    // paths above never fill `info` either.
    if (::fstatat(parent, entry->d_name, info, 0) != 0)
        return EntryType::unknown;
    if (S_ISDIR(info->st_mode))
        return EntryType::folder;
    return S_ISREG(info->st_mode) ? EntryType::file : EntryType::other;
}

// The lower-cased extension; none for a name such as ".mkv" or "notes".
QString extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 rejects a leading dot: "Clip.MKV" gives "mkv", ".mkv" and "notes" give none, and
    // "clip." gives an empty string.
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

// MediaFile::kind, with the extension lists checked here first: they decide most files, and
// skipping the URL and file-info work for them matters in a folder of thousands.
std::optional<PlayerMediaKind> kindOf(const QString& name, const QUrl& url) {
    const QString ext = extension(name);
    if (!ext.isEmpty()) {
        if (ConvertKind::videoExtensions().contains(ext))
            return PlayerMediaKind::video;
        if (ConvertKind::audioExtensions().contains(ext))
            return PlayerMediaKind::audio;
    }
    // Reached for names without an extension or with one in neither list, such as images.
    return MediaFile::kind(url);
}

double seconds(const struct stat& info) {
    // tv_sec 1000 and tv_nsec 500000000 give 1000.5.
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

// `modified` is in seconds since the epoch; `dated` is false when the file couldn't be stated.
struct Found {
    QString path;
    double modified = 0;
    bool dated = false;
};

// Depth-first, in the order the directory gives its entries, as a file enumerator walks.
void walk(int fd, const QString& path, int level, const LibraryListing::Limits& limits, int& visited,
          QList<Found>& videos) {
    // Each level owns its descriptor and closes it on return, so at most `limits.depth`
    // directories are open at once.
    Directory dir(fd);
    if (!dir.get())
        return;
    // `visited` is shared by reference across the recursion, so the budget covers the whole tree:
    // once it reaches `limits.entries`, each open level's loop stops as well.
    while (visited < limits.entries) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        // A null entry ends this folder's loop, whether it marks the end or a read error.
        if (!entry)
            return;
        // Hidden names, "." and ".." included, are skipped before counting, so they don't spend
        // the budget.
        if (entry->d_name[0] == '.')
            continue;
        // Undecodable names still count against the budget.
        ++visited;
        QString name;
        if (!readableName(QByteArray(entry->d_name), name))
            continue;
        const QString child = path + QLatin1Char('/') + name;
        struct stat info {};
        const EntryType type = typeOf(dir.fd(), entry, &info, false);
        if (type == EntryType::folder) {
            // The top is level 1, so with depth 2 the top and its direct sub-folders are read and
            // deeper folders are skipped.
            if (level < limits.depth)
                walk(openFolder(dir.fd(), entry->d_name), child, level + 1, limits, visited, videos);
            continue;
        }
        // An unknown type still reaches the extension test, which looks at the name only.
        if (type == EntryType::other ||
            MediaFile::kindByExtension(QUrl::fromLocalFile(child)) != PlayerMediaKind::video)
            continue;
        // A second stat is needed because typeOf's DT_REG fast path leaves `info` empty.
        const bool dated = ::fstatat(dir.fd(), entry->d_name, &info, 0) == 0;
        // An unreadable date counts as the distant past.
        videos.append({child, dated ? seconds(info) : -1e18, dated});
    }
}

} // namespace

namespace LibraryListing {

QString reason(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("You don't have permission to see its contents.");
    case ENOENT:
        return QStringLiteral("It doesn't exist any more, or its drive or share isn't connected.");
    case ENOTDIR:
        return QStringLiteral("It isn't a folder.");
    case EIO:
    case ENXIO:
    case ENODEV:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return QStringLiteral("Its drive or share can't be read right now.");
    default:
        // Any other code falls back to the system's own message followed by a period.
        return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
    }
}

Result list(const QString& dir, const QString& relative) {
    Result result;
    // The path is encoded with encodeName, the same conversion readableName checks names against.
    Directory folder(openFolder(AT_FDCWD, QFile::encodeName(dir).constData()));
    if (!folder.get()) {
        result.error = QStringLiteral("This folder couldn't be opened. ") + reason(errno);
        return result;
    }
    // `base` builds the absolute URL and `prefix` the place-relative path: relative "Shows/2020"
    // and name "a.mkv" give "Shows/2020/a.mkv", while an empty relative gives "a.mkv".
    const QString base = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    const QString prefix = relative.isEmpty() ? QString() : relative + QLatin1Char('/');
    while (true) {
        // readdir returns null both at the end and on error, so errno is cleared before each call
        // and only a nonzero value afterwards counts as an error.
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (!entry) {
            if (errno != 0) {
                // A read error discards the partial listing, so an error result carries no items.
                result.items.clear();
                result.error = QStringLiteral("This folder couldn't be opened. ") + reason(errno);
                return result;
            }
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        QString name;
        if (!readableName(QByteArray(entry->d_name), name))
            continue;
        LibraryItem item;
        item.name = name;
        item.path = prefix + name;
        item.url = QUrl::fromLocalFile(base + name);
        struct stat info {};
        const EntryType type = typeOf(folder.fd(), entry, &info, false);
        if (type == EntryType::folder) {
            // Folders are listed without a kind or size.
            item.isFolder = true;
            result.items.append(std::move(item));
            continue;
        }
        if (type == EntryType::other)
            continue;
        item.kind = kindOf(name, item.url);
        // A file that kindOf can't place as playable is left out.
        if (!item.kind)
            continue;
        // A size that cannot be read is unknown (0); the file is still listed.
        if (type == EntryType::file && ::fstatat(folder.fd(), entry->d_name, &info, 0) == 0)
            item.size = qint64(info.st_size);
        // Images get no conversion check; other files are judged by extension alone.
        if (*item.kind != PlayerMediaKind::image)
            item.needsConversion = PlaybackContainers::needsConversion(extension(name));
        result.items.append(std::move(item));
    }
    sort(result.items);
    return result;
}

QList<Video> newestVideos(const QString& folder, Limits limits) {
    QList<Found> videos;
    int visited = 0;
    QString top = folder;
    // Trailing slashes are stripped, but "/" itself is kept, so "/media/" yields children such as
    // "/media/a.mkv" rather than "/media//a.mkv".
    while (top.size() > 1 && top.endsWith(QLatin1Char('/')))
        top.chop(1);
    // A folder that can't be opened gives fd -1, so walk returns at once and the result is empty.
    walk(openFolder(AT_FDCWD, QFile::encodeName(top).constData()), top, 1, limits, visited, videos);
    // The stable sort keeps walk order among equal times; undated files at -1e18 sink to the end.
    std::stable_sort(videos.begin(), videos.end(),
                     [](const Found& a, const Found& b) { return a.modified > b.modified; });
    QList<Video> result;
    for (int i = 0; i < videos.size() && i < limits.keep; ++i) {
        const Found& found = videos[i];
        const QDateTime modified =
            found.dated ? QDateTime::fromMSecsSinceEpoch(qint64(found.modified * 1000)) : QDateTime();
        result.append({found.path, modified});
    }
    return result;
}

void sort(QList<LibraryItem>& items) {
    // Keys made once per name: comparing names folds every letter again on each of the
    // n log n comparisons, which dominated listing a folder of ten thousand files.
    struct Keyed {
        std::u32string key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.push_back({MediaFile::sortKey(items[i].name), i});
    // Folders come before files; within each group, the precomputed keys and the names decide the
    // order.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const LibraryItem &itemA = items[a.index], &itemB = items[b.index];
        if (itemA.isFolder != itemB.isFolder)
            return itemA.isFolder;
        return MediaFile::keysInOrder(a.key, itemA.name, b.key, itemB.name);
    });
    // Each index appears once in `keyed`, so each item is moved exactly once into the sorted list.
    QList<LibraryItem> sorted;
    sorted.reserve(items.size());
    for (const Keyed& entry : keyed)
        sorted.append(std::move(items[entry.index]));
    items = std::move(sorted);
}

} // namespace LibraryListing
