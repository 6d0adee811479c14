#pragma once

#include "converterrun.h"
#include "convertertool.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace Quenara {

class EndOfBatchActions;
class PartialOutputJournal;

// What the batch reads from its front end while it runs: the profile and the output folder anew for
// every row, the two end-of-batch options when it ends.
class BatchHost
{
public:
    virtual ~BatchHost() = default;
    virtual int currentProfileIndex() const = 0;
    virtual QString currentOutputFolder() const = 0;
    virtual bool shutdownWhenDone() const = 0;
    virtual bool playSoundWhenDone() const = 0;
    // How many conversions may run at once, read when the batch starts; 1 converts one file after the
    // other.
    virtual int simultaneousConversions() const { return 1; }
};

// Which of the five batch commands are enabled.
struct BatchCommands
{
    bool add = true;
    bool remove = true;
    bool clear = true;
    bool convert = true;
    bool stop = false;
};

// Converts a list of files with the host's profile into the host's output folder, one after the other or
// several at once as the host allows, writing each row's status, and at the end optionally switches the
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
    ConversionBatch(BatchHost &host, EndOfBatchActions *actions, QObject *parent = nullptr);
    ~ConversionBatch() override;

    // The converter to run; unless set, it is looked for (beside the program, then on PATH) at every start,
    // so an FFmpeg installed while the program runs is found.
    void setConverterTool(const ConverterTool &tool) { m_chosenTool = tool; }
    void setEndOfBatchActions(EndOfBatchActions *actions) { m_actions = actions; }
    EndOfBatchActions *endOfBatchActions() const { return m_actions; }
    // Where partial outputs are noted while they exist (see PartialOutputJournal).
    void setJournalFolder(const QString &folder);
    // A converter silent this long (no message, no output byte) is ended as not responding.
    void setStallLimit(int seconds) { m_stallLimitSeconds = seconds; }

    // Starts converting the sources (the rows). Rows added later are not part of this batch. A batch
    // still winding down after Stop is not interrupted: starting again does nothing until it has ended.
    StartResult start(const QStringList &sources);
    void stop();
    // The main window is being closed: the current file is ended and no further row is started.
    void requestClose();

    bool isRunning() const { return m_running; }
    const ConversionState &state() const { return m_state; }
    BatchCommands commands() const { return m_commands; }

signals:
    void rowStatusChanged(int row, const QString &status);
    // A row has ended with its final status; `completed` when it ended "Completed!".
    void rowFinished(int row, const QString &status, bool completed);
    // The file a row writes, named as it starts; it may differ from the plain name (see outputPathFor).
    void rowOutputChosen(int row, const QString &outputPath);
    // What the converter said in a row, its start and its end; emitted as the row ends, when it ran.
    void rowMessages(int row, const QByteArray &messages);
    // The running row's progress in media seconds of its source's duration (0 while unknown).
    void rowProgressChanged(int row, int seconds, int duration);
    void progressMaximumChanged(int maximum);
    void progressValueChanged(int value);
    void commandsChanged(const Quenara::BatchCommands &commands);
    void finished();

private:
    // One row being converted.
    struct Job
    {
        int row = -1;
        QString source;
        int profile = -1;
        QString finalPath;
        QString partialPath;
        int duration = 0;
        ConversionState state;
        std::unique_ptr<ConverterRun> run;
    };
    struct Outcome
    {
        QString status;
        bool completed = false;
    };

    void fillSlots();
    void startRow(int row);
    void launchRow(Job *job, const QSet<QString> &encoders);
    void onRunEnded(Job *job);
    void endRunningJobs();
    void finishBatch();
    void setCommands(const BatchCommands &commands);
    // Judges a row that has ended from its messages, state and partial output.
    Outcome outcome(const Job &job);
    // The output name of a row: the plain name unless it is taken (see the .cpp).
    QString outputPathFor(const QString &plainPath);
    bool isTaken(const QString &path) const;

    BatchHost &m_host;
    EndOfBatchActions *m_actions;
    std::optional<ConverterTool> m_chosenTool;
    ConverterTool m_tool;
    // The user's requests, for the whole batch.
    ConversionState m_state;
    QString m_journalFolder;
    std::unique_ptr<PartialOutputJournal> m_journal;
    std::vector<std::unique_ptr<Job>> m_jobs;
    BatchCommands m_commands;

    QStringList m_sources;
    // Names a row may not write to: every source and every earlier row's output, by path and by file.
    QSet<QString> m_takenPaths;
    QSet<QString> m_takenFiles;
    int m_stallLimitSeconds = ConverterRun::DefaultStallLimitSeconds;
    int m_nextRow = 0;
    int m_slots = 1;
    bool m_running = false;
};

} // namespace Quenara

Q_DECLARE_METATYPE(Quenara::BatchCommands)
