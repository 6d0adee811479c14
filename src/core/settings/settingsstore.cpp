#include "settingsstore.h"

#include "settingsfileformat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <optional>

namespace Quenara {

SettingsError::SettingsError(const QString &message, const QString &valueName)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_valueName(valueName)
{ }

namespace {

SettingsDamageHandler &DamageHandler()
{
    static SettingsDamageHandler handler;
    return handler;
}

[[noreturn]] void ThrowWrongType(const QString &name)
{
    throw SettingsError(QStringLiteral("Invalid data type for '%1'").arg(name), name);
}

[[noreturn]] void ThrowWriteFailed(const QString &name, const QString &reason)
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
    KeyAccess(RegistryRoot, const QString &key)
        : m_settings(QStringLiteral("HKEY_CURRENT_USER\\") + KeyPathToGroup(key).replace(u'/', u'\\'),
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
            ThrowWriteFailed(name, {});
    }

private:
    QSettings m_settings;
};

QString SettingsLocationText()
{
    return QStringLiteral("HKEY_CURRENT_USER") + sRegKey;
}

#else

QString SettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Halvex/Quenara.conf");
}

QString SettingsLocationText()
{
    return SettingsFilePath();
}

std::optional<QString> FindName(const QSettings::SettingsMap &values, const QString &fullName)
{
    // Names match without regard to case, as in the registry.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().compare(fullName, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return std::nullopt;
}

// Keeps a copy of a damaged settings file beside it and tells the user, once per run.
void KeepDamagedCopy(const QString &path)
{
    static bool told = false;
    if (told)
        return;
    told = true;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = path + QStringLiteral(".damaged-") + stamp;
    for (int attempt = 2; QFileInfo::exists(copy); ++attempt)
        copy = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(attempt);
    if (!QFile::copy(path, copy))
        copy.clear();
    if (DamageHandler())
        DamageHandler()(path, copy);
}

// The settings file: read whole at every operation, written through a temporary file that replaces it
// only once complete, under a lock shared by every running copy of the program.
class KeyAccess final
{
public:
    KeyAccess(RegistryRoot, const QString &key)
        : m_path(SettingsFilePath())
        , m_group(KeyPathToGroup(key))
    {
        m_open = load();
    }

    bool isOpen() const { return m_open; }

    std::optional<QVariant> value(const QString &name) const
    {
        const std::optional<QString> stored = FindName(m_values, fullName(name));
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
            ThrowWriteFailed(name, QStringLiteral("the settings file is locked by another program"));
        // Another copy of the program may have written since this operation began.
        if (!load())
            return;
        if (const std::optional<QString> stored = FindName(m_values, fullName(name)))
            m_values.remove(*stored);
        m_values.insert(fullName(name), value);

        QSaveFile save(m_path);
        if (!save.open(QIODevice::WriteOnly))
            ThrowWriteFailed(name, save.errorString());
        const QByteArray text = FormatSettingsText(m_values);
        if (save.write(text) != text.size() || !save.commit())
            ThrowWriteFailed(name, save.errorString());
    }

private:
    QString fullName(const QString &name) const { return m_group.isEmpty() ? name : m_group + u'/' + name; }

    bool load()
    {
        m_values.clear();
        QFile file(m_path);
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const ParsedSettings parsed = ParseSettingsText(file.read(MaxSettingsFileSize + 1));
        m_values = parsed.values;
        if (parsed.damagedLines > 0)
            KeepDamagedCopy(m_path);
        return true;
    }

    QString m_path;
    QString m_group;
    QSettings::SettingsMap m_values;
    bool m_open = false;
};

#endif

std::optional<QVariant> ReadStored(RegistryRoot root, const QString &key, const QString &name)
{
    KeyAccess access(root, key);
    return access.isOpen() ? access.value(name) : std::nullopt;
}

qint32 ToInteger(const QVariant &stored, const QString &name)
{
    if (stored.typeId() != QMetaType::Int && stored.typeId() != QMetaType::UInt)
        ThrowWrongType(name);
    return static_cast<qint32>(stored.toLongLong());
}

} // namespace

bool RegistryValueExists(RegistryRoot root, const QString &key, const QString &name)
{
    return ReadStored(root, key, name).has_value();
}

void RegistryWriteBool(RegistryRoot root, const QString &key, const QString &name, bool value)
{
    RegistryWriteInteger(root, key, name, value ? 1 : 0);
}

void RegistryWriteString(RegistryRoot root, const QString &key, const QString &name, const QString &value)
{
    KeyAccess(root, key).write(name, value);
}

void RegistryWriteInteger(RegistryRoot root, const QString &key, const QString &name, qint32 value)
{
    KeyAccess(root, key).write(name, value);
}

qint32 RegistryReadInteger(RegistryRoot root, const QString &key, const QString &name)
{
    const std::optional<QVariant> stored = ReadStored(root, key, name);
    return stored ? ToInteger(*stored, name) : 1;
}

QString RegistryReadString(RegistryRoot root, const QString &key, const QString &name)
{
    const std::optional<QVariant> stored = ReadStored(root, key, name);
    if (!stored)
        return {};
    if (stored->typeId() != QMetaType::QString)
        ThrowWrongType(name);
    QString text = stored->toString();
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

bool RegistryReadBool(RegistryRoot root, const QString &key, const QString &name)
{
    const std::optional<QVariant> stored = ReadStored(root, key, name);
    return stored && ToInteger(*stored, name) != 0;
}

QString SettingsLocation()
{
    return SettingsLocationText();
}

void SetSettingsDamageHandler(SettingsDamageHandler handler)
{
    DamageHandler() = std::move(handler);
}

} // namespace Quenara
