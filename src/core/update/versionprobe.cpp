#include "versionprobe.h"

#include "versionfetch.h"

#include <QCoreApplication>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Quenara {

// What the probe and its worker share: the probe to answer (null once it is gone) under a lock, and
// the request to stop.
struct VersionProbe::HandOver
{
    std::mutex mutex;
    VersionProbe *probe = nullptr;
    std::atomic_bool abandoned = false;
    std::atomic_bool ended = false; // the worker has nothing left to do but return
};

namespace {

// Every check worker of the process, joined before the program exits. A worker left running at exit
// would still be releasing its connection (and the TLS library its per-thread state) while the process
// ends: a leak at best, a crash in a library's clean-up at worst. A probe deleted during its check does not
// wait for its worker; the worker is told to stop and is joined later.
class CheckWorkers final
{
public:
    static CheckWorkers &instance()
    {
        static CheckWorkers workers;
        return workers;
    }

    void add(std::thread thread, std::shared_ptr<VersionProbe::HandOver> handOver)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_joinAtExit) {
            // Run when the application object goes, before the libraries' own clean-up at exit.
            qAddPostRoutine(&VersionProbe::endRunningChecks);
            m_joinAtExit = true;
        }
        // Workers that have ended are joined at once (it costs nothing), so the list stays short.
        std::erase_if(m_workers, [](Worker &worker) {
            if (!worker.handOver->ended)
                return false;
            worker.thread.join();
            return true;
        });
        m_workers.push_back({std::move(thread), std::move(handOver)});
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
            worker.handOver->abandoned = true;
        for (Worker &worker : workers)
            worker.thread.join();
    }

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<VersionProbe::HandOver> handOver;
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
    if (m_handOver) {
        const std::lock_guard lock(m_handOver->mutex);
        m_handOver->probe = nullptr;
        m_handOver->abandoned = true;
    }
    // An answer already posted to this object is dropped with it by ~QObject.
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
    auto handOver = std::make_shared<HandOver>();
    handOver->probe = this;
    if (m_handOver) {
        const std::lock_guard lock(m_handOver->mutex);
        m_handOver->probe = nullptr; // an earlier check of this probe no longer answers
        m_handOver->abandoned = true;
    }
    m_handOver = handOver;
    // The worker ends a little before the limit, so its own answer (a time-out included) usually comes
    // first and it is not left running while a program that got its answer exits.
    const int limit = m_limit.interval();
    VersionFetchRequest request;
    request.url = updateFileUrl;
    request.budget = std::chrono::milliseconds(limit - qMin(250, limit / 4));
    request.headerLimit = HeaderLimit;
    request.ownVersion = programVersion();
    request.abandoned = &handOver->abandoned;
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
    try {
        std::thread worker([handOver, request, fetch] {
            VersionCheckResult result;
            fetch(&request, &result);
            const std::lock_guard lock(handOver->mutex);
            if (VersionProbe *probe = handOver->probe) {
                const HandOver *check = handOver.get();
                QMetaObject::invokeMethod(
                    probe,
                    [probe, check, result] {
                        if (probe->m_handOver.get() == check) // not a later check of the same probe
                            probe->conclude(result);
                    },
                    Qt::QueuedConnection);
            }
            handOver->ended = true;
        });
        CheckWorkers::instance().add(std::move(worker), handOver);
    } catch (const std::system_error &) {
        // No worker: no answer from the server.
        QMetaObject::invokeMethod(
            this,
            [this] {
                conclude({VersionCheckResult::Kind::NoResponse, {}});
            },
            Qt::QueuedConnection);
    }
}

void VersionProbe::endRunningChecks()
{
    CheckWorkers::instance().joinAll();
}

void VersionProbe::conclude(const VersionCheckResult &result)
{
    if (m_done)
        return;
    m_done = true;
    m_limit.stop();
    if (m_handOver) {
        const std::lock_guard lock(m_handOver->mutex);
        m_handOver->probe = nullptr;
        m_handOver->abandoned = true; // a worker still running stops at its next progress call
    }
    emit finished(result);
}

} // namespace Quenara
