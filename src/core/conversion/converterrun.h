#pragma once

#include "convertermessages.h"
#include "convertertool.h"
#include "rowstate.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <optional>

namespace Quenara {

// The state one batch shares with the conversion it runs: the user's two requests and the current
// conversion's own failure (one the run found, before the converter's messages are judged).
struct ConversionState
{
    bool closeRequested = false;
    bool stopRequested = false;
    std::optional<Failure> failure;

    bool requested() const { return closeRequested || stopRequested; }
};

// One conversion from start to end: starts the converter in a process group of its own, reads its
// messages through a pipe as they arrive, takes the source's duration from them to set the progress
// maximum, then reports the progress once a second until the converter ends. It ends the converter when
// the batch asks it to, when the duration is unknown, or when the converter stops responding; a failure
// message alone never ends it, since FFmpeg ends by itself on a fatal error and prints the same words for
// damage it recovers from. When the converter has ended, whatever it started is ended too, and only then
// is `ended` emitted: the batch judges the output once nothing can write to it any more.
class ConverterRun final : public QObject
{
    Q_OBJECT

public:
    enum class Phase { NotStarted, StartUp, DurationPhase, Monitoring, EndingGroup, Ended };

    static constexpr int StartUpLimitMs = 30000;
    static constexpr int TickMs = 1000;
    static constexpr int DefaultStallLimitSeconds = 300;
    // How long the run waits for the converter's own children to go after it has ended them.
    static constexpr int GroupEndLimitMs = 5000;

    explicit ConverterRun(ConversionState &state, QObject *parent = nullptr);
    // A converter still running is ended, with its whole group, with its run; the run does not wait for
    // it to go (see the .cpp).
    ~ConverterRun() override;

    // A converter whose output does not change for this long, and which says nothing new for this long
    // (after its first progress line: whose media time does not advance), is ended as not responding.
    void setStallLimit(int seconds) { m_stallLimitMs = qint64(seconds) * 1000; }
    // The file the converter writes, whose growth counts as a sign of life.
    void setOutputFile(const QString &path) { m_outputFile = path; }
    // Environment line that marks the converter and its children as this run's (see ProcessGroup).
    void setMarker(const QByteArray &marker) { m_marker = marker; }

    // Starts the converter, unless the state's failure is already set (then the run ends at once).
    // `echoedPaths`: the paths among the arguments, masked in the messages (see ConverterMessages).
    void start(const ConverterTool &tool, const QStringList &arguments, const QStringList &echoedPaths);
    // A request has been set: the converter is ended now rather than at the next look.
    void requestEnd();
    // Holds the converter and what it started where they stand, and lets them go on. The start-up and
    // stall limits do not count while held. A converter not started yet is held as soon as it starts.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

    // The process group of the running converter (its process id); 0 before it has started.
    qint64 groupId() const { return m_groupId; }
    // The converter ended on its own with exit status 0.
    bool endedCleanly() const;
    // The converter ended on its own with a failure: a non-zero exit status or a crash that we did not
    // cause (a full disk, for example).
    bool failedOnItsOwn() const;
    // The signal that ended the converter when it came from outside (SIGTERM, SIGKILL, ... sent by someone
    // else, whether FFmpeg caught it or not); 0 otherwise.
    int outsideSignal() const;
    const ConverterMessages &messages() const { return m_messages; }

signals:
    // The converter runs, leading its own process group.
    void groupStarted(qint64 groupId);
    void progressMaximumChanged(int seconds);
    void progressValueChanged(int seconds);
    // The converter has printed its end-of-run statistics while it still runs: its output is written, and
    // only closing its files and exiting remain (at most once a run).
    void outputWritten();
    // The converter has ended, with everything it started; its output can be judged.
    void ended();

private:
    void onStarted();
    void onOutput();
    void onTick();
    void onProcessFinished();
    void onProcessError(QProcess::ProcessError error);
    // Takes the duration from the messages once it has arrived; false when the run failed on it.
    bool concludeDurationPhase();
    void killConverter(std::optional<FailureReason> failure = std::nullopt);
    void endGroup();
    void end();

    ConversionState &m_state;
    ConverterMessages m_messages;
    // Owned by the run; handed to a reaper when the run goes while it still runs.
    QProcess *m_process;
    QTimer m_timer;
    QTimer m_groupTimer;
    QElapsedTimer m_startUpClock;
    QElapsedTimer m_quietClock;
    QElapsedTimer m_groupClock;
    QString m_outputFile;
    QByteArray m_marker;
    qint64 m_stallLimitMs = qint64(DefaultStallLimitSeconds) * 1000;
    qint64 m_lastOutputSize = -1;
    QDateTime m_lastOutputWrite;
    qint64 m_lastMessageBytes = 0;
    // The furthest media time a progress line has reported, in seconds; -1 before the first one.
    double m_furthestProgress = -1;
    int m_lastProgress = -1;
    qint64 m_groupId = 0;
    // Set once the group was seen empty: its number may then be given to another process's group, which
    // must never get our signals.
    bool m_groupGone = false;
    Phase m_phase = Phase::NotStarted;
    bool m_killedByUs = false;
    bool m_paused = false;
    bool m_outputWrittenSaid = false;
};

} // namespace Quenara
