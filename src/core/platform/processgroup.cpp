#include "processgroup.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace Quenara::ProcessGroup {

namespace {

#ifdef Q_OS_LINUX
// The state letter and the group of a process, from /proc/<pid>/stat ("pid (name) S ppid pgrp ...").
// The name may hold blanks and parentheses, so the fields are counted from its last ')'.
bool readStat(const QString &pid, char &state, qint64 &group)
{
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.read(4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields.at(0).isEmpty())
        return false;
    state = fields.at(0).at(0);
    bool ok = false;
    group = fields.at(2).toLongLong(&ok);
    return ok;
}

// Whether the environment of the process holds the line `marker`. Only the owner (or root) reads it.
bool carriesMarker(const QString &pid, const QByteArray &marker)
{
    QFile environment(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
    return environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(marker);
}

template<typename Visit> void forEachMember(qint64 groupId, Visit visit)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        char state = 0;
        qint64 group = 0;
        if (readStat(pid, state, group) && group == groupId && state != 'Z' && state != 'X')
            visit(pid);
    }
}
#endif

} // namespace

void becomeLeaderInChild()
{
#ifdef Q_OS_UNIX
    ::setpgid(0, 0);
#endif
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

namespace {

// Sends `signal` to every member of the group; nothing for no group (0) or init's (1).
void signalGroup(qint64 groupId, int signal)
{
#ifdef Q_OS_UNIX
    if (groupId > 1)
        ::kill(-pid_t(groupId), signal);
#else
    Q_UNUSED(groupId);
    Q_UNUSED(signal);
#endif
}

} // namespace

void kill(qint64 groupId)
{
#ifdef Q_OS_UNIX
    signalGroup(groupId, SIGKILL);
    // A held group ends at once too; SIGCONT leaves nothing stopped behind in any case.
    signalGroup(groupId, SIGCONT);
#else
    Q_UNUSED(groupId);
#endif
}

void pause(qint64 groupId)
{
#ifdef Q_OS_UNIX
    signalGroup(groupId, SIGSTOP);
#else
    Q_UNUSED(groupId);
#endif
}

void resume(qint64 groupId)
{
#ifdef Q_OS_UNIX
    signalGroup(groupId, SIGCONT);
#else
    Q_UNUSED(groupId);
#endif
}

bool isAlive(qint64 groupId)
{
    if (groupId <= 1)
        return false;
#ifdef Q_OS_UNIX
    // An empty group is the common case; only a group that still has members needs a closer look.
    if (::kill(-pid_t(groupId), 0) != 0 && errno == ESRCH)
        return false;
#ifdef Q_OS_LINUX
    // Members that have ended and wait to be reaped by someone else still count for kill(); not here.
    bool alive = false;
    forEachMember(groupId, [&alive](const QString &) { alive = true; });
    return alive;
#else
    return true;
#endif
#else
    return false;
#endif
}

void killMarked(qint64 groupId, const QByteArray &marker)
{
    if (groupId <= 1 || marker.isEmpty())
        return;
#ifdef Q_OS_LINUX
    forEachMember(groupId, [&marker](const QString &pid) {
        if (carriesMarker(pid, marker))
            ::kill(pid.toInt(), SIGKILL);
    });
#else
    Q_UNUSED(groupId);
    Q_UNUSED(marker);
#endif
}

void killEveryMarked(const QByteArray &marker)
{
    if (marker.isEmpty())
        return;
#ifdef Q_OS_LINUX
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (!pid.isEmpty() && pid.at(0).isDigit() && pid != self && carriesMarker(pid, marker))
            ::kill(pid.toInt(), SIGKILL);
    }
#else
    Q_UNUSED(marker);
#endif
}

} // namespace Quenara::ProcessGroup
