#include "clibatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Quenara {

namespace {

QString clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

CliBatch::CliBatch(int profileIndex, const QString &outputFolder, QTextStream &out, QTextStream &err)
    : m_profileIndex(profileIndex)
    , m_outputFolder(outputFolder)
    , m_out(out)
    , m_err(err)
    , m_batch(*this, nullptr)
{
#ifdef Q_OS_UNIX
    m_live = ::isatty(STDOUT_FILENO) == 1;
#endif
    // Ctrl+C, a kill and a closed terminal work as Stop.
    connect(&m_signals, &TerminationSignals::received, this, &CliBatch::onInterrupt);
    // Ctrl+Z holds the converters too, and fg lets them go on.
    connect(&m_suspend, &TerminalSuspend::suspendRequested, this, &CliBatch::onSuspend);
    connect(&m_batch, &ConversionBatch::rowStateChanged, this, &CliBatch::onRowState);
    connect(&m_batch, &ConversionBatch::rowProgressChanged, this, [this](int row, int seconds, int duration) {
        m_progress.setRowProgress(row, seconds, duration);
        showProgress();
    });
}

CliBatch::~CliBatch() = default;

int CliBatch::run(const QStringList &sources)
{
    m_sources = sources;
    m_progress.start(int(sources.size()));
    m_batchClock.start();
    switch (m_batch.start(sources)) {
    case ConversionBatch::StartResult::Started:
        break;
    case ConversionBatch::StartResult::NoFiles:
        return 2;
    case ConversionBatch::StartResult::NoOutputFolder:
    case ConversionBatch::StartResult::AlreadyRunning:
        m_err << "quenara-cli: the output folder does not exist: " << m_outputFolder << '\n';
        m_err.flush();
        return 2;
    }
    QEventLoop loop;
    connect(&m_batch, &ConversionBatch::finished, &loop, &QEventLoop::quit);
    loop.exec();
    clearProgress();
    m_out.flush();
    if (m_interruptSignal != 0)
        return 128 + m_interruptSignal;
    return m_allCompleted ? 0 : 1;
}

void CliBatch::onRowState(int row, const RowState &state)
{
    if (state.kind == RowState::Kind::Converting && !m_runningRows.contains(row)) {
        m_runningRows.append(row);
        showProgress();
    }
    if (!state.isFinal())
        return;
    // Every file given gets its line, also those a stop left alone.
    clearProgress();
    m_runningRows.removeAll(row);
    m_progress.finishRow(row, state.isCompleted());
    m_allCompleted = m_allCompleted && state.isCompleted();
    m_out << m_sources.at(row) << '\t' << rowStatusText(state) << '\n';
    m_out.flush();
    showProgress();
}

// One line for the whole batch: how many files have ended, each running file with its own share, the
// time so far and, once there is something to base it on, the time left.
void CliBatch::showProgress()
{
    if (!m_live || m_runningRows.isEmpty())
        return;
    const qint64 elapsedMs = convertingMs();
    QStringList running;
    for (const int row : std::as_const(m_runningRows)) {
        QString file = QFileInfo(m_sources.at(row)).fileName();
        if (const int percent = m_progress.rowPercent(row); percent >= 0)
            file += QStringLiteral(" %1%").arg(percent);
        running.append(file);
    }
    QString line = QStringLiteral("[%1/%2] %3  %4 elapsed")
                       .arg(m_progress.finishedRows())
                       .arg(m_sources.size())
                       .arg(running.join(QStringLiteral(", ")), clockText(elapsedMs / 1000));
    if (const std::optional<qint64> left = m_progress.secondsLeft(elapsedMs))
        line += QStringLiteral(", %1 left").arg(clockText(*left));
    m_out << "\r\033[K" << line;
    m_out.flush();
}

void CliBatch::clearProgress()
{
    if (!m_live)
        return;
    m_out << "\r\033[K";
    m_out.flush();
}

void CliBatch::onSuspend()
{
    const bool wasPaused = m_batch.isPaused();
    m_batch.pause();
    // The shell's prompt comes back on a clean line.
    clearProgress();
    QElapsedTimer stopped;
    stopped.start();
    m_suspend.suspendSelf();
    m_suspendedMs += stopped.elapsed();
    if (!wasPaused)
        m_batch.resume();
    showProgress();
}

void CliBatch::onInterrupt(int signalNumber)
{
    if (m_interruptSignal == 0)
        m_interruptSignal = signalNumber;
    m_batch.stop();
}

} // namespace Quenara
