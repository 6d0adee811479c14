#include "processlock.h"

#include <QFile>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Quenara {

ProcessLock::ProcessLock(const QString &path)
    : m_path(path)
{ }

ProcessLock::~ProcessLock()
{
    unlock();
}

bool ProcessLock::tryLock()
{
#ifdef Q_OS_UNIX
    if (m_descriptor >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    // Another process may take the lock of the file just opened, unlink it and let go (unlock() below)
    // between this open and this flock: the lock then holds a file no longer under the name, and the
    // next one to open the name would take the lock too. So the lock counts only on the file the name
    // still leads to; otherwise the name is opened again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return false;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor);
            return false;
        }
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (::fstat(descriptor, &held) == 0 && ::lstat(path.constData(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_descriptor = descriptor;
            return true;
        }
        ::close(descriptor);
    }
    return false;
#else
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(m_path);
        m_lock->setStaleLockTime(0);
    }
    return m_lock->isLocked() || m_lock->tryLock(0);
#endif
}

void ProcessLock::unlock()
{
#ifdef Q_OS_UNIX
    if (m_descriptor < 0)
        return;
    // Removed while still held, so no process can take the lock of a file that is about to go.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_descriptor);
    m_descriptor = -1;
#else
    if (m_lock)
        m_lock->unlock();
#endif
}

} // namespace Quenara
