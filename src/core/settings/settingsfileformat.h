#pragma once

#include <QByteArray>
#include <QSettings>

namespace Quenara {

// The per-user settings file outside Windows. It keeps the two stored types apart, so that reading an
// integer from a text fails as it does in the registry, and stays readable and editable by a person:
//
//   ; Quenara settings
//   [Software\Halvex\Quenara]
//   ComboBox1=14
//   edOutputDir="/home/ann/Videos/"
//
// A text is written in double quotes with backslash escapes; a whole number (a signed 32-bit integer, or
// a boolean as 1 or 0) without quotes. Lines that cannot be read are skipped and reported as damage.
struct ParsedSettings
{
    QSettings::SettingsMap values;
    int damagedLines = 0;
};

// Files larger than this are not settings files of ours; only their start is read.
inline constexpr qint64 MaxSettingsFileSize = 1024 * 1024;

ParsedSettings parseSettingsText(const QByteArray &text);
// A key path such as "\Software\Halvex\Quenara\" as a group of names: "Software/Halvex/Quenara".
QString keyPathToGroup(QStringView keyPath);
QByteArray formatSettingsText(const QSettings::SettingsMap &values);

} // namespace Quenara
