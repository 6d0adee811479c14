#include "settingsmodel.h"

#include <QThread>

namespace Quenara {

SettingsModel &SettingsModel::instance()
{
    static SettingsModel model;
    return model;
}

int SettingsModel::maximumSimultaneousConversions()
{
    return qMax(1, QThread::idealThreadCount());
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
}

void SettingsModel::set(Settings::Key<int> key, int value)
{
    if (key.id == Settings::Id::SimultaneousConversions)
        value = qBound(0, value, maximumSimultaneousConversions());
    setLive(key.id, value);
    Settings::store(key, value);
}

void SettingsModel::set(Settings::Key<QStringView> key, const QString &value)
{
    setLive(key.id, value);
    Settings::store(key, value);
}

void SettingsModel::restoreOptions()
{
    using namespace Settings;
    for (const Id id : {Id::PlaySoundWhenDone, Id::ShutdownWhenDone, Id::NotifyOnNewVersion,
             Id::SimultaneousConversions, Id::ExistingOutput, Id::KeepSourceDate, Id::Language})
        setLive(id, {});

    for (const Key<bool> key : {PlaySoundWhenDone, ShutdownWhenDone, NotifyOnNewVersion}) {
        if (const std::optional<bool> stored = Settings::stored(key))
            setLive(key.id, *stored);
    }
    if (const std::optional<int> stored = Settings::stored(SimultaneousConversions))
        setLive(SimultaneousConversions.id, qBound(0, *stored, maximumSimultaneousConversions()));
    if (const std::optional<int> stored = Settings::stored(ExistingOutput))
        setLive(ExistingOutput.id, qBound(0, *stored, 1));
    if (const std::optional<bool> stored = Settings::stored(KeepSourceDate))
        setLive(KeepSourceDate.id, *stored);
    if (const std::optional<QString> stored = Settings::stored(Language); stored && !stored->isEmpty())
        setLive(Language.id, *stored);
}

void SettingsModel::setLive(Settings::Id id, const QVariant &value)
{
    QVariant &live = m_live[int(id)];
    if (live == value && live.isValid() == value.isValid())
        return;
    live = value;
    emit changed(id);
}

} // namespace Quenara
