#pragma once

#include "settings.h"

#include <QObject>
#include <QVariant>
#include <array>
#include <optional>

namespace Quenara {

// The program's settings: every key of the table in settings.h with its live value, loaded whole from the
// store once at start-up (load()). The windows are views of it (the profile list, the output folder box,
// the settings dialog): a choice in one of them sets the model, which stores it at once and announces it
// with `changed`, and every view shows the model. The batch is given its options from it when it starts
// (batchoptions.h); the update notice reads it.
class SettingsModel final : public QObject
{
    Q_OBJECT

public:
    explicit SettingsModel(QObject *parent = nullptr);

    // Loads every value of the table from the store, in the table's order, after setting every one back
    // to its value for "absent". A value stored with the wrong type is kept as a load error (see
    // raiseLoadError) and ends its start-up step: the values after it in the same step are not loaded.
    void load();

    bool value(Settings::Key<bool> key) const;
    int value(Settings::Key<int> key) const;
    QString value(Settings::Key<QStringView> key) const;

    // Sets the live value, announces it, and stores it: a store that refuses it raises SettingsError,
    // and the live value stays what the user chose.
    void set(Settings::Key<bool> key, bool value);
    void set(Settings::Key<int> key, int value);
    void set(Settings::Key<QStringView> key, const QString &value);
    // Sets and announces the live value without storing it: the default output folder shown at start-up,
    // a folder being typed until it is confirmed.
    void setUnstored(Settings::Key<QStringView> key, const QString &value);
    void setUnstored(Settings::Key<int> key, int value);

    // Whether the value was in the store when loaded, or has been stored since.
    bool isStored(Settings::Id id) const { return m_stored.at(int(id)); }
    // Raises the SettingsError met loading this value, if any; a value set since has none.
    void raiseLoadError(Settings::Id id) const;
    // Raises the SettingsError that ended this start-up step, if any.
    void raiseLoadError(Settings::Restore step) const;

    // The number of simultaneous conversions is kept within 0 (automatic) and what this machine has.
    static int maximumSimultaneousConversions();

signals:
    void changed(Quenara::Settings::Id id);

private:
    void setLive(Settings::Id id, const QVariant &value);
    template<typename T> void load(const Settings::Key<T> &key);
    // A stored number kept within what the setting allows.
    static int bounded(Settings::Id id, int value);

    std::array<QVariant, Settings::IdCount> m_live;
    std::array<bool, Settings::IdCount> m_stored {};
    std::array<std::optional<SettingsError>, Settings::IdCount> m_loadErrors;
};

} // namespace Quenara
