#include "platform/boundedprocess.h"
#include "platform/processgroup.h"
#include "platform/processreaper.h"

#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Quenara;

// Processes handed to the reaper go without anyone waiting for them, and their QProcess only once they
// have been reaped.
class TestProcessReaper final : public QObject
{
    Q_OBJECT

private slots:
    void runningProcessIsKilledAndDeletedOnceReaped();
    void itsProcessGroupGoesWithIt();
    void finishedProcessIsDeleted();
    void exitWaitDeletesWhatHasFinished();
    void boundedProcessAnswersThroughTheEventLoop_data();
    void boundedProcessAnswersThroughTheEventLoop();
    void boundedProcessDeletedWhileRunningGoesToTheReaper();

private:
    // A shell that runs a long sleep as the leader of a process group of its own, started.
    static QProcess *startLongRunning(const QString &script = QStringLiteral("sleep 600"));
};

QProcess *TestProcessReaper::startLongRunning(const QString &script)
{
    auto *process = new QProcess;
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({QStringLiteral("-c"), script});
#ifdef Q_OS_UNIX
    process->setChildProcessModifier(&ProcessGroup::becomeLeaderInChild);
#endif
    process->start();
    if (!process->waitForStarted(60000)) {
        delete process;
        return nullptr;
    }
    return process;
}

void TestProcessReaper::runningProcessIsKilledAndDeletedOnceReaped()
{
    QObject owner;
    QProcess *process = startLongRunning();
    QVERIFY(process);
    process->setParent(&owner);
    bool ownerHeard = false;
    connect(process, &QProcess::finished, &owner, [&ownerHeard] { ownerHeard = true; });
    const QPointer<QProcess> watched(process);

    ProcessReaper::reap(process, process->processId());
    // Its end comes through the event loop: reap() has not waited for it.
    QCOMPARE(ProcessReaper::pending(), 1);
    QVERIFY(watched);
    QVERIFY(!process->parent());
    QTRY_COMPARE_WITH_TIMEOUT(ProcessReaper::pending(), 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 60000);
    // Its earlier owner's connections were cut.
    QVERIFY(!ownerHeard);
}

void TestProcessReaper::itsProcessGroupGoesWithIt()
{
    // The shell's own child sleeps on in the group after the shell is gone, unless the group is ended.
    QProcess *process = startLongRunning(QStringLiteral("sleep 600 & sleep 600; wait"));
    QVERIFY(process);
    const qint64 group = process->processId();
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGroup::isAlive(group), 60000);
    ProcessReaper::reap(process, group);
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessGroup::isAlive(group), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(ProcessReaper::pending(), 0, 60000);
}

void TestProcessReaper::finishedProcessIsDeleted()
{
    auto *process = new QProcess;
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    QVERIFY(process->waitForFinished(60000));
    const QPointer<QProcess> watched(process);
    ProcessReaper::reap(process);
    QCOMPARE(ProcessReaper::pending(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 60000);

    // A process never started is no process to wait for either.
    const QPointer<QProcess> idle(new QProcess);
    ProcessReaper::reap(idle);
    QCOMPARE(ProcessReaper::pending(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle.isNull(), 60000);
}

// What the program does as it ends, when no event loop will report the processes' ends any more.
void TestProcessReaper::exitWaitDeletesWhatHasFinished()
{
    QProcess *first = startLongRunning();
    QProcess *second = startLongRunning();
    QVERIFY(first && second);
    const QPointer<QProcess> watchedFirst(first);
    const QPointer<QProcess> watchedSecond(second);
    ProcessReaper::reap(first, first->processId());
    ProcessReaper::reap(second, second->processId());
    QCOMPARE(ProcessReaper::pending(), 2);
    QVERIFY(ProcessReaper::waitForPending(60000));
    QCOMPARE(ProcessReaper::pending(), 0);
    QVERIFY(watchedFirst.isNull());
    QVERIFY(watchedSecond.isNull());
}

void TestProcessReaper::boundedProcessAnswersThroughTheEventLoop_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("ends on its own") << "/bin/sh"
                                     << "echo said; exit 3" << 300000 << true << 3 << QByteArray("said\n");
    QTest::newRow("out of time") << "/bin/sh"
                                 << "sleep 600" << 1 << false << 0 << QByteArray();
    QTest::newRow("crashes") << "/bin/sh"
                             << "kill -SEGV $$" << 300000 << false << 0 << QByteArray();
    QTest::newRow("cannot start") << "/nonexistent/program"
                                  << "" << 300000 << false << 0 << QByteArray();
}

// Whatever becomes of the process, the answer comes once, through the event loop, and nothing is left
// running or waiting to be reaped.
void TestProcessReaper::boundedProcessAnswersThroughTheEventLoop()
{
    QFETCH(QString, program);
    QFETCH(QString, script);
    QFETCH(int, limitMs);
    QFETCH(bool, answered);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    BoundedProcess bounded;
    bounded.process().setProgram(program);
    bounded.process().setArguments({QStringLiteral("-c"), script});
    bounded.process().setChildProcessModifier(&ProcessGroup::becomeLeaderInChild);
    QSignalSpy finished(&bounded, &BoundedProcess::finished);
    bounded.start(limitMs);
    QCOMPARE(finished.count(), 0);
    QVERIFY(finished.wait(300000));
    QCOMPARE(bool(bounded.result()), answered);
    if (answered) {
        QCOMPARE(bounded.result()->exitCode, exitCode);
        QCOMPARE(bounded.result()->output, output);
    }
    QTRY_COMPARE_WITH_TIMEOUT(ProcessReaper::pending(), 0, 300000);
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
}

void TestProcessReaper::boundedProcessDeletedWhileRunningGoesToTheReaper()
{
    auto bounded = std::make_unique<BoundedProcess>();
    bounded->process().setProgram(QStringLiteral("/bin/sh"));
    bounded->process().setArguments({QStringLiteral("-c"), QStringLiteral("sleep 600 & wait")});
    bounded->process().setChildProcessModifier(&ProcessGroup::becomeLeaderInChild);
    bounded->start(300000);
    const qint64 group = bounded->process().processId();
    QVERIFY(group > 0);
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGroup::isAlive(group), 300000);
    // Held, then let go with its owner: the reaper kills the held group too.
    bounded->pause();
    bounded.reset();
    QCOMPARE(ProcessReaper::pending(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ProcessReaper::pending(), 0, 300000);
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessGroup::isAlive(group), 300000);
}

QTEST_GUILESS_MAIN(TestProcessReaper)
#include "tst_processreaper.moc"
