#pragma once

#include "settings.h"

#include <QObject>
#include <QVariant>
#include <array>

namespace Quenara {

// The program's settings as one model that windows show and the engine reads: each key of the table in
// settings.h has a live value, which the settings dialog changes and the batch, the update check and the
// command line read. Every change is stored at once and announced with `changed`. The live values start
// as the keys' values for "absent" and are loaded from the store by restoreOptions().
class SettingsModel final : public QObject
{
    Q_OBJECT

public:
    static SettingsModel &instance();

    bool value(Settings::Key<bool> key) const;
    int value(Settings::Key<int> key) const;
    QString value(Settings::Key<QStringView> key) const;

    // Sets the live value, announces it, and stores it: a store that refuses it raises SettingsError,
    // and the live value stays what the user chose.
    void set(Settings::Key<bool> key, bool value);
    void set(Settings::Key<int> key, int value);
    void set(Settings::Key<QStringView> key, const QString &value);

    // Loads the options (sound, shutdown, update notice, simultaneous conversions, what to do with an
    // existing output, the source's date, language) from the
    // store, in that order, after setting every one back to its value for "absent". A value stored with
    // the wrong type raises SettingsError: the options before it are loaded, those after it keep their
    // values for "absent".
    void restoreOptions();

    // The number of simultaneous conversions is kept within 0 (automatic) and what this machine has.
    static int maximumSimultaneousConversions();

signals:
    void changed(Quenara::Settings::Id id);

private:
    SettingsModel() = default;
    void setLive(Settings::Id id, const QVariant &value);

    std::array<QVariant, Settings::IdCount> m_live;
};

} // namespace Quenara
