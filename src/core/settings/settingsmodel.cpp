/*
 * Keeps a live value, a stored mark and a load error per key, in arrays indexed by the key's Id.
 * An invalid QVariant means that no value is set, and reading then falls back to the key's value
 * for "absent". Live values change only through setLive, which drops the load error and announces
 * real changes.
 */
#include "settingsmodel.h"

#include <QThread>

namespace Quenara {

SettingsModel::SettingsModel(QObject *parent)
    : QObject(parent)
{ }

int SettingsModel::maximumSimultaneousConversions()
{
    return qMax(1, QThread::idealThreadCount());
}

int SettingsModel::bounded(Settings::Id id, int value)
{
    switch (id) {
    case Settings::Id::SimultaneousConversions:
        // With 8 threads, 12 becomes 8 and -3 becomes 0.
        return qBound(0, value, maximumSimultaneousConversions());
    case Settings::Id::ExistingOutput:
        return qBound(0, value, 1);
    default:
        return value;
    }
}

bool SettingsModel::value(Settings::Key<bool> key) const
{
    const QVariant &live = m_live.at(int(key.id));
    return live.isValid() ? live.toBool() : key.whenAbsent;
}

int SettingsModel::value(Settings::Key<int> key) const
{
    const QVariant &live = m_live.at(int(key.id));
    return live.isValid() ? live.toInt() : key.whenAbsent;
}

QString SettingsModel::value(Settings::Key<QStringView> key) const
{
    const QVariant &live = m_live.at(int(key.id));
    return live.isValid() ? live.toString() : key.whenAbsent.toString();
}

void SettingsModel::set(Settings::Key<bool> key, bool value)
{
    setLive(key.id, value);
    Settings::store(key, value);
    // Reached only when the store did not throw; after a refusal the mark keeps its earlier state.
    m_stored[int(key.id)] = true;
}

void SettingsModel::set(Settings::Key<int> key, int value)
{
    // Bounded before both uses, so the live and the stored number agree.
    value = bounded(key.id, value);
    setLive(key.id, value);
    Settings::store(key, value);
    m_stored[int(key.id)] = true;
}

void SettingsModel::set(Settings::Key<QStringView> key, const QString &value)
{
    setLive(key.id, value);
    Settings::store(key, value);
    m_stored[int(key.id)] = true;
}

void SettingsModel::setUnstored(Settings::Key<QStringView> key, const QString &value)
{
    setLive(key.id, value);
}

void SettingsModel::setUnstored(Settings::Key<int> key, int value)
{
    setLive(key.id, bounded(key.id, value));
}

void SettingsModel::raiseLoadError(Settings::Id id) const
{
    if (const std::optional<SettingsError> &error = m_loadErrors.at(int(id)))
        throw *error;
}

void SettingsModel::raiseLoadError(Settings::Restore step) const
{
    for (const Settings::AnyKey &key : Settings::AllKeys) {
        const bool inStep = std::visit([step](const auto &row) { return row.restoredBy == step; }, key);
        if (inStep)
            raiseLoadError(Settings::idOf(key));
    }
}

template<typename T> void SettingsModel::load(const Settings::Key<T> &key)
{
    // A wrong type throws here, before the mark or the live value is touched, so both keep the
    // state that load() reset them to.
    const auto stored = Settings::stored(key);
    m_stored[int(key.id)] = stored.has_value();
    if (!stored)
        return;
    if constexpr (std::is_same_v<T, int>)
        setLive(key.id, bounded(key.id, *stored));
    else if constexpr (std::is_same_v<T, QStringView>)
        // An empty stored text reads as the value for "absent" (the language: English).
        setLive(key.id, stored->isEmpty() ? QVariant() : QVariant(*stored));
    else
        setLive(key.id, *stored);
}

void SettingsModel::load()
{
    for (int id = 0; id < Settings::IdCount; ++id) {
        setLive(Settings::Id(id), {});
        m_stored[id] = false;
        m_loadErrors[id].reset();
    }
    // The store is read once for the whole table.
    const SettingsStore::ReadingSnapshot snapshot;
    QList<Settings::Restore> endedSteps;
    for (const Settings::AnyKey &key : Settings::AllKeys) {
        std::visit(
            [this, &endedSteps](const auto &row) {
                // A text stored for PlaySoundWhenDone, for example, ends Options: the rows from
                // ShutdownWhenDone to Language are skipped, while LastUpdateCheck still loads,
                // since a WhenUsed error ends nothing.
                if (endedSteps.contains(row.restoredBy))
                    return;
                try {
                    load(row);
                } catch (const SettingsError &error) {
                    m_loadErrors[int(row.id)] = error;
                    if (row.restoredBy != Settings::Restore::WhenUsed)
                        endedSteps.append(row.restoredBy);
                }
            },
            key);
    }
}

void SettingsModel::setLive(Settings::Id id, const QVariant &value)
{
    // Comes before the early return, so setting the same value again also clears the error.
    m_loadErrors[int(id)].reset();
    QVariant &live = m_live[int(id)];
    if (live == value && live.isValid() == value.isValid())
        return;
    // Assigned before the signal, so a slot that reads the model sees the new value.
    live = value;
    emit changed(id);
}

} // namespace Quenara
