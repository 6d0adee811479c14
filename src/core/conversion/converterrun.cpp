#include "converterrun.h"

#include "logreading.h"
#include "platform/processgroup.h"
#include "platform/processreaper.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#ifdef Q_OS_UNIX
#include <csignal>
#include <cstring>
#endif

namespace Quenara {

namespace {

// "15 (SIGTERM)".
QString signalText(int signal)
{
#ifdef Q_OS_UNIX
    if (const char *name = ::sigabbrev_np(signal))
        return QStringLiteral("%1 (SIG%2)").arg(signal).arg(QString::fromLatin1(name));
#endif
    return QString::number(signal);
}

} // namespace

ConverterRun::ConverterRun(ConversionState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_process(new QProcess(this))
{
    connect(m_process, &QProcess::started, this, &ConverterRun::onStarted);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ConverterRun::onOutput);
    connect(m_process, &QProcess::finished, this, &ConverterRun::onProcessFinished);
    connect(m_process, &QProcess::errorOccurred, this, &ConverterRun::onProcessError);
    connect(&m_timer, &QTimer::timeout, this, &ConverterRun::onTick);
    m_groupTimer.setInterval(20);
    connect(&m_groupTimer, &QTimer::timeout, this, &ConverterRun::endGroup);
}

ConverterRun::~ConverterRun()
{
    if (!m_groupGone)
        ProcessGroup::kill(m_groupId);
    // Waiting here would hold the window's event loop: the reaper lets the process go in the background.
    if (m_process->state() != QProcess::NotRunning)
        ProcessReaper::reap(m_process, m_groupId);
}

void ConverterRun::start(
    const ConverterTool &tool, const QStringList &arguments, const QStringList &echoedPaths)
{
    QList<QByteArray> paths;
    for (const QString &path : echoedPaths)
        paths.append(path.toUtf8());
    m_messages = ConverterMessages(paths);
    if (m_state.failure || tool.program.isEmpty()) {
        if (!m_state.failure)
            m_state.failure = Failure(FailureReason::CannotStart);
        QMetaObject::invokeMethod(this, &ConverterRun::end, Qt::QueuedConnection);
        return;
    }
    prepareGroupedConverterProcess(*m_process, tool, arguments, m_marker);
    m_phase = Phase::StartUp;
    m_startUpClock.start();
    m_quietClock.start();
    if (!m_paused)
        m_timer.start(TickMs);
    m_process->start();
}

void ConverterRun::pause()
{
    if (m_paused || m_phase == Phase::EndingGroup || m_phase == Phase::Ended)
        return;
    m_paused = true;
    m_timer.stop();
    ProcessGroup::pause(m_groupId);
}

void ConverterRun::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (m_phase == Phase::NotStarted || m_phase == Phase::EndingGroup || m_phase == Phase::Ended)
        return;
    ProcessGroup::resume(m_groupId);
    // The time held does not count towards the start-up or the stall limit.
    m_startUpClock.start();
    m_quietClock.start();
    m_timer.start(TickMs);
}

void ConverterRun::requestEnd()
{
    if (m_phase != Phase::NotStarted && m_phase != Phase::EndingGroup && m_phase != Phase::Ended)
        killConverter();
}

bool ConverterRun::endedCleanly() const
{
    return !m_killedByUs && m_phase == Phase::Ended && m_process->error() != QProcess::FailedToStart
        && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0 && m_groupId != 0;
}

int ConverterRun::outsideSignal() const
{
#ifdef Q_OS_UNIX
    if (m_killedByUs || m_process->error() == QProcess::FailedToStart)
        return 0;
    // A crash of its own (SIGSEGV, SIGABRT) or a resource limit (SIGXFSZ) is not an end from outside.
    static constexpr int OutsideSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGKILL, SIGTERM};
    int signal = 0;
    if (m_process->exitStatus() == QProcess::CrashExit)
        signal = m_process->exitCode();
    else if (m_process->exitCode() != 0)
        signal = m_messages.receivedSignal();
    return std::find(std::begin(OutsideSignals), std::end(OutsideSignals), signal) != std::end(OutsideSignals)
        ? signal
        : 0;
#else
    return 0;
#endif
}

bool ConverterRun::failedOnItsOwn() const
{
    if (m_killedByUs || m_phase != Phase::Ended || m_process->error() == QProcess::FailedToStart)
        return false;
    return m_process->exitStatus() == QProcess::CrashExit || m_process->exitCode() != 0;
}

void ConverterRun::onStarted()
{
    m_groupId = m_process->processId();
    m_groupGone = false;
    if (m_paused)
        ProcessGroup::pause(m_groupId);
    emit groupStarted(m_groupId);
    if (m_phase == Phase::StartUp)
        m_phase = Phase::DurationPhase;
    if (m_state.requested())
        killConverter();
}

void ConverterRun::onOutput()
{
    // Everything that has arrived is read at once: the pipe never fills and holds the converter up.
    const QByteArray bytes = m_process->readAllStandardOutput();
    m_messages.append(bytes);
    if (m_phase == Phase::DurationPhase && m_messages.duration())
        concludeDurationPhase();
    if (!m_outputWrittenSaid && !m_killedByUs && m_process->state() == QProcess::Running
        && m_messages.endStatistics().seen()) {
        m_outputWrittenSaid = true;
        emit outputWritten();
    }
}

