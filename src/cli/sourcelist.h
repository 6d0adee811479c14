#pragma once

#include "resultline.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

namespace Quenara {

// Why quenara-cli turns a name away before converting anything.
enum class RejectionReason {
    NameNotUtf8, // the name is not valid UTF-8, so it cannot be opened under the name decoded from it
    NoSuchFile,
    CannotRead, // it exists but cannot be read (the system's reason says why)
};

struct RejectedName
{
    QString name;
    RejectionReason reason = RejectionReason::CannotRead;
    // NoSuchFile, CannotRead: the system's error number.
    int systemError = 0;
};

// The failed result reported for a name turned away: its code for scripts ("name-not-utf8",
// "no-such-file", "cannot-read") and its words.
FileResult rejectedResult(const RejectedName &rejected);

// The files a quenara-cli run converts, gathered from its arguments and --files-from: each file as it is
// (with its absolute path: the converter runs in its own folder), each folder's media files at any depth
// (as the window takes a folder), and for each name that cannot be converted its own failed result, so
// that one missing file never cancels the rest.
struct SourceList
{
    QStringList sources;
    QList<RejectedName> rejected;
    // Folders given that hold no media file.
    QStringList emptyFolders;
};

// `names` as the command line decoded them; `undecodable`: those of them that were not valid UTF-8.
SourceList gatherSources(const QStringList &names, const QStringList &undecodable);

// A listed name longer than this is no path (PATH_MAX counts its closing zero byte too).
inline constexpr qsizetype MaxListedNameBytes = 4095;
// A list with more entries than this, empty ones included, is no list of files (`/dev/zero` with -0).
inline constexpr qsizetype MaxListedEntries = 1000000;

// The names in a list file (or standard input for "-"): one a line, or separated by NUL bytes as
// `find -print0` writes them. Empty names are skipped. Nothing when the file cannot be read, or holds a
// name longer than MaxListedNameBytes (the list is read only up to it) or more than MaxListedEntries
// entries; `error` then says why, and which line (or name) was refused.
std::optional<QList<QByteArray>> readNameList(const QString &file, bool nulSeparated, QString *error);

} // namespace Quenara
