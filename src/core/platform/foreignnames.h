#pragma once

#include <QString>

namespace Quenara {

// Whether the folder (or, while it does not exist yet, the nearest folder above it that does) lies on a
// file system made for Windows (FAT, exFAT, NTFS), which refuses some characters in names that Linux
// file systems take.
bool refusesWindowsNameCharacters(const QString &folder);

// The name with each character such a file system refuses (: ? * " < > | \ and the control
// characters) replaced by "_", so that the file can be written there at all.
QString nameFitForWindowsFileSystems(const QString &name);

} // namespace Quenara
