#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

namespace Quenara {

// Where in the store the settings live: always the current user's own settings.
enum class RegistryRoot { CurrentUser };

// The one key every setting lives under.
inline const QString sRegKey = QStringLiteral("\\Software\\Halvex\\Quenara\\");

// A stored value could not be read with the type asked for, or could not be written. The message names
// the value; it ends the handler that asked and is shown to the user.
class SettingsError final : public std::runtime_error
{
public:
    SettingsError(const QString &message, const QString &valueName);

    QString message() const { return m_message; }
    QString valueName() const { return m_valueName; }

private:
    QString m_message;
    QString m_valueName;
};

// Each operation opens the store, does its one read or write and closes it again: nothing is kept in
// memory, every read sees what is stored at that moment and every write is stored at once. When the
// store cannot be opened, readers give their defaults, the existence test gives false and writers write
// nothing, all without a word.
bool RegistryValueExists(RegistryRoot root, const QString &key, const QString &name);
void RegistryWriteBool(RegistryRoot root, const QString &key, const QString &name, bool value);
void RegistryWriteString(RegistryRoot root, const QString &key, const QString &name, const QString &value);
void RegistryWriteInteger(RegistryRoot root, const QString &key, const QString &name, qint32 value);
// 1 when the value is absent.
qint32 RegistryReadInteger(RegistryRoot root, const QString &key, const QString &name);
// Empty when the value is absent; the text ends at its first zero character.
QString RegistryReadString(RegistryRoot root, const QString &key, const QString &name);
// False when the value is absent; any nonzero integer is true.
bool RegistryReadBool(RegistryRoot root, const QString &key, const QString &name);

// Where the values are kept: the settings file, or the registry key on Windows.
QString SettingsLocation();

// Told once per run, the first time the settings file is found damaged: the file, and the copy of it
// that was kept beside it before anything was written over it. The readable values are still used.
using SettingsDamageHandler = std::function<void(const QString &settingsFile, const QString &keptCopy)>;
void SetSettingsDamageHandler(SettingsDamageHandler handler);

} // namespace Quenara
