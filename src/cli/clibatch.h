#pragma once

#include "conversion/automaticconversions.h"
#include "conversion/batchprogress.h"
#include "conversion/conversionbatch.h"
#include "platform/terminalsuspend.h"
#include "platform/terminationsignals.h"

#include <QElapsedTimer>
#include <QObject>

class QTextStream;

namespace Quenara {

// Runs one batch for quenara-cli with the same engine as the main window: a line per file as it ends
// (source, a tab, the status as the row would show it), a live progress line when the output is a
// terminal, and Ctrl+C as Stop.
class CliBatch final : public QObject, private BatchHost
{
    Q_OBJECT

public:
    CliBatch(int profileIndex, const QString &outputFolder, QTextStream &out, QTextStream &err);
    ~CliBatch() override;

    void setStallLimit(int seconds) { m_batch.setStallLimit(seconds); }
    void setSimultaneousConversions(int count) { m_jobs = count; }
    void setExistingOutput(ExistingOutput existing) { m_existing = existing; }
    void setKeepSourceDate(bool keep) { m_keepDate = keep; }

    // Converts the sources and returns the exit status: 0 when every file completed, 1 otherwise, 128
    // plus the signal's number when interrupted (130 for Ctrl+C).
    int run(const QStringList &sources);

private:
    int currentProfileIndex() const override { return m_profileIndex; }
    QString currentOutputFolder() const override { return m_outputFolder; }
    bool shutdownWhenDone() const override { return false; }
    bool playSoundWhenDone() const override { return false; }
    int simultaneousConversions() const override { return m_jobs; }
    ExistingOutput existingOutput() const override { return m_existing; }
    bool keepSourceDate() const override { return m_keepDate; }

    void onRowState(int row, const RowState &state);
    void showProgress();
    void clearProgress();
    void onInterrupt(int signalNumber);
    void onSuspend();
    qint64 convertingMs() const { return m_batchClock.elapsed() - m_suspendedMs; }

    int m_profileIndex;
    QString m_outputFolder;
    QTextStream &m_out;
    QTextStream &m_err;
    ConversionBatch m_batch;
    QStringList m_sources;
    bool m_live = false;
    bool m_allCompleted = true;
    int m_interruptSignal = 0;
    // The rows converting now, in the order they started.
    QList<int> m_runningRows;
    BatchProgress m_progress;
    QElapsedTimer m_batchClock;
    int m_jobs = AutomaticConversions;
    ExistingOutput m_existing = ExistingOutput::Replace;
    bool m_keepDate = false;
    // Time spent stopped by Ctrl+Z, which the time left does not count.
    qint64 m_suspendedMs = 0;
    TerminationSignals m_signals;
    TerminalSuspend m_suspend;
};

} // namespace Quenara
