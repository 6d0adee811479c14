#include "processreaper.h"

#include "processgroup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>

namespace Quenara {

namespace {

// The processes handed over that have not finished yet. Used on the thread the processes live on (the
// main thread): QProcess reports their end through that thread's event loop.
QList<QProcess *> &pendingProcesses()
{
    static QList<QProcess *> processes;
    return processes;
}

void waitAtExit()
{
    ProcessReaper::waitForPending(ProcessReaper::ExitWaitMs);
}

} // namespace

void ProcessReaper::reap(QProcess *process, qint64 groupId)
{
    if (!process)
        return;
    process->disconnect();
    process->setParent(nullptr);
    ProcessGroup::kill(groupId);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    static bool waitsAtExit = false;
    if (!waitsAtExit) {
        // Run when the application object goes, while the processes can still be waited for.
        qAddPostRoutine(&waitAtExit);
        waitsAtExit = true;
    }
    pendingProcesses().append(process);
    QObject::connect(process, &QProcess::finished, process, [process] {
        pendingProcesses().removeOne(process);
        process->deleteLater();
    });
    // SIGKILL cannot be refused: the process goes at once, and its end arrives through the event loop.
    process->kill();
}

int ProcessReaper::pending()
{
    return int(pendingProcesses().size());
}

bool ProcessReaper::waitForPending(int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    const QList<QProcess *> processes = std::exchange(pendingProcesses(), {});
    for (QProcess *process : processes) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(int(qMax<qint64>(0, deadline.remainingTime())));
        if (process->state() == QProcess::NotRunning) {
            process->disconnect();
            delete process;
        } else {
            // Still going (a process stuck in the kernel): deleting it would wait again, so it is kept.
            pendingProcesses().append(process);
        }
    }
    return pendingProcesses().isEmpty();
}

} // namespace Quenara
