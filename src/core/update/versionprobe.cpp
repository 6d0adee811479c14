#include "versionprobe.h"

#include "versionfetch.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace Quenara {

namespace {

std::atomic_bool &proxyQueryLeftRunning()
{
    static std::atomic_bool leftRunning = false;
    return leftRunning;
}

// The checks' worker threads, joined before the program exits. A worker left running at exit would still
// be releasing its connection (and the TLS library its per-thread state) while the process ends: a leak
// at best, a crash in a library's clean-up at worst. Only a join waits for a thread's per-thread clean-up
// to be done (QThread::wait(), and so QThreadPool, returns before it), so each check has a std::thread of
// its own. A probe deleted during its check does not wait for its worker; the worker is told to stop and
// is joined later.
class CheckWorkers final
{
public:
    static CheckWorkers &instance()
    {
        static CheckWorkers workers;
        return workers;
    }

    // Runs `work` on a thread of its own; its answer comes through the future. Nothing comes when no
    // thread can be made.
    std::optional<QFuture<VersionCheckResult>> run(
        std::function<VersionCheckResult()> work, std::shared_ptr<std::atomic_bool> abandoned)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_joinAtExit) {
            // Run when the application object goes, before the libraries' own clean-up at exit.
            qAddPostRoutine(&VersionProbe::endRunningChecks);
            m_joinAtExit = true;
        }
        // Workers that have ended are joined at once (it costs nothing), so the list stays short.
        std::erase_if(m_workers, [](Worker &worker) {
            if (!*worker.ended)
                return false;
            worker.thread.join();
            return true;
        });
        auto promise = std::make_shared<QPromise<VersionCheckResult>>();
        auto ended = std::make_shared<std::atomic_bool>(false);
        QFuture<VersionCheckResult> answer = promise->future();
        promise->start();
        try {
            std::thread thread([promise, ended, work = std::move(work)] {
                promise->addResult(work());
                promise->finish();
                *ended = true;
            });
            m_workers.push_back({std::move(thread), std::move(abandoned), std::move(ended)});
        } catch (const std::system_error &) {
            return std::nullopt;
        }
        return answer;
    }

    void joinAll()
    {
        std::vector<Worker> workers;
        {
            const std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        // Each worker stops at its next progress call, or when its wait for the proxy ends.
        for (Worker &worker : workers)
            *worker.abandoned = true;
        for (Worker &worker : workers)
            worker.thread.join();
    }

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic_bool> abandoned;
        std::shared_ptr<std::atomic_bool> ended; // nothing is left to do but return
    };

    std::mutex m_mutex;
    std::vector<Worker> m_workers;
    bool m_joinAtExit = false;
};

} // namespace

QString programVersion()
{
    return QStringLiteral(QUENARA_VERSION_TEXT);
}

VersionProbe::VersionProbe(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Quenara::VersionCheckResult>();
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    m_limit.setInterval(TimeLimitMs);
    // The worker keeps to the same limit; this answers on time even if it could not.
    connect(&m_limit, &QTimer::timeout, this, [this] { conclude({VersionCheckResult::Kind::TimedOut, {}}); });
}

VersionProbe::~VersionProbe()
{
    abandonCheck();
    // An answer still to come goes with m_answer.
}

void VersionProbe::abandonCheck()
{
    if (m_abandoned)
        *m_abandoned = true;
}

QUrl VersionProbe::defaultUpdateUrl()
{
    return QUrl(QStringLiteral(QUENARA_UPDATE_URL));
}

void VersionProbe::check(const QUrl &updateFileUrl)
{
    // The limit covers the whole check: proxy discovery, the name lookup, connecting, headers and body.
    m_limit.start();
    m_done = false;
    // An earlier check of this probe no longer answers.
    abandonCheck();
    m_answer.reset();
    m_abandoned = std::make_shared<std::atomic_bool>(false);
    QString problem;
    const VersionFetchFunction fetch = versionFetchFunction(&problem);
    if (!fetch) {
        // Without its module the program cannot reach the server: no answer from it.
        qWarning("the update check is not installed: %s", qUtf8Printable(problem));
        concludeWithoutAnswer();
        return;
    }
    // The worker ends a little before the limit, so its own answer (a time-out included) usually comes
    // first and it is not left running while a program that got its answer exits.
    const int limit = m_limit.interval();
    VersionFetchRequest request;
    request.url = updateFileUrl;
    request.budget = std::chrono::milliseconds(limit - qMin(250, limit / 4));
    request.headerLimit = HeaderLimit;
    request.ownVersion = programVersion();
    request.abandoned = m_abandoned.get();
    request.proxyQueryLeftRunning = &proxyQueryLeftRunning();
    const std::shared_ptr<std::atomic_bool> abandoned = m_abandoned;
    auto work = [request, fetch, abandoned] {
        // `abandoned`, held here, outlives the fetch that reads it through `request`.
        VersionCheckResult result;
        fetch(&request, &result);
        return result;
    };
    m_answer = std::make_unique<QFutureWatcher<VersionCheckResult>>();
    QFutureWatcher<VersionCheckResult> *answer = m_answer.get();
    connect(answer, &QFutureWatcherBase::finished, this, [this, answer] { conclude(answer->result()); });
    const std::optional<QFuture<VersionCheckResult>> future
        = CheckWorkers::instance().run(std::move(work), m_abandoned);
    if (!future) {
        // No worker: no answer from the server.
        concludeWithoutAnswer();
        return;
    }
    answer->setFuture(*future);
}

void VersionProbe::endRunningChecks()
{
    CheckWorkers::instance().joinAll();
}

int VersionProbe::exitStatusAfterChecks(int status)
{
    if (!proxyQueryLeftRunning())
        return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

void VersionProbe::concludeWithoutAnswer()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            conclude({VersionCheckResult::Kind::NoResponse, {}});
        },
        Qt::QueuedConnection);
}

void VersionProbe::conclude(const VersionCheckResult &result)
{
    if (m_done)
        return;
    m_done = true;
    m_limit.stop();
    // A worker still running stops at its next progress call.
    abandonCheck();
    emit finished(result);
}

} // namespace Quenara
