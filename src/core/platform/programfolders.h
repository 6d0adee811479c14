#pragma once

#include <QString>

namespace Quenara {

// The folder of the running executable, ending in a separator.
QString programFolder();

// Where a resource shipped "beside the program" (Langs/, sound/, ffmpeg/) is found: beside the
// executable first, then in the installed data folder (<prefix>/share/quenara/). Returns the path
// beside the executable when neither exists, so callers get a stable answer.
QString findProgramResource(const QString &relativePath);

} // namespace Quenara
