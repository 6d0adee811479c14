#pragma once

#include "settingsstore.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace Quenara::Settings {

// Which value a key is, for the model's `changed` signal.
enum class Id {
    ProfileIndex,
    OutputFolder,
    Language,
    PlaySoundWhenDone,
    ShutdownWhenDone,
    NotifyOnNewVersion,
    SimultaneousConversions,
    ExistingOutput,
    KeepSourceDate,
    LastUpdateCheck,
    WindowGeometry,
    AddFolder,
};
inline constexpr int IdCount = int(Id::AddFolder) + 1;

// One value the program keeps between runs: the name it is stored under (named after the control whose
// state it keeps; users' settings files rely on these names), its type T, and what it reads as when
// absent.
template<typename T> struct Key
{
    Id id;
    QStringView storedName;
    T whenAbsent;
};

// Every stored value, one row each.
inline constexpr Key<int> ProfileIndex {Id::ProfileIndex, u"ComboBox1", 14}; // "Apple iPhone (MPEG4 H.264)"
// Empty: the default output folder.
inline constexpr Key<QStringView> OutputFolder {Id::OutputFolder, u"edOutputDir", u""};
inline constexpr Key<QStringView> Language {Id::Language, u"cbLang", u"English"};
inline constexpr Key<bool> PlaySoundWhenDone {Id::PlaySoundWhenDone, u"CheckBox1", true};
inline constexpr Key<bool> ShutdownWhenDone {Id::ShutdownWhenDone, u"CheckBox2", false};
inline constexpr Key<bool> NotifyOnNewVersion {Id::NotifyOnNewVersion, u"cbxNotifyOnNewVersion", true};
// 0 lets the batch choose from the profile and the cores (AutomaticConversions); 1 and up are that many.
inline constexpr Key<int> SimultaneousConversions {
    Id::SimultaneousConversions, u"sbSimultaneousConversions", 0};
// When a finished output's name is in use by an older file: 0 replaces it, 1 keeps both (see
// ExistingOutput in conversionbatch.h).
inline constexpr Key<int> ExistingOutput {Id::ExistingOutput, u"cbExistingOutput", 0};
// Whether each finished output gets its source's modification time.
inline constexpr Key<bool> KeepSourceDate {Id::KeepSourceDate, u"cbxKeepDate", false};
// See updatestamp.h.
inline constexpr Key<QStringView> LastUpdateCheck {Id::LastUpdateCheck, u"LastUpdateCheck", u""};
// The main window's size, place and maximised state as Qt saves a window's geometry, in base64; empty:
// the designed size, centred.
inline constexpr Key<QStringView> WindowGeometry {Id::WindowGeometry, u"WindowGeometry", u""};
// The folder the user last added files from; empty: the chooser's own start.
inline constexpr Key<QStringView> AddFolder {Id::AddFolder, u"AddFolder", u""};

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
