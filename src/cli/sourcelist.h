#pragma once

#include "resultline.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

namespace Quenara {

// The files a quenara-cli run converts, gathered from its arguments and --files-from: each file as it is
// (with its absolute path: the converter runs in its own folder), each folder's media files at any depth
// (as the window takes a folder), and for each name that cannot be converted its own failed result, so
// that one missing file never cancels the rest.
struct SourceList
{
    QStringList sources;
    QList<FileResult> rejected;
    // Folders given that hold no media file.
    QStringList emptyFolders;
};

// `names` as the command line decoded them; `undecodable`: those of them that were not valid UTF-8.
SourceList gatherSources(const QStringList &names, const QStringList &undecodable);

// The names in a list file (or standard input for "-"): one a line, or separated by NUL bytes as
// `find -print0` writes them. Empty names are skipped. Nothing when the file cannot be read; `error` then
// says why.
std::optional<QList<QByteArray>> readNameList(const QString &file, bool nulSeparated, QString *error);

} // namespace Quenara
