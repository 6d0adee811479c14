#include "convertertool.h"

#include "platform/programfolders.h"

#include <QFileInfo>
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

} // namespace Quenara
