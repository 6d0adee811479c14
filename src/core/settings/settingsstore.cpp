#include "settingsstore.h"

#include "platform/fileoperations.h"
#include "settingsfileformat.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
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

// A value this program has written that is not in the store yet.
struct PendingWrite
{
    QString name;
    QVariant value;
};

// The writes waiting for the settings file's lock, oldest first; one per value.
QList<PendingWrite> &pendingList()
{
    static QList<PendingWrite> writes;
    return writes;
}

std::optional<QVariant> pendingValue(const QString &name)
{
    // Names match without regard to case, as in the store.
    for (const PendingWrite &write : std::as_const(pendingList())) {
        if (write.name.compare(name, Qt::CaseInsensitive) == 0)
            return write.value;
    }
    return std::nullopt;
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

// The registry takes each write at once: nothing ever waits.
void writeValue(const QString &name, const QVariant &value)
{
    KeyAccess().write(name, value);
}

bool storePending(int)
{
    return true;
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

    enum class Outcome {
        Stored, // or nothing to store: the store cannot be opened, or holds every value already
        Locked,
    };

    // Stores `writes` in their order in one new version of the file, under the lock shared by every running
    // copy of the program, waiting for that lock at most `lockWaitMs`. A failed write throws, naming the
    // last value.
    Outcome store(const QList<PendingWrite> &writes, int lockWaitMs)
    {
        const QFileInfo file(m_path);
        if (!QDir().mkpath(file.absolutePath()))
            return Outcome::Stored; // the store cannot be opened: nothing is written
        QLockFile lock(m_path + QStringLiteral(".lock"));
        if (!lock.tryLock(lockWaitMs)) {
            if (lock.error() == QLockFile::LockFailedError)
                return Outcome::Locked; // held by another program
            throwWriteFailed(writes.last().name, QStringLiteral("the settings file's lock cannot be made"));
        }
        // Another copy of the program may have written since this operation began.
        if (!load())
            return Outcome::Stored;
        bool changed = false;
        for (const PendingWrite &write : writes) {
            const QString name = fullName(write.name);
            if (const std::optional<QString> stored = findName(m_values, name)) {
                // Storing what is already there writes nothing.
                const QVariant current = m_values.value(*stored);
                if (*stored == name && current.typeId() == write.value.typeId() && current == write.value)
                    continue;
                m_values.remove(*stored);
            }
            m_values.insert(name, write.value);
            changed = true;
        }
        if (!changed)
            return Outcome::Stored;

        const QString &named = writes.last().name;
        QSaveFile save(m_path);
        if (!save.open(QIODevice::WriteOnly))
            throwWriteFailed(named, save.errorString());
        const QByteArray text = formatSettingsText(m_values);
        if (save.write(text) != text.size() || !save.commit())
            throwWriteFailed(named, save.errorString());
        readCache() = {m_path, stampOf(m_path), m_values};
        return Outcome::Stored;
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

// How long a program without an event loop on its thread, and every program at its end, waits for another
// program to let go of the settings file.
constexpr int LockWaitMs = 10000;
// How often waiting writes try the lock again.
constexpr int RetryIntervalMs = 250;

// Whether a write that finds the file locked can wait in the list: the application's event loop runs on
// this thread to retry it, and the application's end stores it.
bool canDefer()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && !QCoreApplication::closingDown()
        && QThread::currentThread() == application->thread();
}

// Puts `write` last in `writes`, in place of an earlier write of the same value.
void enqueue(QList<PendingWrite> &writes, PendingWrite write)
{
    writes.removeIf([&write](const PendingWrite &earlier) {
        return earlier.name.compare(write.name, Qt::CaseInsensitive) == 0;
    });
    writes.append(std::move(write));
}

enum class FlushResult { Done, Locked, Failed };

FlushResult flush(int lockWaitMs)
{
    QList<PendingWrite> &writes = pendingList();
    if (writes.isEmpty())
        return FlushResult::Done;
    try {
        if (KeyAccess().store(writes, lockWaitMs) == KeyAccess::Outcome::Locked)
            return FlushResult::Locked;
    } catch (const SettingsError &error) {
        // Kept: the next write, or the end of the program, tries them again.
        qWarning("%s", qPrintable(error.message()));
        return FlushResult::Failed;
    }
    writes.clear();
    return FlushResult::Done;
}

void storeAtExit()
{
    const qsizetype waiting = pendingList().size();
    if (flush(LockWaitMs) != FlushResult::Done)
        qWarning("%d settings could not be stored: the settings file stayed locked or could not be written",
            int(waiting));
}

// Tries the waiting writes again from the event loop until they are stored, and once more, waiting a
// while, when the application ends.
void scheduleRetry()
{
    static bool storedAtExit = false;
    if (!std::exchange(storedAtExit, true)) {
        qAddPostRoutine([] {
            storedAtExit = false;
            storeAtExit();
        });
    }
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(RetryIntervalMs);
        QObject::connect(timer, &QTimer::timeout, timer, [] {
            // A file that cannot be written is not tried again until the next write.
            if (flush(0) != FlushResult::Locked)
                timer->stop();
        });
    }
    if (!timer->isActive())
        timer->start();
}

// Stores the value at once when the settings file's lock is free. When another program holds it, the
// value waits in the list, after the writes already waiting, and this program's reads see it from now on:
// the window's thread never waits for another program.
void writeValue(const QString &name, const QVariant &value)
{
    QList<PendingWrite> writes = pendingList();
    enqueue(writes, {name, value});
    const bool deferrable = canDefer();
    // A failed write throws and leaves the list as it was.
    if (KeyAccess().store(writes, deferrable ? 0 : LockWaitMs) == KeyAccess::Outcome::Stored) {
        pendingList().clear();
        return;
    }
    if (!deferrable)
        throwWriteFailed(name, QStringLiteral("the settings file is locked by another program"));
    pendingList() = std::move(writes);
    scheduleRetry();
}

bool storePending(int lockWaitMs)
{
    return flush(lockWaitMs) == FlushResult::Done;
}

#endif

// The store as a ReadingSnapshot read it, while one exists.
std::unique_ptr<KeyAccess> &heldAccess()
{
    static std::unique_ptr<KeyAccess> access;
    return access;
}

std::optional<QVariant> readStored(const QString &name)
{
    // This program's own writes that wait for the lock come first, a held reading of the store next.
    if (std::optional<QVariant> pending = pendingValue(name))
        return pending;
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
    writeValue(name, value);
}

void writeInteger(const QString &name, qint32 value)
{
    writeValue(name, value);
}

int pendingWrites()
{
    return int(pendingList().size());
}

bool flushPendingWrites(int lockWaitMs)
{
    return storePending(lockWaitMs);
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
