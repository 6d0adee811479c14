// The least a Qt program costs that runs FFmpeg and keeps its output as quenara-cli keeps it, for
// bench/onefile.sh to set beside quenara-cli: Qt's application object, FFmpeg through QProcess with its
// messages read through a pipe, then the output synced, renamed into place and its folder synced. No
// settings, profiles, notes or checks: what is left is the price of a Qt program around FFmpeg.
//
//   runfloor FFMPEG ARGUMENTS... OUTPUT    (FFmpeg writes to a hidden name beside OUTPUT first)
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool syncToDisk(const QString &path, int flags)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

} // namespace

int main(int argc, char *argv[])
{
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
    // Replaces an older output, as quenara-cli does.
    if (!syncToDisk(partial, O_RDONLY)
        || std::rename(QFile::encodeName(partial).constData(),
               QFile::encodeName(output.absoluteFilePath()).constData())
            != 0)
        return 1;
    return syncToDisk(output.absolutePath(), O_RDONLY | O_DIRECTORY) ? 0 : 1;
}
