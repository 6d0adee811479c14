#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace Quenara {

// One entry of the fixed output-profile list. The position in the list is the profile's only identity:
// the selection is stored as that index.
struct OutputProfile
{
    QStringView displayName;
    QStringView extension; // without the dot, lower case
    QStringView headOptions; // empty for most profiles
    QStringView tailOptions; // never empty
};

inline constexpr int ProfileCount = 57;
inline constexpr int DefaultProfileIndex = 14;

bool isValidProfileIndex(int profileIndex);
// The profile at a valid index (0 to ProfileCount - 1).
const OutputProfile &profileAt(int profileIndex);
QStringList profileDisplayNames();

// The profile's extension; empty when no profile is selected (index out of range).
QString outputExtension(int profileIndex);

// The finished argument line as text, placeholders replaced; empty when no profile is selected.
// Kept letter for letter as the catalogue composes it, double blank included.
QString converterArguments(int profileIndex, const QString &sourcePath, const QString &outputPath);

// The same line as the argument list handed to the converter process: split at its blanks before the
// placeholders are replaced, so each path is exactly one argument, with nothing in it quoted,
// expanded or split.
QStringList converterArgumentList(int profileIndex, const QString &sourcePath, const QString &outputPath);

// The file name of a path without its last extension.
QString sourceBaseName(const QString &path);

// The folder text with one trailing separator, added only when missing.
QString withTrailingSeparator(const QString &folder);

// Output folder, base name of the source, "." and the profile's extension. In a folder on a FAT, exFAT or
// NTFS file system the characters it refuses in names are replaced (nameFitForWindowsFileSystems).
QString outputFilePath(const QString &outputFolder, const QString &sourcePath, int profileIndex);

} // namespace Quenara
