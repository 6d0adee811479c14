#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace Quenara {

// Language files are INI files read the way the Windows profile reader reads them: section and key names
// match without regard to case, blanks around keys and texts are ignored, a text in a matching pair of
// double or single quotes comes without them, a present empty text is empty, and a missing section or
// key gives the default. Texts are cut at MaxProfileTextLength characters. Malformed lines are skipped.

inline constexpr qsizetype MaxProfileTextLength = 2047;
// Files larger than this are read only up to it; real language files are a few kilobytes.
inline constexpr qint64 MaxProfileFileSize = 4 * 1024 * 1024;

// UTF-16 with a byte-order mark (either order), UTF-8 with or without one, otherwise Windows-1252.
QString decodeProfileText(const QByteArray &bytes);

QString lookupProfileString(
    QStringView text, QStringView section, QStringView key, const QString &defaultText);

// Reads the file afresh; the default when it is not a readable file.
QString readProfileString(
    const QString &filePath, QStringView section, QStringView key, const QString &defaultText);

} // namespace Quenara
