#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <optional>

class QProcess;

namespace Quenara {

// One short process whose answer is awaited without waiting: it is started, its end comes through the
// event loop as `finished`, and it is given a time limit. The caller's thread never blocks on it. The
// process is set up by the caller to lead a process group of its own (ProcessGroup::becomeLeaderInChild),
// which is ended with it. Deleted while the process runs (its caller stopped, or the limit passed), it
// hands the process to the ProcessReaper, which kills it with its group.
class BoundedProcess final : public QObject
{
    Q_OBJECT

public:
    // What the process said (its standard output, with its messages when the channels are merged), and
    // its exit code.
    struct Result
    {
        int exitCode = 0;
        QByteArray output;
    };

    explicit BoundedProcess(QObject *parent = nullptr);
    ~BoundedProcess() override;

    // The process to set up (program, arguments, channels, group) before start().
    QProcess &process() { return *m_process; }

    // Starts the process; `finished` follows through the event loop, never within this call, also when
    // the process cannot start. A process still running after `limitMs` (time held by pause() not
    // counted) is killed. Called once.
    void start(int limitMs);
    // Holds the process's group where it stands (SIGSTOP), and its time limit with it; lets it go on.
    void pause();
    void resume();

    // Once finished: what it said when it ran to its own end; nothing when it could not start, crashed,
    // was killed or ran out of time.
    const std::optional<Result> &result() const { return m_result; }

signals:
    void finished();

private:
    // Lets the process go (to the reaper while it still runs) and says so, once.
    void conclude(std::optional<Result> result);

    QProcess *m_process;
    qint64 m_group = 0;
    QTimer m_limit;
    int m_remainingMs = 0;
    bool m_paused = false;
    bool m_concluded = false;
    std::optional<Result> m_result;
};

} // namespace Quenara
