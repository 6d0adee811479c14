#pragma once

#include "settingsstore.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace Quenara::Settings {

// One value the program keeps between runs: the name it is stored under (named after the control whose
// state it keeps; users' settings files rely on these names), its type T, and what it reads as when
// absent.
template<typename T> struct Key
{
    QStringView storedName;
    T whenAbsent;
};

// Every stored value, one row each.
inline constexpr Key<int> ProfileIndex {u"ComboBox1", 14}; // "Apple iPhone (MPEG4 H.264)"
inline constexpr Key<QStringView> OutputFolder {u"edOutputDir", u""}; // empty: the default output folder
inline constexpr Key<QStringView> Language {u"cbLang", u"English"};
inline constexpr Key<bool> PlaySoundWhenDone {u"CheckBox1", true};
inline constexpr Key<bool> ShutdownWhenDone {u"CheckBox2", false};
inline constexpr Key<bool> NotifyOnNewVersion {u"cbxNotifyOnNewVersion", true};
inline constexpr Key<int> SimultaneousConversions {u"sbSimultaneousConversions", 1};
inline constexpr Key<QStringView> LastUpdateCheck {u"LastUpdateCheck", u""}; // see updatestamp.h

// The stored value; nothing when it is absent. A value stored with another type raises SettingsError
// naming it.
std::optional<int> stored(Key<int> key);
std::optional<bool> stored(Key<bool> key);
std::optional<QString> stored(Key<QStringView> key);

// The stored value, or the key's value for "absent".
inline int value(Key<int> key)
{
    return stored(key).value_or(key.whenAbsent);
}
inline bool value(Key<bool> key)
{
    return stored(key).value_or(key.whenAbsent);
}
inline QString value(Key<QStringView> key)
{
    return stored(key).value_or(key.whenAbsent.toString());
}

// Stores the value at once; SettingsError when the store refuses it.
void store(Key<int> key, int value);
void store(Key<bool> key, bool value);
void store(Key<QStringView> key, const QString &value);

} // namespace Quenara::Settings
