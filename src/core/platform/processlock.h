#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace Quenara {

// A lock that a process holds on a file for as long as it wants, and at most for as long as it lives:
// the system lets it go when the process ends, however it ends (killed included), so a lock that can be
// taken belongs to a process that has ended. On Unix it is flock() on the file, which writes nothing:
// taking it costs no disk write, where QLockFile writes its owner's details and forces them onto the disk.
// QLockFile takes the same flock() on Linux, so either kind of holder keeps the other out.
class ProcessLock final
{
public:
    explicit ProcessLock(const QString &path);
    // Lets a held lock go, as unlock() does.
    ~ProcessLock();
    ProcessLock(const ProcessLock &) = delete;
    ProcessLock &operator=(const ProcessLock &) = delete;

    // Takes the lock at once, making the file when it is missing; false when another process holds it
    // (or the file cannot be opened).
    bool tryLock();
    // Removes the file and lets the lock go; nothing when it is not held.
    void unlock();

private:
    QString m_path;
#ifdef Q_OS_UNIX
    int m_descriptor = -1;
#else
    std::unique_ptr<QLockFile> m_lock;
#endif
};

} // namespace Quenara
