#pragma once

#include "versionfile.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

namespace Quenara {

// The running program's own version, "1.0.0.0".
QString programVersion();

// Asks the maker's web server whether another version has been published: one GET of the update file
// (libcurl on a worker thread of its own, in the update-check module that the first check loads:
// see versionFetchFunction()), so the caller's thread never waits on the network. Without that module a check
// answers NoResponse ("error1") and says why on standard error. Every part of the answer is bounded: the
// status lines and headers together to HeaderLimit bytes (a server that sends header lines without end is
// answered "error1"), the body to BodyLimit, the whole check, proxy discovery and name lookup included, to
// TimeLimitMs. The answer comes as `finished` on the caller's thread, once per check; a check without a whole
// answer in time is TimedOut ("error1"). Deleting the probe during a check is safe: the worker is told to
// stop and its answer goes nowhere (it comes through a QFutureWatcher that goes with the probe).
class VersionProbe final : public QObject
{
    Q_OBJECT

public:
    static constexpr int TimeLimitMs = 8000;
    static constexpr qint64 BodyLimit = VersionFileLimit;
    static constexpr qsizetype HeaderLimit = 16 * 1024;

    explicit VersionProbe(QObject *parent = nullptr);
    ~VersionProbe() override;

    void check(const QUrl &updateFileUrl);
    // The limit of the checks to come; TimeLimitMs unless set (tests use a short one).
    void setTimeLimit(int milliseconds) { m_limit.setInterval(milliseconds); }
    static QUrl defaultUpdateUrl();
    // Tells every check still running in the process to stop and waits until each worker has ended (at
    // most a few seconds after the request). Runs by itself when the application object is destroyed.
    static void endRunningChecks();
    // `status`, for main() to return once the application object is gone; or the process ends at once
    // with that status, its standard streams flushed, when a desktop proxy query still hangs (a proxy
    // script that never comes). Qt Network waits for that query while the process exits, as long as it
    // takes, and no signal can end that wait.
    static int exitStatusAfterChecks(int status);

signals:
    void finished(const Quenara::VersionCheckResult &result);

private:
    void conclude(const VersionCheckResult &result);
    // "No response", told the way an answer is: after check() has returned.
    void concludeWithoutAnswer();

    // Tells the running check's worker that its answer is no longer wanted.
    void abandonCheck();

    QTimer m_limit;
    // The running check's answer, delivered on this probe's thread; deleted with the probe or when the
    // next check starts, and with it any answer still to come.
    std::unique_ptr<QFutureWatcher<VersionCheckResult>> m_answer;
    // Shared with the running check's worker, which may outlive the probe.
    std::shared_ptr<std::atomic_bool> m_abandoned;
    bool m_done = false;
};

} // namespace Quenara
