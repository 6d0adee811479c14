#pragma once

#include <QString>

namespace Quenara {

// The converter executable and the folder it runs in.
struct ConverterTool
{
    QString program;       // absolute path; empty when no converter can be found
    QString workingFolder; // the tool's own folder
};

// The folder "ffmpeg" beside the program, ending in a separator.
QString GetToolDir();

// FFmpeg as shipped beside the program when that file exists, otherwise the "ffmpeg" found on PATH.
ConverterTool LocateConverterTool();

} // namespace Quenara
