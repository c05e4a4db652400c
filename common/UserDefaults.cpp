/*
 * Keeps typed settings in a QSettings file. Values are tagged with their type on write and decoded
 * on read, so booleans and numbers come back as themselves from an INI file. Each public access
 * takes one mutex. A change is written to disk at once unless it happens inside a transaction; a
 * transaction also holds a lock file beside the settings file across processes. The typed getters
 * return an empty or zero value when the stored type does not match.
 */
#include "common/UserDefaults.h"

#include "common/MediaApp.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Tags for values whose type an INI file would otherwise lose.
const QString kTag = QStringLiteral("typed:");
// For example, true is stored as "typed:bool:true" and 3 as "typed:int:3".
const QString kBool = QStringLiteral("typed:bool:");
const QString kInt = QStringLiteral("typed:int:");
const QString kDouble = QStringLiteral("typed:double:");
const QString kText = QStringLiteral("typed:text:");

QVariant encode(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return kBool + (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // Signed, unsigned-int and short values are all written through toLongLong, so they read
        // back as qint64.
        return kInt + QString::number(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        // 17 significant digits make the text read back to the same double.
        return kDouble + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QString: {
        const QString text = value.toString();
        // A text that happens to look like a tag is escaped so it reads back as text.
        return text.startsWith(kTag) ? QVariant(kText + text) : value;
    }
    default:
        return value;
    }
}

// Non-strings and untagged strings pass through unchanged; a string with the tag prefix but an
// unknown kind is returned as stored.
QVariant decode(const QVariant& raw) {
    if (raw.typeId() != QMetaType::QString)
        return raw;
    const QString text = raw.toString();
    if (!text.startsWith(kTag))
        return raw;
    if (text.startsWith(kBool))
        return text.mid(kBool.size()) == QLatin1String("true");
    if (text.startsWith(kInt))
        return text.mid(kInt.size()).toLongLong();
    if (text.startsWith(kDouble))
        return text.mid(kDouble.size()).toDouble();
    if (text.startsWith(kText))
        return text.mid(kText.size());
    return raw;
}

// On Linux the native format is an INI file named <application>.conf.
std::unique_ptr<QSettings> openMediaSettings() {
    // When MediaApp::isHalcyrin() is false, the settings file under MediaApp::halcyrinID is shared
    // if it opens without error and is writable. Otherwise the file is named by the app's
    // identifier, or by its name when the identifier is empty.
    if (!MediaApp::isHalcyrin()) {
        auto suite = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QStringLiteral("Halcyrin"), MediaApp::halcyrinID);
        if (suite->status() == QSettings::NoError && suite->isWritable())
            return suite;
    }
    const QString own = MediaApp::identifier().isEmpty() ? MediaApp::name() : MediaApp::identifier();
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Halcyrin"), own);
}

} // namespace

bool UserDefaults::isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

UserDefaults& UserDefaults::media() {
    // Created on first use and never deleted, so the reference stays valid until the process ends.
    static UserDefaults* store = new UserDefaults(openMediaSettings());
    return *store;
}

UserDefaults::UserDefaults(const QString& iniFile)
    : UserDefaults(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings)) {}

QString UserDefaults::fileName() const {
    QMutexLocker locker(&m_lock);
    return m_settings->fileName();
}

bool UserDefaults::contains(const QString& key) const {
    QMutexLocker locker(&m_lock);
    return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString& key) const {
    QMutexLocker locker(&m_lock);
    // A missing key gives an invalid QVariant, which every typed getter maps to its empty or zero
    // value.
    if (!m_settings->contains(key))
        return {};
    return decode(m_settings->value(key));
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    QMutexLocker locker(&m_lock);
    // Setting an invalid QVariant removes the key instead of storing it.
    if (!value.isValid())
        m_settings->remove(key);
    else
        m_settings->setValue(key, encode(value));
    writeOut();
}

void UserDefaults::remove(const QString& key) {
    QMutexLocker locker(&m_lock);
    m_settings->remove(key);
    writeOut();
}

void UserDefaults::sync() {
    QMutexLocker locker(&m_lock);
    m_settings->sync();
}

void UserDefaults::writeOut() {
    // Called with the mutex held. Inside a transaction, the sync is left to the outermost
    // transaction's end.
    if (m_transactions == 0)
        m_settings->sync();
}

void UserDefaults::transaction(const std::function<void()>& change) {
    QMutexLocker locker(&m_lock);
    // Beside the file, not the file itself: QSettings replaces the file on every write.
    const QByteArray lockPath = QFile::encodeName(m_settings->fileName() + QStringLiteral(".transaction"));
    // Only the outermost transaction opens the lock file. If the file cannot be opened, the change
    // still runs, but without the cross-process lock.
    const int fd =
        m_transactions == 0 ? ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
        // Retries the lock when a signal interrupts the wait.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Syncing first loads other processes' writes, so the change works on current values and the
    // final sync does not undo them.
    if (m_transactions == 0)
        m_settings->sync(); // what other processes wrote up to now
    ++m_transactions;
    change();
    --m_transactions;
    if (m_transactions == 0)
        m_settings->sync();
    if (fd >= 0)
        ::close(fd); // releases the lock
}

QString UserDefaults::string(const QString& key) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool UserDefaults::boolean(const QString& key) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::Bool && v.toBool();
}

double UserDefaults::number(const QString& key) const {
    const QVariant v = value(key);
    return isNumber(v) ? v.toDouble() : 0.0;
}

qint64 UserDefaults::integer(const QString& key) const {
    const QVariant v = value(key);
    // Truncates toward zero, so a stored 2.9 gives 2.
    return isNumber(v) ? qint64(v.toDouble()) : 0;
}

QByteArray UserDefaults::data(const QString& key) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QStringList UserDefaults::stringArray(const QString& key) const {
    const QVariant v = value(key);
    // An INI file stores a one-element list as a plain text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString)
        return {v.toString()};
    // A QVariantList is converted item by item to text.
    if (v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    return {};
}

QVariantMap UserDefaults::map(const QString& key) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QList<double> UserDefaults::numbers(const QString& key) const {
    QList<double> result;
    const QVariant v = value(key);
    // Anything that is not a list or a string gives an empty result. One item that does not parse
    // empties the whole result, so ["1", "x"] gives {}.
    if (v.typeId() != QMetaType::QStringList && v.typeId() != QMetaType::QString &&
        v.typeId() != QMetaType::QVariantList)
        return result;
    for (const QString& item : stringArray(key)) {
        bool ok = false;
        const double n = item.toDouble(&ok);
        if (!ok)
            return {};
        result.append(n);
    }
    return result;
}

void UserDefaults::setData(const QString& key, const QByteArray& data) {
    setValue(key, data);
}

void UserDefaults::setStringArray(const QString& key, const QStringList& list) {
    setValue(key, list);
}

void UserDefaults::setMap(const QString& key, const QVariantMap& map) {
    setValue(key, map);
}

void UserDefaults::setNumbers(const QString& key, const QList<double>& numbers) {
    // Stored as texts with 17 digits, so a one-number list comes back through stringArray's
    // single-string case.
    QStringList texts;
    for (double n : numbers)
        texts.append(QString::number(n, 'g', 17));
    setValue(key, texts);
}
