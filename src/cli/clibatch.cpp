#include "clibatch.h"

#include "conversion/convertermessages.h"
#include "resultline.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Quenara {

namespace {

#ifdef Q_OS_UNIX
constexpr int ClosedOutputSignal = SIGPIPE;
#else
constexpr int ClosedOutputSignal = 13;
#endif

} // namespace

CliBatch::CliBatch(const BatchOptions &options, QTextStream &out, QTextStream &err)
    : m_options(options)
    , m_out(out)
    , m_err(err)
    , m_batch(nullptr)
    , m_progressLine(err)
{
    m_progressLine.setMode(ProgressLine::modeForStandardError());
    // Ctrl+C, a kill and a closed terminal work as Stop.
    connect(&m_signals, &TerminationSignals::received, this, &CliBatch::onInterrupt);
    // Ctrl+Z holds the converters too, and fg lets them go on.
    connect(&m_suspend, &TerminalSuspend::suspendRequested, this, &CliBatch::onSuspend);
    connect(&m_batch, &ConversionBatch::rowStateChanged, this, &CliBatch::onRowState);
    connect(&m_batch, &ConversionBatch::rowMessages, this, &CliBatch::onRowMessages);
    connect(&m_batch, &ConversionBatch::rowOutputChosen, this,
        [this](int row, const QString &path) { m_reports[row].output = path; });
    connect(&m_batch, &ConversionBatch::rowProgressChanged, this, [this](int row, int seconds, int duration) {
        m_progress.setRowProgress(row, seconds, duration);
        showProgress();
    });
}

CliBatch::~CliBatch() = default;

int CliBatch::run(const QStringList &sources)
{
    // Standard output closed while the files turned away were reported: nothing to start.
    if (m_interruptSignal != 0)
        return 128 + m_interruptSignal;
    m_sources = sources;
    m_progress.start(int(sources.size()));
    m_batchClock.start();
    // The pace behind the time left does not count the time the program was stopped by Ctrl+Z.
    m_progress.setClock([this] { return convertingMs(); });
    watchForClosedOutput();
    switch (m_batch.start(sources, m_options)) {
    case ConversionBatch::StartResult::Started:
        break;
    case ConversionBatch::StartResult::NoFiles:
        return 2;
    case ConversionBatch::StartResult::NoOutputFolder:
    case ConversionBatch::StartResult::AlreadyRunning:
        m_err << "quenara-cli: the output folder does not exist: " << m_options.outputFolder << '\n';
        m_err.flush();
        return 2;
    }
    if (m_whileConverting) {
        // What it says stands on a line of its own, the progress line drawn again below it.
        m_progressLine.clear();
        m_whileConverting();
        m_progressLine.redraw();
    }
    QEventLoop loop;
    connect(&m_batch, &ConversionBatch::finished, &loop, &QEventLoop::quit);
    loop.exec();
    m_progressLine.clear();
    m_out.flush();
    // The totals are for the person at the terminal; a reader that went away asked for nothing more.
    if (m_progressLine.mode() != ProgressLine::Mode::Off && m_interruptSignal != ClosedOutputSignal) {
        m_err << "quenara-cli: " << m_counts.text() << '\n';
        m_err.flush();
    }
    if (m_interruptSignal != 0)
        return 128 + m_interruptSignal;
    return m_counts.allCompleted() && !m_writeFailed ? 0 : 1;
}

void CliBatch::printResult(const FileResult &result)
{
    m_progressLine.clear();
    m_out << (m_json ? jsonResultLine(result) : plainResultLine(result)) << '\n';
    m_out.flush();
    switch (writeState(m_out)) {
    case WriteState::Ok:
        break;
    case WriteState::ReaderGone:
        // Nobody reads the results any more (`| head -1`): stopped as SIGPIPE would stop a filter.
        onInterrupt(ClosedOutputSignal);
        return;
    case WriteState::Failed:
        reportWriteFailure(m_out, m_err);
        m_writeFailed = true;
        break;
    }
}

