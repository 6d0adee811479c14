#include "boundedprocess.h"

#include "processgroup.h"
#include "processreaper.h"

#include <QProcess>

namespace Quenara {

BoundedProcess::BoundedProcess(QObject *parent)
    : QObject(parent)
    , m_process(new QProcess(this))
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { conclude(std::nullopt); });
    connect(m_process, &QProcess::finished, this, [this] {
        // Whatever it started goes with it.
        ProcessGroup::kill(m_group);
        if (m_process->exitStatus() != QProcess::NormalExit)
            conclude(std::nullopt);
        else
            conclude(Result {m_process->exitCode(), m_process->readAll()});
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // Nothing runs under that number: it is forgotten, not killed. The failure may be told within
        // start(), so the answer goes through the event loop.
        m_group = 0;
        QMetaObject::invokeMethod(
            this, [this] { conclude(std::nullopt); }, Qt::QueuedConnection);
    });
}

BoundedProcess::~BoundedProcess()
{
    m_limit.stop();
    if (m_process)
        ProcessReaper::reap(std::exchange(m_process, nullptr), m_group);
}

void BoundedProcess::start(int limitMs)
{
    m_remainingMs = limitMs;
    m_process->start();
    if (m_process->state() == QProcess::NotRunning)
        return; // it could not start; the answer is on its way
    m_group = m_process->processId();
    if (m_paused)
        ProcessGroup::pause(m_group);
    else
        m_limit.start(m_remainingMs);
}

void BoundedProcess::pause()
{
    if (m_paused)
        return;
    m_paused = true;
    if (!m_limit.isActive())
        return;
    m_remainingMs = int(qMax(0, m_limit.remainingTime()));
    m_limit.stop();
    ProcessGroup::pause(m_group);
}

void BoundedProcess::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (m_concluded || m_group == 0)
        return;
    ProcessGroup::resume(m_group);
    m_limit.start(m_remainingMs);
}

void BoundedProcess::conclude(std::optional<Result> result)
{
    if (m_concluded)
        return;
    m_concluded = true;
    m_limit.stop();
    m_result = std::move(result);
    // Waiting for a process still running would hold the event loop: the reaper kills it with its group.
    ProcessReaper::reap(std::exchange(m_process, nullptr), m_group);
    m_group = 0;
    emit finished();
}

} // namespace Quenara
