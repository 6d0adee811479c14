#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace QuenaraTest {

ProcessResult RunProgram(const QString &program, const QStringList &arguments, const QString &isolatedHome,
                         int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), isolatedHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), isolatedHome + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), isolatedHome + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), isolatedHome + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), isolatedHome + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), isolatedHome + QStringLiteral("/Documents"));
    QDir(isolatedHome).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(isolatedHome + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(timeoutMs))
        return result;
    process.closeWriteChannel();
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

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace QuenaraTest
