#pragma once

#include "batchoptions.h"
#include "converterrun.h"
#include "convertertool.h"
#include "outputjudge.h"
#include "rowstate.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Quenara {

class ProcessorUse;

class EndOfBatchActions;
class PartialOutputJournal;

// Which of the five batch commands are enabled.
struct BatchCommands
{
    bool add = true;
    bool remove = true;
    bool clear = true;
    bool convert = true;
    bool stop = false;
    // Hold the running conversions, and let them go on.
    bool pause = false;
    bool resume = false;
    // Let the running rows finish and start no other.
    bool stopAfterCurrent = false;
};

// Converts a list of files with the options' profile into their output folder, one after the other or
// several at once as they allow, writing each row's status, and at the end optionally switches the
// machine off and plays a sound. Stop and the close request end it early. Driven by signals and timers: the
// caller's event loop keeps running, so windows stay responsive and modal dialogs do not hold the batch.
class ConversionBatch final : public QObject
{
    Q_OBJECT

public:
    enum class StartResult { Started, NoFiles, NoOutputFolder, AlreadyRunning };

    // Output bigger than this counts as a converted file.
    static constexpr qint64 MinimumOutputSize = 5000;

    // `actions` may be null: then a finished batch does nothing to the machine.
    explicit ConversionBatch(EndOfBatchActions *actions, QObject *parent = nullptr);
    ~ConversionBatch() override;

    // The converter to run; unless set, it is looked for (beside the program, then on PATH) at every start,
    // so an FFmpeg installed while the program runs is found.
    void setConverterTool(const ConverterTool &tool) { m_chosenTool = tool; }
    void setEndOfBatchActions(EndOfBatchActions *actions) { m_actions = actions; }
    EndOfBatchActions *endOfBatchActions() const { return m_actions; }
    // A converter whose output and media time stand still this long is ended as not responding.
    void setStallLimit(int seconds) { m_stallLimitSeconds = seconds; }
    // A read-back of a finished output (see OutputJudge) that takes longer than this is given up.
    void setReadBackLimit(int milliseconds) { m_readBackLimitMs = milliseconds; }

    // Starts converting the sources (the rows). Rows added later are not part of this batch. A batch
    // still winding down after Stop is not interrupted: starting again does nothing until it has ended.
    StartResult start(const QStringList &sources, const BatchOptions &options);
    // The same for some of the rows only (in list order): the others are neither touched nor reported,
    // though their paths are kept from being written to. "Convert remaining" after a restored list.
    StartResult startRows(const QStringList &sources, const QList<int> &rows, const BatchOptions &options);
    // New options for the running batch: the rows not yet started take the profile, the folder and the
    // rule for an existing output from them, and its end the end-of-batch options. The number of
    // simultaneous conversions stays what it was at the start.
    void setOptions(const BatchOptions &options) { m_options = options; }
    const BatchOptions &options() const { return m_options; }
    void stop();
    // The main window is being closed: the current file is ended and no further row is started.
    void requestClose();
    // Holds every running converter where it stands (their rows say Paused) and starts no row until
    // resume(); the stall limit does not count meanwhile. Stop still works while paused.
    void pause();
    void resume();
    // The running rows finish; no other starts, and those not reached end NotStarted.
    void stopAfterCurrent();

    bool isRunning() const { return m_running; }
    bool isPaused() const { return m_paused; }
    // What a batch that chooses its own number of simultaneous rows reads as the cores that stood idle
    // since it last looked (by default the machine's processor use); for tests.
    using IdleCoresLook = std::function<std::optional<double>()>;
    void setIdleCoresLook(IdleCoresLook look) { m_idleCoresLook = std::move(look); }

    BatchCommands commands() const { return m_commands; }

