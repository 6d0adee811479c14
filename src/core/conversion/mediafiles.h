#pragma once

#include <QStringList>

// The file types the Add dialog offers, and what a dropped folder, the window's command line and
// quenara-cli take from a folder.
namespace MediaFiles {

QStringList videoPatterns();
QStringList audioPatterns();

// The Add dialog's filters: every media file first, then video, audio and all files.
QStringList chooserFilters();

// The files inside `folder`, at any depth, whose extension is a video or audio one (in any letter case),
// in name order.
QStringList filesInFolder(const QString &folder);

// The files to add for `paths`: each existing file as it is, and for each folder the files inside it, at
// any depth, whose extension is a video or audio one (in any letter case), in name order. Anything else
// is left out.
QStringList collect(const QStringList &paths);

} // namespace MediaFiles
