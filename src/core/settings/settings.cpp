/*
 * Connects the typed keys to the store: the key's type selects the overload, and with it the
 * store's reader or writer for that type.
 */
#include "settings.h"

namespace Quenara::Settings {

std::optional<int> stored(Key<int> key)
{
    const QString name = key.storedName.toString();
    // Presence is asked first because readInteger gives 1 for a missing name, which would pass for
    // a stored 1 and hide the key's own value for "absent".
    if (!SettingsStore::contains(name))
        return std::nullopt;
    return SettingsStore::readInteger(name);
}

std::optional<bool> stored(Key<bool> key)
{
    const QString name = key.storedName.toString();
    if (!SettingsStore::contains(name))
        return std::nullopt;
    return SettingsStore::readFlag(name);
}

std::optional<QString> stored(Key<QStringView> key)
{
    const QString name = key.storedName.toString();
    if (!SettingsStore::contains(name))
        return std::nullopt;
    return SettingsStore::readText(name);
}

void store(Key<int> key, int value)
{
    SettingsStore::writeInteger(key.storedName.toString(), value);
}

void store(Key<bool> key, bool value)
{
    SettingsStore::writeFlag(key.storedName.toString(), value);
}

void store(Key<QStringView> key, const QString &value)
{
    SettingsStore::writeText(key.storedName.toString(), value);
}

} // namespace Quenara::Settings