void CliBatch::onRowState(int row, const RowState &state)
{
    if (state.kind == RowState::Kind::Converting && !m_runningRows.contains(row)) {
        m_runningRows.append(row);
        m_progress.startRow(row);
        m_reports[row].clock.start();
        showProgress();
    }
    if (!state.isFinal())
        return;
    // Every file given gets its line, also those a stop left alone.
    m_runningRows.removeAll(row);
    m_progress.finishRow(row, state.isCompleted());
    m_counts.add(state);

    const RowReport report = m_reports.take(row);
    FileResult result;
    result.source = m_sources.at(row);
    result.status = rowStatusCode(state);
    result.text = rowStatusText(state);
    result.adapted = state.adaptation;
    result.sourceDuration = report.sourceDuration;
    if (report.clock.isValid())
        result.seconds = double(report.clock.elapsed()) / 1000.0;
    if (state.kind == RowState::Kind::Failed)
        result.reason = failureCode(state.failure.reason);
    if (state.kind == RowState::Kind::Completed || state.kind == RowState::Kind::Incomplete) {
        result.output = report.output;
        result.outputDuration
            = state.kind == RowState::Kind::Incomplete ? state.readSeconds : report.outputDuration;
        if (state.kind == RowState::Kind::Incomplete && state.sourceSeconds >= 0)
            result.sourceDuration = state.sourceSeconds;
    }
    printResult(result);
    showProgress();
}

// The converter's messages arrive as the row ends: its input header's duration and the media time it
// reached, with their fractions.
void CliBatch::onRowMessages(int row, const QByteArray &messages)
{
    // Only the JSON line gives the durations: reading them would hold up the plain line for nothing.
    if (!m_json)
        return;
    // The source's path is named so that a line break in it cannot pass for the end of a header line.
    ConverterMessages read({QFile::encodeName(m_sources.at(row))});
    read.append(messages);
    read.finish();
    RowReport &report = m_reports[row];
    report.sourceDuration = read.exactDuration();
    report.outputDuration = read.exactProgress();
}

// One line for the whole batch: how many files have ended, each running file with its own share, the
// time so far and, once there is something to base it on, the time left.
void CliBatch::showProgress()
{
    if (m_progressLine.mode() == ProgressLine::Mode::Off || m_runningRows.isEmpty())
        return;
    const qint64 elapsedMs = convertingMs();
    QStringList running;
    QString milestone = QString::number(m_progress.finishedRows());
    for (const int row : std::as_const(m_runningRows)) {
        QString file = jsonEscaped(QFileInfo(m_sources.at(row)).fileName());
        const int percent = m_progress.rowPercent(row);
        if (percent >= 0)
            file += QStringLiteral(" %1%").arg(percent);
        running.append(file);
        milestone += QStringLiteral(" %1:%2").arg(row).arg(percent < 0 ? -1 : percent / 10);
    }
    QString line = QStringLiteral("[%1/%2] %3  %4 elapsed")
                       .arg(m_progress.finishedRows())
                       .arg(m_sources.size())
                       .arg(running.join(QStringLiteral(", ")), BatchProgress::clockText(elapsedMs / 1000));
    if (const std::optional<qint64> left = m_progress.secondsLeft())
        line += QStringLiteral(", %1 left").arg(BatchProgress::clockText(*left));
    m_progressLine.show(line, milestone);
}

void CliBatch::onSuspend()
{
    const bool wasPaused = m_batch.isPaused();
    m_batch.pause();
    // The shell's prompt comes back on a clean line.
    m_progressLine.clear();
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
    if (m_outputWatch)
        m_outputWatch->setEnabled(false);
    m_batch.stop();
}

// A pipe whose reader has gone reports an error condition at once, long before the next result line
// would find out: the batch stops then, not after converting everything for nobody.
void CliBatch::watchForClosedOutput()
{
#ifdef Q_OS_UNIX
    struct stat status
    {
    };
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    // A read notifier on the writing end: a pipe never has anything to read there, so it fires only for
    // the error condition of a reader that has gone.
    m_outputWatch = new QSocketNotifier(STDOUT_FILENO, QSocketNotifier::Read, this);
    connect(m_outputWatch, &QSocketNotifier::activated, this, [this] {
        pollfd descriptor {STDOUT_FILENO, 0, 0};
        if (::poll(&descriptor, 1, 0) == 1 && (descriptor.revents & (POLLERR | POLLHUP)) != 0)
            onInterrupt(ClosedOutputSignal);
        else
            m_outputWatch->setEnabled(false); // something unexpected: the next result line finds out
    });
#endif
}

} // namespace Quenara
