#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

namespace Quenara {

// The converter executable and the folder it runs in.
struct ConverterTool
{
    QString program; // absolute path; empty when no converter can be found
    QString workingFolder; // the tool's own folder
};

// The folder "ffmpeg" beside the program, ending in a separator.
QString converterFolder();

// FFmpeg as shipped beside the program when that file exists, otherwise the "ffmpeg" found on PATH.
ConverterTool locateConverterTool();

// Sets up `process` to run the converter: the program with its argument list (no shell, so nothing in a
// path is expanded or split), the tool's folder as working folder, nothing on its standard input, and
// its standard output and error merged into one pipe for its messages.
void prepareConverterProcess(QProcess &process, const ConverterTool &tool, const QStringList &arguments);

// The same for a converter that must not outlive its work: it starts as the leader of a process group of
// its own (see ProcessGroup), and its environment holds `marker` ("NAME=value", see
// PartialOutputJournal) when one is given, so that a later start recognises what a killed copy left.
void prepareGroupedConverterProcess(
    QProcess &process, const ConverterTool &tool, const QStringList &arguments, const QByteArray &marker);

} // namespace Quenara
