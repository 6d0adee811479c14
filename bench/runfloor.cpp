// The least a Qt program costs that runs FFmpeg and keeps its output as quenara-cli keeps it, for
// bench/onefile.sh to set beside quenara-cli: Qt's application object, FFmpeg through QProcess with its
// messages read through a pipe, then the output synced, renamed into place and its folder synced. No
// settings, profiles, notes or checks: what is left is the price of a Qt program around FFmpeg.
//
//   runfloor FFMPEG ARGUMENTS... OUTPUT    (FFmpeg writes to a hidden name beside OUTPUT first)
#include "platform/fileoperations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

int main(int argc, char *argv[])
{
    using namespace Quenara;
    const QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2) {
        std::fputs("usage: runfloor FFMPEG ARGUMENTS... OUTPUT\n", stderr);
        return 2;
    }
    const QString program = arguments.takeFirst();
    const QFileInfo output(arguments.last());
    const QString partial = output.absolutePath() + QStringLiteral("/.runfloor-") + output.fileName();
    arguments.last() = partial;

    QProcess converter;
    converter.setProcessChannelMode(QProcess::MergedChannels);
    converter.setStandardInputFile(QProcess::nullDevice());
    QObject::connect(&converter, &QProcess::readyReadStandardOutput, &converter,
        [&converter] { converter.readAllStandardOutput(); });
    QObject::connect(&converter, &QProcess::finished, &application, &QCoreApplication::quit);
    converter.start(program, arguments);
    if (!converter.waitForStarted())
        return 1;
    QCoreApplication::exec();
    if (converter.exitStatus() != QProcess::NormalExit || converter.exitCode() != 0)
        return 1;
    // The same steps, by the same functions, as quenara-cli's placing of an output over an older one.
    if (!syncFileToDisk(partial) || !replaceFile(partial, output.absoluteFilePath()))
        return 1;
    return syncFolderToDisk(output.absolutePath()) ? 0 : 1;
}
