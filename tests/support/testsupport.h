#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace QuenaraTest {

// The result of running a program to its end.
struct ProcessResult
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray standardOutput;
    QByteArray standardError;
};

// The environment with HOME and the XDG folders below `isolatedHome`.
QProcessEnvironment isolatedEnvironment(const QString &isolatedHome);

// Runs a program with a private HOME and XDG folders below `isolatedHome`, so it never sees the user's
// settings or documents folder.
ProcessResult runProgram(const QString &program, const QStringList &arguments, const QString &isolatedHome,
    int timeoutMs = 60000, const QProcessEnvironment &extra = {});

// Processes whose command line mentions `text`, as "pid: command line"; Linux only.
QStringList processesMentioning(const QString &text);

// The file's bytes; empty when it cannot be read.
QByteArray readFileBytes(const QString &path);

// Writes `bytes` to `path`, creating missing folders; fails the test on error.
bool writeFile(const QString &path, const QByteArray &bytes);

enum class ClipKind {
    AudioOnly, // a sine tone
    VideoAndAudio, // test pattern with a tone, H.264 and AAC
    VideoOnly, // test pattern without sound
};

// FFmpeg found on PATH, or empty.
QString ffmpegProgram();

// Generates a small clip with FFmpeg's own test sources; the container follows the file's extension.
bool generateClip(const QString &path, ClipKind kind, double seconds = 1.0);

// Runs FFmpeg to its end with the arguments (quiet, no questions, overwriting); true when it succeeded.
bool runFfmpeg(const QStringList &arguments);

// What ffprobe reports of a file as JSON, asked with `-show_entries entries` and the further options;
// nothing when the file does not open.
std::optional<QJsonObject> probeMedia(
    const QString &file, const QString &entries, const QStringList &options = {});
// The length of the whole file in a probe's answer, or -1.
double probedDuration(const QJsonObject &probe);

} // namespace QuenaraTest
