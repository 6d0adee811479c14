#include "convertertool.h"

#include "platform/programfolders.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Quenara {

namespace {

#ifdef Q_OS_WIN
constexpr QLatin1String ToolFileName("ffmpeg.exe");
#else
constexpr QLatin1String ToolFileName("ffmpeg");
#endif

ConverterTool ToolAt(const QString &program)
{
    const QFileInfo info(program);
    return {info.absoluteFilePath(), info.absolutePath()};
}

} // namespace

QString GetToolDir()
{
    return FindProgramResource(QStringLiteral("ffmpeg/"));
}

ConverterTool LocateConverterTool()
{
    const QFileInfo shipped(GetToolDir() + ToolFileName);
    if (shipped.isFile() && shipped.isExecutable())
        return ToolAt(shipped.absoluteFilePath());
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!onPath.isEmpty())
        return ToolAt(onPath);
    return {};
}

void PrepareConverterProcess(
    QProcess &process, const ConverterTool &tool, const QStringList &arguments, const QString &logPath)
{
    process.setProgram(tool.program);
    process.setArguments(arguments);
    process.setWorkingDirectory(tool.workingFolder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(logPath, QIODevice::Truncate);
    process.setStandardInputFile(QProcess::nullDevice());
}

} // namespace Quenara
