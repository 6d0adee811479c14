#include "versionprobe.h"

#include "versionfetch.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <functional>
#include <mutex>
#include <vector>

namespace Quenara {

namespace {

// The checks' worker threads, ended before the program exits. A worker left running, or idle in a pool,
// at exit would still be releasing its connection (and the TLS library its per-thread state) while the
// process ends: a leak at best, a crash in a library's clean-up at worst. A probe deleted during its check
// does not wait for its worker; the worker is told to stop and is waited for at exit.
class CheckWorkers final
{
public:
    static CheckWorkers &instance()
    {
        static CheckWorkers workers;
        return workers;
    }

    QFuture<VersionCheckResult> run(
        std::function<VersionCheckResult()> work, std::shared_ptr<std::atomic_bool> abandoned)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_pool) {
            m_pool = std::make_unique<QThreadPool>();
            // Run when the application object goes, before the libraries' own clean-up at exit.
            qAddPostRoutine(&VersionProbe::endRunningChecks);
        }
        std::erase_if(
            m_abandonFlags, [](const std::weak_ptr<std::atomic_bool> &flag) { return flag.expired(); });
        m_abandonFlags.push_back(abandoned);
        // QThreadPool takes a copyable task: the promise is shared with it.
        auto promise = std::make_shared<QPromise<VersionCheckResult>>();
        QFuture<VersionCheckResult> answer = promise->future();
        promise->start();
        m_pool->start([promise, work = std::move(work)] {
            promise->addResult(work());
            promise->finish();
        });
        return answer;
    }

    void endAll()
    {
        const std::lock_guard lock(m_mutex);
        // Each worker stops at its next progress call, or when its wait for the proxy ends.
        for (const std::weak_ptr<std::atomic_bool> &flag : m_abandonFlags) {
            if (const std::shared_ptr<std::atomic_bool> abandoned = flag.lock())
                *abandoned = true;
        }
        m_abandonFlags.clear();
        // Waits for the running checks and ends the pool's threads, idle ones included.
        if (m_pool)
            m_pool->waitForDone();
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<QThreadPool> m_pool;
    std::vector<std::weak_ptr<std::atomic_bool>> m_abandonFlags;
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
        QMetaObject::invokeMethod(
            this,
            [this] {
                conclude({VersionCheckResult::Kind::NoResponse, {}});
            },
            Qt::QueuedConnection);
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
    answer->setFuture(CheckWorkers::instance().run(std::move(work), m_abandoned));
}

void VersionProbe::endRunningChecks()
{
    CheckWorkers::instance().endAll();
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
