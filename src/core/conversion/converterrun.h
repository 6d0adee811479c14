#pragma once

#include "convertertool.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

namespace Quenara {

// The state one batch shares with the conversion it runs: the user's two requests, the current
// conversion's failure and the source's duration as the log gave it.
struct ConversionState
{
    bool closeRequested = false;
    bool stopRequested = false;
    QString failure;
    QString duration;

    bool requested() const { return closeRequested || stopRequested; }
};

// One conversion from start to end: starts the converter, waits for its log, reads the source's duration
// from it to set the progress maximum, then follows the progress once a second until the converter ends.
// It ends the converter when the batch asks it to or when a failure is recognised. Everything is driven
// by the process's signals and timers; nothing waits. The outcome is left in the state's failure, in
// the log and in the output file, which the batch judges when `ended` has been emitted.
class ConverterRun final : public QObject
{
    Q_OBJECT

public:
    enum class Phase { NotStarted, StartUp, DurationPhase, Monitoring, Ended };

    ConverterRun(ConversionState &state, const QString &logPath, QObject *parent = nullptr);
    // A converter still running is ended with its run.
    ~ConverterRun() override;

    // Starts the converter, unless failure is already set (then the run ends at once).
    void start(const ConverterTool &tool, const QStringList &arguments);
    // A request has been set: the converter is ended now rather than at the next look.
    void requestEnd();

    // The converter ended on its own with a failure: a non-zero exit status or a crash that we did not
    // cause (a full disk, for example).
    bool failedOnItsOwn() const;

    static constexpr int StartUpLimitMs = 30000;
    static constexpr int StartUpLookMs = 500;
    static constexpr int TickMs = 1000;

signals:
    void progressMaximumChanged(int seconds);
    void progressValueChanged(int seconds);
    void ended();

private:
    void onStartUpLook();
    void onDurationLook();
    void onProgressTick();
    void onProcessFinished();
    void onProcessError(QProcess::ProcessError error);
    // Ends the duration phase on the log as it stands; false when the run failed.
    bool concludeDurationPhase(const QString &logText);
    void updateProgress(const QString &logText);
    // Enters a phase whose looks at the log come from the timer every `intervalMs`.
    void enterPhase(Phase phase, void (ConverterRun::*look)(), int intervalMs);
    void killConverter();
    void end();

    ConversionState &m_state;
    QString m_logPath;
    QProcess m_process;
    QTimer m_timer;
    QElapsedTimer m_startUpClock;
    Phase m_phase = Phase::NotStarted;
    bool m_killedByUs = false;
};

} // namespace Quenara
