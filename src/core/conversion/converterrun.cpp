#include "converterrun.h"

#include "errorclassification.h"
#include "logreading.h"

#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace Quenara {

namespace {

// Progress needs only the newest lines; the tail of the log holds them.
constexpr qint64 ProgressTailBytes = 4096;

} // namespace

ConverterRun::ConverterRun(ConversionState &state, const QString &logPath, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_logPath(logPath)
{
    connect(&m_process, &QProcess::finished, this, &ConverterRun::onProcessFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &ConverterRun::onProcessError);
}

ConverterRun::~ConverterRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ConverterRun::start(const ConverterTool &tool, const QStringList &arguments)
{
    if (!m_state.failure.isEmpty()) {
        QMetaObject::invokeMethod(this, &ConverterRun::end, Qt::QueuedConnection);
        return;
    }
    if (tool.program.isEmpty()) {
        m_state.failure = QStringLiteral("Cannot start FFMPEG");
        QMetaObject::invokeMethod(this, &ConverterRun::end, Qt::QueuedConnection);
        return;
    }
    prepareConverterProcess(m_process, tool, arguments, m_logPath);
#ifdef Q_OS_LINUX
    // The converter never outlives the program, even when the program itself is killed.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    enterPhase(Phase::StartUp, &ConverterRun::onStartUpLook, StartUpLookMs);
    m_startUpClock.start();
    m_process.start();
    if (m_phase != Phase::StartUp)
        return; // failed to start; already ended
    onStartUpLook();
}

void ConverterRun::requestEnd()
{
    if (m_phase != Phase::NotStarted && m_phase != Phase::Ended)
        killConverter();
}

bool ConverterRun::failedOnItsOwn() const
{
    if (m_killedByUs || m_phase != Phase::Ended || m_process.error() == QProcess::FailedToStart)
        return false;
    return m_process.exitStatus() == QProcess::CrashExit || m_process.exitCode() != 0;
}

void ConverterRun::onStartUpLook()
{
    if (m_phase != Phase::StartUp)
        return;
    if (m_state.requested()) {
        killConverter();
        return;
    }
    if (QFileInfo::exists(m_logPath)) {
        enterPhase(Phase::DurationPhase, &ConverterRun::onDurationLook, TickMs);
        onDurationLook();
        return;
    }
    if (m_startUpClock.elapsed() >= StartUpLimitMs) {
        m_state.failure = QStringLiteral("Cannot start FFMPEG");
        killConverter();
    }
}

void ConverterRun::onDurationLook()
{
    if (m_phase != Phase::DurationPhase)
        return;
    if (m_state.requested()) {
        killConverter();
        return;
    }
    const QString log = readFileText(m_logPath);
    if (!log.contains(QStringLiteral("Duration:")) && classifyConverterLog(log).isEmpty())
        return;
    if (concludeDurationPhase(log))
        enterPhase(Phase::Monitoring, &ConverterRun::onProgressTick, TickMs);
}

bool ConverterRun::concludeDurationPhase(const QString &logText)
{
    m_state.duration = durationText(logText);
    // The order decides: an unknown duration wins over a failure pattern.
    if (m_state.duration == QStringLiteral("N/A")) {
        m_state.failure = QStringLiteral("DURATION_UNKNOWN");
        killConverter();
        return false;
    }
    const QString failure = classifyConverterLog(logText);
    if (!failure.isEmpty()) {
        m_state.failure = failure;
        killConverter();
        return false;
    }
    if (m_state.duration.isEmpty()) {
        m_state.failure = QStringLiteral("DURATION_EMPTY");
        killConverter();
        return false;
    }
    const int seconds = timeTextToSeconds(m_state.duration);
    if (seconds >= 0)
        emit progressMaximumChanged(seconds);
    return true;
}

void ConverterRun::onProgressTick()
{
    if (m_phase != Phase::Monitoring)
        return;
    if (m_state.requested()) {
        killConverter();
        return;
    }
    updateProgress(readFileTail(m_logPath, ProgressTailBytes));
}

void ConverterRun::updateProgress(const QString &logText)
{
    const int seconds = progressSeconds(logText);
    if (seconds >= 0)
        emit progressValueChanged(seconds);
}

void ConverterRun::onProcessFinished()
{
    m_timer.stop();
    if (!m_killedByUs) {
        // One last look at the log: a short conversion may have ended before the first regular look.
        const QString log = readFileText(m_logPath);
        if (m_phase == Phase::StartUp || m_phase == Phase::DurationPhase) {
            if (concludeDurationPhase(log))
                updateProgress(log);
        } else if (m_phase == Phase::Monitoring) {
            updateProgress(log);
        }
    }
    end();
}

void ConverterRun::onProcessError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || m_phase == Phase::Ended)
        return;
    // A converter that cannot be started at all (missing, not executable) fails at once.
    m_state.failure = QStringLiteral("Cannot start FFMPEG");
    end();
}

void ConverterRun::enterPhase(Phase phase, void (ConverterRun::*look)(), int intervalMs)
{
    m_phase = phase;
    m_timer.disconnect();
    connect(&m_timer, &QTimer::timeout, this, look);
    m_timer.start(intervalMs);
}

void ConverterRun::killConverter()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_killedByUs = true;
    m_process.kill();
}

void ConverterRun::end()
{
    if (m_phase == Phase::Ended)
        return;
    m_timer.stop();
    m_phase = Phase::Ended;
    emit ended();
}

} // namespace Quenara
