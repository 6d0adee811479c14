/*
 * Wraps the file system steps that need care: deleting, measuring, renaming, identifying,
 * flushing, writing privately and copying a time, with a Unix branch and one for other systems.
 * The functions share no state; failure comes back in the return value, and the renaming and
 * writing ones can also put the system's words in an optional `error`. moveWithoutReplacing falls
 * back on replaceFile where a single no-replace step is not available, and both sync functions end
 * in syncToDisk, differing on Unix in the open flags.
 */
#include "fileoperations.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace Quenara {

namespace {

std::filesystem::path nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

bool removeFileForce(const QString &path)
{
    QFileInfo info(path);
    // exists() follows links, so a link whose target is gone looks missing; isSymLink() still
    // finds it. A path with nothing there counts as removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link is removed as it is; making its target writable would change a file that is not ours.
    if (!info.isSymLink())
        QFile::setPermissions(path, info.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    QFile::remove(path);
    // QFileInfo caches what it read before the removal; without the refresh the answer would be
    // the old one.
    info.refresh();
    return !info.exists() && !info.isSymLink();
}

qint64 fileSizeOf(const QString &path)
{
    const QFileInfo info(path);
    // -1 keeps a missing file apart from an empty one, which gives 0.
    if (!info.exists())
        return -1;
    return info.size();
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    std::error_code code;
    // The overload with an error code reports a failed rename there instead of throwing. An
    // existing target file is replaced; a rename across file systems fails, as nothing is copied.
    std::filesystem::rename(nativePath(from), nativePath(to), code);
    if (code && error)
        *error = QString::fromStdString(code.message());
    return !code;
}

QString fileIdentity(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status
    {
    };
    // stat follows links, so a link, its target and hard links to it share one identity: device
    // 2049, inode 77 gives "2049:77". Empty means unknown, so two empty answers do not prove the
    // same file.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return QString::number(quint64(status.st_dev)) + u':' + QString::number(quint64(status.st_ino));
#else
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.toCaseFolded();
#endif
}

bool moveWithoutReplacing(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_LINUX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Some file systems cannot promise "no replace" in one step; then it is checked just before.
    if (errno != EINVAL && errno != ENOSYS) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    const QFileInfo existing(to);
    if (existing.exists() || existing.isSymLink()) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(EEXIST));
        return false;
    }
    return replaceFile(from, to, error);
}

namespace {

bool syncToDisk(const QString &path, int flags)
{
#ifdef Q_OS_UNIX
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
#else
    Q_UNUSED(flags);
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.flush();
#endif
}

} // namespace

bool syncFileToDisk(const QString &path)
{
#ifdef Q_OS_UNIX
    return syncToDisk(path, O_RDONLY);
#else
    return syncToDisk(path, 0);
#endif
}

bool syncFolderToDisk(const QString &folder)
{
#ifdef Q_OS_UNIX
    // On Unix a rename is lasting only once the folder's entries are flushed too; O_DIRECTORY
    // refuses a path that is no folder.
    return syncToDisk(folder, O_RDONLY | O_DIRECTORY);
#else
    Q_UNUSED(folder);
    return true; // Windows keeps the entries of a folder with the file's own flush
#endif
}

bool writePrivateFile(const QString &path, const QByteArray &content, QString *error)
{
#ifdef Q_OS_UNIX
    const auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code ? code : EIO));
        return false;
    };
    // Created under a temporary name of its own with O_EXCL | O_NOFOLLOW and mode 0600, so nothing planted
    // there is followed and no other user can read it at any moment; then renamed over `path`, which
    // replaces a link rather than writing through it.
    const QString temporary
        = path + QStringLiteral(".new-") + QString::number(QRandomGenerator::system()->generate64(), 36);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd
        = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(errno);
    qsizetype written = 0;
    int code = 0;
    // One write may take only part: if 4096 of 10000 bytes go out, the next round starts at 4096.
    // Empty content skips the loop and still makes a file.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    // close can report a write error held back until then. The first error is kept, and the rename
    // runs only without one.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporaryName.constData());
        return fail(code);
    }
    return true;
#else
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
#endif
}

bool copyModificationTime(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    struct stat source
    {
    };
    if (::stat(QFile::encodeName(from).constData(), &source) != 0)
        return false;
    struct timespec times[2] = {};
    // Leaves the target's access time as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = source.st_mtim;
    return ::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0) == 0;
#else
    QFile output(to);
    return output.open(QIODevice::ReadWrite)
        && output.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
#endif
}

} // namespace Quenara
