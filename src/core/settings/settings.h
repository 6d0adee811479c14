#pragma once

#include "settingsstore.h"

#include <QString>
#include <QStringView>
#include <iterator>
#include <optional>
#include <variant>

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
// Which start-up step loads a value. A value stored with the wrong type ends its step: the values after
// it in the same step keep their values for "absent", and the step's window tells the user. A value read
// only when it is used (`WhenUsed`) is told by the one that uses it.
enum class Restore { MainWindow, Options, WhenUsed };

// One value the program keeps between runs: the name it is stored under (named after the control whose
// state it keeps; users' settings files rely on these names), its type T, what it reads as when absent,
// and the step that loads it.
template<typename T> struct Key
{
    Id id;
    QStringView storedName;
    T whenAbsent;
    Restore restoredBy = Restore::WhenUsed;
};

// Every stored value, one row each.
inline constexpr Key<QStringView> OutputFolder {
    Id::OutputFolder, u"edOutputDir", u"", Restore::MainWindow}; // empty: the default output folder
inline constexpr Key<int> ProfileIndex {
    Id::ProfileIndex, u"ComboBox1", 14, Restore::MainWindow}; // "Apple iPhone (MPEG4 H.264)"
inline constexpr Key<bool> PlaySoundWhenDone {Id::PlaySoundWhenDone, u"CheckBox1", true, Restore::Options};
inline constexpr Key<bool> ShutdownWhenDone {Id::ShutdownWhenDone, u"CheckBox2", false, Restore::Options};
inline constexpr Key<bool> NotifyOnNewVersion {
    Id::NotifyOnNewVersion, u"cbxNotifyOnNewVersion", true, Restore::Options};
// 0 lets the batch choose from the profile and the cores (AutomaticConversions); 1 and up are that many.
inline constexpr Key<int> SimultaneousConversions {
    Id::SimultaneousConversions, u"sbSimultaneousConversions", 0, Restore::Options};
// When a finished output's name is in use by an older file: 0 replaces it, 1 keeps both (see
// ExistingOutput in batchoptions.h).
inline constexpr Key<int> ExistingOutput {Id::ExistingOutput, u"cbExistingOutput", 0, Restore::Options};
// Whether each finished output gets its source's modification time.
inline constexpr Key<bool> KeepSourceDate {Id::KeepSourceDate, u"cbxKeepDate", false, Restore::Options};
// The language file's name without ".ini"; an empty stored text also means English.
inline constexpr Key<QStringView> Language {Id::Language, u"cbLang", u"English", Restore::Options};
// See updatestamp.h.
inline constexpr Key<QStringView> LastUpdateCheck {Id::LastUpdateCheck, u"LastUpdateCheck", u""};
// The main window's size, place and maximised state as Qt saves a window's geometry, in base64; empty:
// the designed size, centred.
inline constexpr Key<QStringView> WindowGeometry {Id::WindowGeometry, u"WindowGeometry", u""};
// The folder the user last added files from; empty: the chooser's own start.
inline constexpr Key<QStringView> AddFolder {Id::AddFolder, u"AddFolder", u""};

// The table, in the order the values are loaded at start-up.
using AnyKey = std::variant<Key<bool>, Key<int>, Key<QStringView>>;
inline constexpr AnyKey AllKeys[] = {OutputFolder, ProfileIndex, PlaySoundWhenDone, ShutdownWhenDone,
    NotifyOnNewVersion, SimultaneousConversions, ExistingOutput, KeepSourceDate, Language, LastUpdateCheck,
    WindowGeometry, AddFolder};
inline constexpr int IdCount = int(std::size(AllKeys));

constexpr Id idOf(const AnyKey &key)
{
    return std::visit([](const auto &row) { return row.id; }, key);
}

// Each Id has its one row: the model keeps a value per Id, indexed by it.
consteval bool eachIdOnce()
{
    for (int id = 0; id < IdCount; ++id) {
        int rows = 0;
        for (const AnyKey &key : AllKeys)
            rows += int(idOf(key)) == id ? 1 : 0;
        if (rows != 1)
            return false;
    }
    return true;
}
static_assert(eachIdOnce(), "every Id has exactly one row in AllKeys");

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

// Stores the value, at once or, while another program holds the settings file, as soon as it lets go (see
// SettingsStore); SettingsError when the store refuses it.
void store(Key<int> key, int value);
void store(Key<bool> key, bool value);
void store(Key<QStringView> key, const QString &value);

} // namespace Quenara::Settings
