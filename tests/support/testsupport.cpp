/*
 * Gives tests their external tools: running a program under a private home, searching the running
 * processes, reading and writing files, and making or inspecting media with ffmpeg and ffprobe.
 * runProgram builds its environment through isolatedEnvironment, and the clip helpers find ffmpeg
 * through ffmpegProgram. The functions share no state, and the process helpers block until the
 * child ends or a time limit passes.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace QuenaraTest {

// Starts from a copy of the system environment, so PATH and the like still reach the child, and
// the calling process keeps its own variables.
QProcessEnvironment isolatedEnvironment(const QString &isolatedHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), isolatedHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), isolatedHome + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), isolatedHome + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), isolatedHome + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), isolatedHome + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), isolatedHome + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), isolatedHome + QStringLiteral("/Documents"));
    QDir(isolatedHome).mkpath(QStringLiteral("runtime"));
    // The XDG specification wants the runtime folder open to its owner alone.
    QFile::setPermissions(isolatedHome + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return environment;
}

ProcessResult runProgram(const QString &program, const QStringList &arguments, const QString &isolatedHome,
    int timeoutMs, const QProcessEnvironment &extra)
{
    QProcessEnvironment environment = isolatedEnvironment(isolatedHome);
    // Inserted last, so a variable in extra replaces the isolated one of the same name.
    environment.insert(extra);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessResult result;
    // A program that cannot be started leaves the result as it was constructed.
    if (!process.waitForStarted(timeoutMs))
        return result;
    // Ends the child's standard input, so a program that reads it meets end of file instead of
    // waiting for the time limit.
    process.closeWriteChannel();
    // The limit counts afresh here: with 5000 ms, starting and finishing may each take up to 5 s.
    // After a kill, the second wait lets QProcess collect the exit status and the remaining
    // output.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

QStringList processesMentioning(const QString &text)
{
    QStringList found;
    const QByteArray needle = text.toUtf8();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        // Process folders have numeric names: "1234" passes, "self" does not.
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        // A process may end between the listing and this open, so a failure just skips it.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArray line = cmdline.readAll();
        // Arguments in cmdline are separated by NUL bytes, so the text has to lie within one
        // argument to match; the NULs become spaces afterwards, for display.
        if (line.contains(needle))
            found << entry + QStringLiteral(": ") + QString::fromUtf8(line.replace('\0', ' '));
    }
    return found;
}

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QString ffmpegProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// Builds the clip from ffmpeg's synthetic sources, leaving out the input that the kind excludes.
// For 2.5 seconds, each source used gets "duration=2.5".
bool generateClip(const QString &path, ClipKind kind, double seconds)
{
    const QString duration = QString::number(seconds);
    const QString video = QStringLiteral("testsrc=size=160x120:rate=15:duration=") + duration;
    const QString audio = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + duration;
    QStringList arguments {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    if (kind != ClipKind::AudioOnly)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << video;
    if (kind != ClipKind::VideoOnly)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << audio;
    // Has to follow the inputs, because ffmpeg applies an option to the next file named, here the
    // output.
    if (kind != ClipKind::AudioOnly)
        arguments << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    arguments << QStringLiteral("-shortest") << path;

    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess process;
    // ffmpeg logs to standard error; merging the channels brings that text into the warning below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpegProgram(), arguments);
    // Waits up to ten minutes. A failed start also makes the wait return false, so it is reported
    // the same way.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("clip generation failed: %s", process.readAll().constData());
        return false;
    }
    // A missing file has size 0 too, so success means there is an output with content.
    return QFileInfo(path).size() > 0;
}

bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(ffmpegProgram(),
        QStringList {
            QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")}
            + arguments);
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
}

// Returns nullopt when ffprobe fails or runs out of time; output that is not a JSON object gives
// an empty object instead.
std::optional<QJsonObject> probeMedia(const QString &file, const QString &entries, const QStringList &options)
{
    QProcess ffprobe;
    ffprobe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
        QStringList {QStringLiteral("-v"), QStringLiteral("error")} + options
            + QStringList {QStringLiteral("-show_entries"), entries, QStringLiteral("-of"),
                QStringLiteral("json"), file});
    if (!ffprobe.waitForFinished(600000) || ffprobe.exitStatus() != QProcess::NormalExit
        || ffprobe.exitCode() != 0)
        return std::nullopt;
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

double probedDuration(const QJsonObject &probe)
{
    const QString duration
        = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString();
    // ffprobe writes the duration as a JSON string such as "12.5", hence the conversion from text.
    // -1 marks a probe without one, for example when the entries did not ask for it.
    return duration.isEmpty() ? -1 : duration.toDouble();
}

} // namespace QuenaraTest
