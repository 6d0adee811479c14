#pragma once

#include "conversion/automaticconversions.h"
#include "conversion/batchcounts.h"
#include "conversion/batchprogress.h"
#include "conversion/conversionbatch.h"
#include "platform/terminalsuspend.h"
#include "platform/terminationsignals.h"
#include "progressline.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <functional>

class QSocketNotifier;
class QTextStream;

namespace Quenara {

struct FileResult;

// Runs one batch for quenara-cli with the same engine as the main window: on standard output a line per
// file as it ends (source, a tab, the status as the row would show it) or, with --json, a JSON object per
// file; on standard error a progress line when it is a terminal. Ctrl+C, a kill, a closed terminal and a
// closed standard output work as Stop. When standard error is a terminal, the run ends with the totals
// ("quenara-cli: 2 completed, 1 failed").
class CliBatch final : public QObject
{
    Q_OBJECT

public:
    // The command line's options; a run never switches the machine off or plays a sound.
    CliBatch(const BatchOptions &options, QTextStream &out, QTextStream &err);
    ~CliBatch() override;

    void setStallLimit(int seconds) { m_batch.setStallLimit(seconds); }
    void setJson(bool json) { m_json = json; }
    // Work that need not hold up the first converter: done once the batch has started it (or is asking
    // the converter for its encoders), before anything else is handled.
    void setWhileConverting(std::function<void()> work) { m_whileConverting = std::move(work); }

    // Converts the sources and returns the exit status: 0 when every file completed, 1 otherwise (or when
    // standard output could not be written), 128 plus the signal's number when interrupted (130 for
    // Ctrl+C, 141 when standard output was closed).
    int run(const QStringList &sources);

    // Writes one file's result line on standard output, the progress line taken away first (the next
    // progress drawn after it). Also for the files the command line turned away before the batch.
    void printResult(const FileResult &result);

private:
    void onRowState(int row, const RowState &state);
    void onRowMessages(int row, const QByteArray &messages);
    void showProgress();
    void onInterrupt(int signalNumber);
    void watchForClosedOutput();

    struct RowReport
    {
        QString output;
        double sourceDuration = -1;
        double outputDuration = -1;
        QElapsedTimer clock;
    };
    void onSuspend();
    qint64 convertingMs() const { return m_batchClock.elapsed() - m_suspendedMs; }

    BatchOptions m_options;
    QTextStream &m_out;
    QTextStream &m_err;
    ConversionBatch m_batch;
    QStringList m_sources;
    bool m_json = false;
    std::function<void()> m_whileConverting;
    // How the files ended, as the window counts them; its totals close the run on a terminal.
    BatchCounts m_counts;
    bool m_writeFailed = false;
    int m_interruptSignal = 0;
    // The rows converting now, in the order they started.
    QList<int> m_runningRows;
    QHash<int, RowReport> m_reports;
    BatchProgress m_progress;
    ProgressLine m_progressLine;
    QElapsedTimer m_batchClock;
    // Time spent stopped by Ctrl+Z, which the time left does not count.
    qint64 m_suspendedMs = 0;
    TerminationSignals m_signals;
    QSocketNotifier *m_outputWatch = nullptr;
    TerminalSuspend m_suspend;
};

} // namespace Quenara
