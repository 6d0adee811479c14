/*
 * Finds the FFmpeg executable and sets up a QProcess to run it, leaving the start to the caller.
 * The grouped setup builds on the plain one, so a change to the plain one reaches both.
 */
#include "convertertool.h"

#include "platform/processgroup.h"
#include "platform/programfolders.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace Quenara {

namespace {

#ifdef Q_OS_WIN
constexpr QLatin1String toolFileName("ffmpeg.exe");
#else
constexpr QLatin1String toolFileName("ffmpeg");
#endif

ConverterTool toolAt(const QString &program)
{
    const QFileInfo info(program);
    // Links are not resolved: /usr/bin/ffmpeg gives /usr/bin, even when it points elsewhere.
    return {info.absoluteFilePath(), info.absolutePath()};
}

} // namespace

QString converterFolder()
{
    return findProgramResource(QStringLiteral("ffmpeg/"));
}

ConverterTool locateConverterTool()
{
    const QFileInfo shipped(converterFolder() + toolFileName);
    // A folder can carry the executable bit too, hence the check for a file.
    if (shipped.isFile() && shipped.isExecutable())
        return toolAt(shipped.absoluteFilePath());
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!onPath.isEmpty())
        return toolAt(onPath);
    // ConverterRun::start turns the empty program into CannotStart.
    return {};
}

void prepareConverterProcess(QProcess &process, const ConverterTool &tool, const QStringList &arguments)
{
    process.setProgram(tool.program);
    process.setArguments(arguments);
    process.setWorkingDirectory(tool.workingFolder);
    // ConverterRun reads standard output only, while FFmpeg writes its messages to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
}

void prepareGroupedConverterProcess(
    QProcess &process, const ConverterTool &tool, const QStringList &arguments, const QByteArray &marker)
{
    prepareConverterProcess(process, tool, arguments);
    if (!marker.isEmpty()) {
        // Split at the first '=', so "A=b=c" sets A to "b=c".
        const qsizetype equals = marker.indexOf('=');
        // The environment set below replaces the inherited one, so it starts as a full copy.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromUtf8(marker.left(equals)), QString::fromUtf8(marker.mid(equals + 1)));
        process.setProcessEnvironment(environment);
    }
#ifdef Q_OS_UNIX
    // Runs in the child before FFmpeg is executed, so this must be set before the start.
    process.setChildProcessModifier(&ProcessGroup::becomeLeaderInChild);
#endif
}

} // namespace Quenara