    // Whether the last batch gave every row its turn (no Stop, no close request).
    bool ranToEnd() const { return m_ranToEnd; }

signals:
    // Every row of the batch is Waiting at the start, Converting when its turn comes, and ends in a final
    // state; rows a Stop or close left alone end NotStarted.
    void rowStateChanged(int row, const Quenara::RowState &state);
    // The file a row writes, named as it starts; it may differ from the plain name (see outputPathFor).
    // A row that ends Incomplete is moved to a free name at its end and told again.
    void rowOutputChosen(int row, const QString &outputPath);
    // What the converter said in a row, its start and its end; emitted as the row ends, when it ran.
    void rowMessages(int row, const QByteArray &messages);
    // A running row's progress in media seconds of its source's duration (0 while unknown). The one
    // progress channel: front ends sum it with BatchProgress.
    void rowProgressChanged(int row, int seconds, int duration);
    // A row's first run failed on a source that does not fit the profile's line, and the row runs again
    // with `additions` (FFmpeg options such as "-ac 2"; see sourceadaptation.h). The final state carries
    // the same in RowState::adaptation.
    void rowAdapted(int row, const QString &additions);
    void commandsChanged(const Quenara::BatchCommands &commands);
    // The batch was held (true) or goes on (false).
    void pausedChanged(bool paused);
    void finished();

private:
    // One row being converted.
    struct Job
    {
        int row = -1;
        QString source;
        int profile = -1;
        ExistingOutput existing = ExistingOutput::Replace;
        // The output's name before any number, and the name the row writes.
        QString plainPath;
        QString finalPath;
        QString partialPath;
        int duration = 0;
        ConversionState state;
        std::unique_ptr<ConverterRun> run;
        // The line the current run was given; runs so far, and what was added to fit the source.
        QStringList arguments;
        int runs = 0;
        QString adaptation;
        QByteArray earlierMessages;
        // The encoders the line was adapted to, and whether the row ran again after the converter refused
        // one of them.
        QSet<QString> encoders;
        bool relisted = false;
        // The current run repeats a still for the source's stated length (see SourceFit).
        bool stillRepeatedForStatedLength = false;
        // The finished output being read back (the row stays as it was meanwhile), and what that found.
        std::unique_ptr<OutputJudge> judge;
        std::optional<OutputJudgement> judgement;
    };

    // A source is fitted with at most this many further runs (an odd-sized cover needs two).
    static constexpr int MaxRunsPerRow = 3;

    void fillSlots();
    // Holds the running rows' converters (or lets them go on) and says so for each row.
    void holdRunningRows(bool hold);
    // A batch that chooses its own number of simultaneous rows adds one when cores stand idle.
    void considerAnotherConversion();
    void startRow(int row);
    void launchRow(Job *job, const QSet<QString> &encoders);
    void createRun(Job *job);
    // Runs the row again when its run failed on a source the line does not fit (see sourceadaptation.h).
    bool runAgainFitted(Job *job);
    // Runs the row again with a fresh listing when the converter refused an encoder the kept one named.
    bool runAgainListed(Job *job);
    void onRunEnded(Job *job);
    void endRunningJobs();
    void finishBatch();
    void setCommands(const BatchCommands &commands);
    // The commands of a batch that runs, as its pause and its stop after the current file leave them.
    BatchCommands runningCommands() const;
    // Judges a row that has ended from its messages, state and partial output, and puts a kept output
    // under its name. Nothing while the output is read back: the row ends when its judge has answered.
    std::optional<RowState> outcome(Job &job);
    // Puts a finished output on disk under its name; a failure when that cannot be done.
    std::optional<Failure> placeOutput(Job &job, bool replaceOlder);
    // The output name of a row: the plain name unless it is taken (see the .cpp).
    QString outputPathFor(const QString &plainPath, ExistingOutput existing);
    bool isTaken(const QString &path, ExistingOutput existing) const;
    void takeName(const QString &path);

    BatchOptions m_options;
    EndOfBatchActions *m_actions;
    std::optional<ConverterTool> m_chosenTool;
    ConverterTool m_tool;
    // The user's requests, for the whole batch.
    ConversionState m_state;
    // Where partial outputs are noted while they exist (see PartialOutputJournal).
    QString m_journalFolder;
    std::unique_ptr<PartialOutputJournal> m_journal;
    // The rows started and not yet ended, each with its run.
    std::vector<std::unique_ptr<Job>> m_startedJobs;
    BatchCommands m_commands;

    QStringList m_sources;
    // The rows this batch converts, in their order; m_nextRow counts through them.
    QList<int> m_order;
    // Names a row may not write to: every source and every earlier row's output, by path and by file.
    QSet<QString> m_takenPaths;
    QSet<QString> m_takenFiles;
    int m_stallLimitSeconds = ConverterRun::DefaultStallLimitSeconds;
    int m_readBackLimitMs = OutputJudge::ReadBackTimeoutMs;
    int m_nextRow = 0;
    // Rows converted at once now, and the most the batch may grow to by itself (see
    // shouldAddConversion); equal for a fixed number.
    int m_slots = 1;
    int m_slotsCap = 1;
    IdleCoresLook m_idleCoresLook;
    std::unique_ptr<ProcessorUse> m_processorUse;
    QTimer m_processorLooks;
    bool m_running = false;
    bool m_ranToEnd = false;
    bool m_paused = false;
    bool m_finishRequested = false;
};

} // namespace Quenara

Q_DECLARE_METATYPE(Quenara::BatchCommands)
