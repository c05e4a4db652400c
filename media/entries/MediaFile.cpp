#include "media/entries/MediaFile.h"

#include "converter/catalogue/ConvertKind.h"
#include "media/entries/LocalPath.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool conformsTo(const QMimeType& type, const QString& prefix) {
    if (!type.isValid())
        return false;
    if (type.name().startsWith(prefix))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [&](const QString& parent) { return parent.startsWith(prefix); });
}

// A letter without case or accent: "É" and "e" compare alike, as the file manager shows them.
char32_t baseLetter(char32_t c) {
    QChar::Decomposition tag = QChar::decompositionTag(c);
    if (tag == QChar::Canonical || tag == QChar::Compat) {
        const QString parts = QChar::decomposition(c);
        if (!parts.isEmpty())
            c = parts.at(0).unicode();
    }
    return QChar::toCaseFolded(c);
}

// The digit run at `i` without leading zeros (one zero stays); `i` moves past the run.
QStringView digitRun(QStringView text, qsizetype& i) {
    const qsizetype begin = i;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        ++i;
    QStringView run = text.mid(begin, i - begin);
    while (run.size() > 1 && run.front() == QLatin1Char('0'))
        run = run.mid(1);
    return run;
}

// The type of a file whose name does not decode: Qt's file APIs cannot open it by that name, so
// the content is read through a descriptor opened on the bytes, as mimeTypeForFile would read it.
QMimeType typeOfUndecodable(const QMimeDatabase& types, const LocalPath& path) {
    const QString name = path.fileName();
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Folders, pipes and devices are never media, whatever their name says.
    if (!S_ISREG(status.st_mode))
        return {};
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    }
    return types.mimeTypeForFileNameAndData(name, &file);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Marks a digit run in a key. Every other character is below '0' or above '9', so a run compares
// with a letter as its first digit would, and with another run by its length, then its digits.
constexpr char32_t kDigitRun = U'0';

} // namespace

namespace MediaFile {

std::optional<PlayerMediaKind> kindByExtension(const QUrl& url) {
    const QFileInfo info(url.path());
    // A name such as ".mkv" is a hidden file without an extension.
    const QString ext = info.completeBaseName().isEmpty() ? QString() : info.suffix().toLower();
    if (ext.isEmpty())
        return std::nullopt;
    if (ConvertKind::videoExtensions().contains(ext))
        return PlayerMediaKind::video;
    if (ConvertKind::audioExtensions().contains(ext))
        return PlayerMediaKind::audio;
    return std::nullopt;
}

std::optional<PlayerMediaKind> kind(const QUrl& url) {
    if (const auto byExtension = kindByExtension(url))
        return byExtension;
    // The default match looks at the name and, where the name is not enough, at the content; a
    // file that cannot be read still gets the type its extension implies.
    const QMimeDatabase types;
    const LocalPath path = LocalPath::fromUrl(url);
    const QMimeType type =
        path.readable() ? types.mimeTypeForFile(url.toLocalFile()) : typeOfUndecodable(types, path);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    if (conformsTo(type, QStringLiteral("video/")))
        return PlayerMediaKind::video;
    if (conformsTo(type, QStringLiteral("audio/")))
        return PlayerMediaKind::audio;
    if (conformsTo(type, QStringLiteral("image/")))
        return PlayerMediaKind::image;
    return std::nullopt;
}

QList<QUrl> siblings(const QUrl& file) {
    // Listed by bytes: QDir leaves out names that do not decode, and its text paths would no
    // longer name them anyway.
    const LocalPath folder = LocalPath::fromUrl(file).cleaned().folder();
    struct Item {
        QString name;
        std::u32string key;
        QUrl url;
    };
    QList<Item> playable;
    // An unreadable folder lists nothing.
    if (const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData())); dir) {
        while (const dirent* item = ::readdir(dir.get())) {
            const QByteArray name(item->d_name);
            // Dot files are hidden (and "." and ".." are no files).
            if (name.startsWith('.'))
                continue;
            const LocalPath path = folder.child(name);
            // Regular files and links to them only: folders are never media, whatever their
            // name, and FIFOs, sockets and devices must not be opened.
            struct stat status {};
            if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
                continue;
            const QUrl url = path.url();
            if (!kind(url))
                continue;
            const QString shown = path.fileName();
            playable.append({shown, sortKey(shown), url});
        }
    }
    std::sort(playable.begin(), playable.end(), [](const Item& a, const Item& b) {
        if (a.name == b.name)
            // Names that only differ in bytes that do not decode still need one fixed order.
            return LocalPath::fromUrl(a.url).bytes() < LocalPath::fromUrl(b.url).bytes();
        return keysInOrder(a.key, a.name, b.key, b.name);
    });
    QList<QUrl> result;
    for (const Item& item : playable)
        result.append(item.url);
    if (result.isEmpty())
        result.append(file);
    return result;
}

std::u32string sortKey(QStringView name) {
    std::u32string key;
    key.reserve(size_t(name.size()) + 4);
    qsizetype i = 0;
    while (i < name.size()) {
        if (name[i] >= QLatin1Char('0') && name[i] <= QLatin1Char('9')) {
            const QStringView run = digitRun(name, i);
            key.push_back(kDigitRun);
            key.push_back(char32_t(run.size()));
            for (QChar digit : run)
                key.push_back(digit.unicode());
            continue;
        }
        key.push_back(baseLetter(name[i].unicode()));
        ++i;
    }
    return key;
}

bool keysInOrder(const std::u32string& keyA, const QString& a, const std::u32string& keyB, const QString& b) {
    if (const int order = keyA.compare(keyB); order != 0)
        return order < 0;
    // Names the file manager deems equal ("a.mp4", "A.mp4") still need one fixed order.
    return a < b;
}

bool namesInOrder(const QString& a, const QString& b) {
    return keysInOrder(sortKey(a), a, sortKey(b), b);
}

} // namespace MediaFile
