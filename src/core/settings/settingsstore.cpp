#include "settingsstore.h"

#include "platform/fileoperations.h"
#include "settingsfileformat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace Quenara {

SettingsError::SettingsError(const QString &message, const QString &valueName)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_valueName(valueName)
{ }

namespace {

SettingsStore::ProblemHandler &problemHandler()
{
    static SettingsStore::ProblemHandler handler;
    return handler;
}

[[noreturn]] void throwWrongType(const QString &name)
{
    throw SettingsError(QStringLiteral("Invalid data type for '%1'").arg(name), name);
}

[[noreturn]] void throwWriteFailed(const QString &name, const QString &reason)
{
    QString message = QStringLiteral("Failed to set data for '%1'").arg(name);
    if (!reason.isEmpty())
        message += QStringLiteral(": ") + reason;
    throw SettingsError(message, name);
}

#ifdef Q_OS_WIN

// The registry through QSettings' native format: texts are REG_SZ, integers REG_DWORD.
class KeyAccess final
{
public:
    KeyAccess()
        : m_settings(
            QStringLiteral("HKEY_CURRENT_USER\\") + keyPathToGroup(SettingsKeyPath).replace(u'/', u'\\'),
            QSettings::NativeFormat)
    { }

    bool isOpen() const { return m_settings.status() == QSettings::NoError; }
    std::optional<QVariant> value(const QString &name)
    {
        if (!m_settings.contains(name))
            return std::nullopt;
        return m_settings.value(name);
    }
    void write(const QString &name, const QVariant &value)
    {
        m_settings.setValue(name, value);
        m_settings.sync();
        if (m_settings.status() != QSettings::NoError)
            throwWriteFailed(name, {});
    }

private:
    QSettings m_settings;
};

QString settingsLocationText()
{
    return QStringLiteral("HKEY_CURRENT_USER") + SettingsKeyPath;
}

#else

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Halvex/Quenara.conf");
}

QString settingsLocationText()
{
    return settingsFilePath();
}

std::optional<QString> findName(const QSettings::SettingsMap &values, const QString &fullName)
{
    // Names match without regard to case, as in the registry.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().compare(fullName, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return std::nullopt;
}

void report(SettingsStore::Problem::Kind kind, const QString &path, const QString &copy = {})
{
    static bool told[2] = {false, false};
    if (std::exchange(told[kind], true))
        return;
    if (problemHandler())
        problemHandler()({kind, path, copy});
}

// Keeps what was read of a damaged settings file beside it, once per distinct content: a file that stays
// damaged over many runs leaves one copy, not one per run.
void keepDamagedCopy(const QString &path, const QByteArray &content)
{
    const QString tag
        = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().left(16));
    QString copy = path + QStringLiteral(".damaged-") + tag;
    // The settings may be private: the copy is readable by its owner only, whatever the settings file's
    // own mode, and a link planted under its name is replaced, not written through.
    const QFileInfo existing(copy);
    if (existing.isSymLink() || !existing.isFile()) {
        if (!writePrivateFile(copy, content))
            copy.clear();
    } else {
        // A copy an older version kept readable by everyone.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    report(SettingsStore::Problem::Damaged, path, copy);
}

// What identifies one version of the settings file on disk: another program writing it (a replacement
// by rename included) changes at least one of these.
struct FileStamp
{
    qint64 inode = -1;
    qint64 size = -1;
    qint64 modifiedNs = -1;
    qint64 changedNs = -1;

    bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp {qint64(info.st_ino), qint64(info.st_size),
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// The values of the settings file as last read, with the stamp of the version they came from: the file is
// parsed again only when it has changed.
struct ReadCache
{
    QString path;
    std::optional<FileStamp> stamp;
    QSettings::SettingsMap values;
};

ReadCache &readCache()
{
    static ReadCache cache;
    return cache;
}

// The settings file: read again whenever it has changed on disk, written through a temporary file that
// replaces it only once complete, under a lock shared by every running copy of the program.
class KeyAccess final
{
public:
    KeyAccess()
        : m_path(settingsFilePath())
        , m_group(keyPathToGroup(SettingsKeyPath))
    {
        m_open = load();
    }

    bool isOpen() const { return m_open; }

    std::optional<QVariant> value(const QString &name) const
    {
        const std::optional<QString> stored = findName(m_values, fullName(name));
        if (!stored)
            return std::nullopt;
        return m_values.value(*stored);
    }

    void write(const QString &name, const QVariant &value)
    {
        const QFileInfo file(m_path);
        if (!QDir().mkpath(file.absolutePath()))
            return; // the store cannot be opened: nothing is written
        QLockFile lock(m_path + QStringLiteral(".lock"));
        if (!lock.tryLock(10000))
            throwWriteFailed(name, QStringLiteral("the settings file is locked by another program"));
        // Another copy of the program may have written since this operation began.
        if (!load())
            return;
        if (const std::optional<QString> stored = findName(m_values, fullName(name))) {
            // Storing what is already there writes nothing.
            const QVariant current = m_values.value(*stored);
            if (*stored == fullName(name) && current.typeId() == value.typeId() && current == value)
                return;
            m_values.remove(*stored);
        }
        m_values.insert(fullName(name), value);

        QSaveFile save(m_path);
        if (!save.open(QIODevice::WriteOnly))
            throwWriteFailed(name, save.errorString());
        const QByteArray text = formatSettingsText(m_values);
        if (save.write(text) != text.size() || !save.commit())
            throwWriteFailed(name, save.errorString());
        readCache() = {m_path, stampOf(m_path), m_values};
    }

private:
    QString fullName(const QString &name) const { return m_group.isEmpty() ? name : m_group + u'/' + name; }

    bool load()
    {
        m_values.clear();
        const QFileInfo info(m_path);
        if (!info.exists() && !info.isSymLink())
            return true;
        ReadCache &cache = readCache();
        const std::optional<FileStamp> stamp = info.isFile() ? stampOf(m_path) : std::nullopt;
        if (stamp && cache.path == m_path && cache.stamp == stamp) {
            m_values = cache.values;
            return true;
        }
        // Only a regular file is opened: a FIFO or device would hold the program before it shows anything.
        QFile file(m_path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            report(SettingsStore::Problem::Unreadable, m_path);
            return false;
        }
        const QByteArray content = file.read(MaxSettingsFileSize + 1);
        const ParsedSettings parsed = parseSettingsText(content);
        m_values = parsed.values;
        if (parsed.damagedLines > 0)
            keepDamagedCopy(m_path, content);
        // A file that changed while it was read is read again next time.
        if (stamp && stampOf(m_path) == stamp)
            cache = {m_path, stamp, m_values};
        return true;
    }

    QString m_path;
    QString m_group;
    QSettings::SettingsMap m_values;
    bool m_open = false;
};

#endif

// The store as a ReadingSnapshot read it, while one exists.
std::unique_ptr<KeyAccess> &heldAccess()
{
    static std::unique_ptr<KeyAccess> access;
    return access;
}

std::optional<QVariant> readStored(const QString &name)
{
    if (KeyAccess *held = heldAccess().get())
        return held->isOpen() ? held->value(name) : std::nullopt;
    KeyAccess access;
    return access.isOpen() ? access.value(name) : std::nullopt;
}

qint32 toInteger(const QVariant &stored, const QString &name)
{
    if (stored.typeId() != QMetaType::Int && stored.typeId() != QMetaType::UInt)
        throwWrongType(name);
    return static_cast<qint32>(stored.toLongLong());
}

} // namespace

namespace SettingsStore {

ReadingSnapshot::ReadingSnapshot()
    : m_outermost(!heldAccess())
{
    if (m_outermost)
        heldAccess() = std::make_unique<KeyAccess>();
}

ReadingSnapshot::~ReadingSnapshot()
{
    if (m_outermost)
        heldAccess().reset();
}

bool contains(const QString &name)
{
    return readStored(name).has_value();
}

void writeFlag(const QString &name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

void writeText(const QString &name, const QString &value)
{
    KeyAccess().write(name, value);
}

void writeInteger(const QString &name, qint32 value)
{
    KeyAccess().write(name, value);
}

qint32 readInteger(const QString &name)
{
    const std::optional<QVariant> stored = readStored(name);
    return stored ? toInteger(*stored, name) : 1;
}

QString readText(const QString &name)
{
    const std::optional<QVariant> stored = readStored(name);
    if (!stored)
        return {};
    if (stored->typeId() != QMetaType::QString)
        throwWrongType(name);
    QString text = stored->toString();
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

bool readFlag(const QString &name)
{
    const std::optional<QVariant> stored = readStored(name);
    return stored && toInteger(*stored, name) != 0;
}

QString location()
{
    return settingsLocationText();
}

void setProblemHandler(ProblemHandler handler)
{
    problemHandler() = std::move(handler);
}

} // namespace SettingsStore

} // namespace Quenara