void ConverterRun::onTick()
{
    if (m_phase == Phase::EndingGroup || m_phase == Phase::Ended)
        return;
    if (m_state.requested()) {
        killConverter();
        return;
    }
    if (m_phase == Phase::StartUp) {
        if (m_startUpClock.elapsed() >= StartUpLimitMs)
            killConverter(FailureReason::CannotStart);
        return;
    }
    // Signs of life: the output growing or being written in place; before the first progress line any
    // message (FFmpeg may be reading a long header), after it only the media time advancing, since a
    // converter stuck on its input repeats the same progress line for ever.
    const QFileInfo output(m_outputFile);
    const qint64 outputSize = output.exists() ? output.size() : -1;
    const QDateTime outputWritten = output.exists() ? output.lastModified() : QDateTime();
    const double progress = qMax(m_messages.exactProgress(), double(m_messages.progressSeconds()));
    const bool progressSeen = m_messages.progressSeconds() >= 0;
    const bool spoke
        = progressSeen ? progress > m_furthestProgress : m_messages.totalBytes() != m_lastMessageBytes;
    if (outputSize != m_lastOutputSize || outputWritten != m_lastOutputWrite || spoke) {
        m_lastOutputSize = outputSize;
        m_lastOutputWrite = outputWritten;
        m_lastMessageBytes = m_messages.totalBytes();
        m_furthestProgress = qMax(m_furthestProgress, progress);
        m_quietClock.start();
    } else if (m_quietClock.elapsed() >= m_stallLimitMs) {
        killConverter(FailureReason::NotResponding);
        return;
    }
    if (m_phase == Phase::Monitoring && m_messages.progressSeconds() != m_lastProgress) {
        m_lastProgress = m_messages.progressSeconds();
        emit progressValueChanged(m_lastProgress);
    }
}

bool ConverterRun::concludeDurationPhase()
{
    const QString duration = m_messages.duration().value_or(QString());
    // The order decides: an unknown duration ends the run; a missing one is judged when it has ended.
    if (m_messages.durationUnknown()) {
        killConverter(FailureReason::DurationUnknown);
        return false;
    }
    if (duration.isEmpty()) {
        killConverter(FailureReason::DurationMissing);
        return false;
    }
    const int seconds = timeTextToSeconds(duration);
    if (seconds >= 0)
        emit progressMaximumChanged(seconds);
    m_phase = Phase::Monitoring;
    return true;
}

void ConverterRun::onProcessFinished()
{
    m_timer.stop();
    onOutput();
    m_messages.finish();
    // Its messages before such an end are no reason: an info line, or FFmpeg's "Exiting normally".
    if (const int signal = outsideSignal(); signal != 0 && !m_state.failure)
        m_state.failure = Failure(FailureReason::EndedFromOutside, signalText(signal));
    if (!m_killedByUs) {
        // A short conversion may have ended before the first regular look.
        if (m_phase == Phase::StartUp || m_phase == Phase::DurationPhase) {
            // A converter that gave up before its header ("Permission denied", "Invalid data found when
            // processing input") is judged by its own words, not by the duration it never printed.
            const bool gaveReason = !m_messages.lastError().isEmpty()
                && (m_process->exitStatus() == QProcess::CrashExit || m_process->exitCode() != 0);
            if (m_messages.duration())
                concludeDurationPhase();
            else if (!m_messages.failure() && !gaveReason && !m_state.failure)
                m_state.failure = Failure(FailureReason::DurationMissing);
        }
        if (m_phase == Phase::Monitoring && m_messages.progressSeconds() >= 0)
            emit progressValueChanged(m_messages.progressSeconds());
    }
    // What the converter started itself goes with it, before anyone looks at the output.
    m_phase = Phase::EndingGroup;
    ProcessGroup::kill(m_groupId);
    m_groupClock.start();
    endGroup();
}

void ConverterRun::endGroup()
{
    if (ProcessGroup::isAlive(m_groupId) && m_groupClock.elapsed() < GroupEndLimitMs) {
        ProcessGroup::kill(m_groupId);
        if (!m_groupTimer.isActive())
            m_groupTimer.start();
        return;
    }
    m_groupTimer.stop();
    // A member still there after the limit keeps the number taken, and the destructor tries again.
    m_groupGone = !ProcessGroup::isAlive(m_groupId);
    end();
}

void ConverterRun::onProcessError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || m_phase == Phase::Ended)
        return;
    // A converter that cannot be started at all (missing, not executable) fails at once.
    m_state.failure = Failure(FailureReason::CannotStart);
    end();
}

void ConverterRun::killConverter(std::optional<FailureReason> failure)
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    if (failure && !m_state.failure)
        m_state.failure = Failure(*failure);
    m_killedByUs = true;
    m_paused = false;
    ProcessGroup::kill(m_groupId);
    m_process->kill();
}

void ConverterRun::end()
{
    if (m_phase == Phase::Ended)
        return;
    m_timer.stop();
    m_groupTimer.stop();
    m_phase = Phase::Ended;
    emit ended();
}

} // namespace Quenara
