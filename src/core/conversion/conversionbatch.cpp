#include "conversionbatch.h"

#include "encoderadaptation.h"
#include "errorclassification.h"
#include "failuretexts.h"
#include "logreading.h"
#include "partialoutput.h"
#include "platform/endofbatchactions.h"
#include "platform/fileoperations.h"
#include "platform/programfolders.h"
#include "profilecatalogue.h"
#include "settings/languagetexts.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace Quenara {

namespace {

QString statusText(const char *key, const char *defaultText)
{
    return uiText(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString errorStatus(const QString &failure)
{
    return statusText("sMex6", "Error:") + u' ' + failure;
}

// Output bigger than MinimumOutputSize counts as converted. A smaller one counts too when the converter
// reported reaching the source's end: a notification sound of a tenth of a second makes a complete MP3
// of a few kilobytes.
bool isUsableOutput(qint64 size, const ConverterMessages &messages)
{
    if (size > ConversionBatch::MinimumOutputSize)
        return true;
    const double duration = messages.exactDuration();
    return size > 0 && duration >= 0 && messages.exactProgress() >= duration - 0.5;
}

} // namespace

ConversionBatch::ConversionBatch(BatchHost &host, EndOfBatchActions *actions, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_actions(actions)
    , m_journalFolder(PartialOutputJournal::defaultFolder())
{
    qRegisterMetaType<Quenara::BatchCommands>();
}

ConversionBatch::~ConversionBatch()
{
    // Converters still running are ended, and their partial outputs removed, with the batch.
    for (const std::unique_ptr<Job> &job : m_jobs) {
        job->run.reset();
        removeFileForce(job->partialPath);
    }
}

void ConversionBatch::setJournalFolder(const QString &folder)
{
    m_journalFolder = folder;
    m_journal.reset();
}

ConversionBatch::StartResult ConversionBatch::start(const QStringList &sources)
{
    if (m_running)
        return StartResult::AlreadyRunning;
    if (sources.isEmpty())
        return StartResult::NoFiles;
    if (!QFileInfo(m_host.currentOutputFolder()).isDir())
        return StartResult::NoOutputFolder;

    setCommands({.add = false, .remove = false, .clear = false, .convert = false, .stop = true});
    m_tool = m_chosenTool ? *m_chosenTool : locateConverterTool();
    m_state = {};
    m_sources = sources;
    m_takenPaths.clear();
    m_takenFiles.clear();
    for (const QString &source : sources) {
        m_takenPaths.insert(QDir::cleanPath(QFileInfo(source).absoluteFilePath()));
        if (const QString file = fileIdentity(source); !file.isEmpty())
            m_takenFiles.insert(file);
    }
    m_nextRow = 0;
    m_slots = qMax(1, m_host.simultaneousConversions());
    m_running = true;
    if (!m_journal)
        m_journal = std::make_unique<PartialOutputJournal>(m_journalFolder);
    fillSlots();
    return StartResult::Started;
}

void ConversionBatch::stop()
{
    if (!m_running)
        return;
    m_state.stopRequested = true;
    setCommands({.add = true, .remove = false, .clear = false, .convert = true, .stop = false});
    endRunningJobs();
}

void ConversionBatch::requestClose()
{
    if (!m_running)
        return;
    m_state.closeRequested = true;
    endRunningJobs();
}

void ConversionBatch::endRunningJobs()
{
    for (const std::unique_ptr<Job> &job : m_jobs) {
        job->state.stopRequested = m_state.stopRequested;
        job->state.closeRequested = m_state.closeRequested;
        if (job->run) {
            // A listing of the encoders still running ends now; the row then ends as stopped.
            EncoderCatalogue::endQueries(job->run.get());
            job->run->requestEnd();
        }
    }
}

// Rows start in list order, as many at once as the host allows; the batch ends after the last one.
void ConversionBatch::fillSlots()
{
    if (!m_running)
        return;
    while (!m_state.requested() && int(m_jobs.size()) < m_slots && m_nextRow < m_sources.size())
        startRow(m_nextRow++);
    if (m_jobs.empty())
        finishBatch();
}

void ConversionBatch::startRow(int row)
{
    auto owned = std::make_unique<Job>();
    Job *job = owned.get();
    m_jobs.push_back(std::move(owned));
    job->row = row;
    job->source = m_sources.at(row);
    emit rowStatusChanged(row, statusText("sMex4", "Converting..."));
    emit progressValueChanged(0);
    emit progressMaximumChanged(0);

    job->profile = m_host.currentProfileIndex();
    // A folder typed as a relative path means the one below the program's working folder; the converter
    // runs in its own folder, so it gets the absolute path.
    const QString folder = withTrailingSeparator(QDir(m_host.currentOutputFolder()).absolutePath());
    job->finalPath = outputPathFor(outputFilePath(folder, job->source, job->profile));
    job->partialPath = partialOutputPath(job->finalPath);
    emit rowOutputChosen(row, job->finalPath);

    job->run = std::make_unique<ConverterRun>(job->state);
    ConverterRun *run = job->run.get();
    run->setStallLimit(m_stallLimitSeconds);
    run->setOutputFile(job->partialPath);
    run->setMarker(m_journal->marker());
    connect(run, &ConverterRun::progressMaximumChanged, this, [this, job](int seconds) {
        job->duration = seconds;
        emit progressMaximumChanged(seconds);
        emit rowProgressChanged(job->row, 0, seconds);
    });
    connect(run, &ConverterRun::progressValueChanged, this, [this, job](int seconds) {
        emit progressValueChanged(seconds);
        emit rowProgressChanged(job->row, seconds, job->duration);
    });
    connect(
        run, &ConverterRun::ended, this, [this, job] { onRunEnded(job); }, Qt::QueuedConnection);
    connect(run, &ConverterRun::groupStarted, this, [this](qint64 group) { m_journal->addGroup(group); });

    // The first conversion with an FFmpeg learns which encoders it offers; later ones know.
    if (const auto known = EncoderCatalogue::cached(m_tool))
        launchRow(job, *known);
    else if (m_tool.program.isEmpty())
        launchRow(job, {});
    else
        EncoderCatalogue::query(
            m_tool, run, [this, job](const QSet<QString> &encoders) { launchRow(job, encoders); },
            m_journal.get());
}

// A name is taken when it is a source of this batch (by path, or the same file through a link) or the
// output of an earlier row; such a row writes to "name (2).ext", "name (3).ext", ... instead. Decided in
// list order as each row starts, so the same list always gives the same names. Any other existing file
// (an older output) is replaced on success.
QString ConversionBatch::outputPathFor(const QString &plainPath)
{
    QString path = plainPath;
    const QFileInfo plain(plainPath);
    const QString suffix = plain.suffix();
    const QString stem
        = plain.path() + u'/' + (suffix.isEmpty() ? plain.fileName() : plain.completeBaseName());
    for (int number = 2; isTaken(path); ++number)
        path = stem + QStringLiteral(" (%1)").arg(number) + (suffix.isEmpty() ? QString() : u'.' + suffix);
    m_takenPaths.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return path;
}

bool ConversionBatch::isTaken(const QString &path) const
{
    if (m_takenPaths.contains(QDir::cleanPath(QFileInfo(path).absoluteFilePath())))
        return true;
    const QString file = fileIdentity(path);
    return !file.isEmpty() && m_takenFiles.contains(file);
}

void ConversionBatch::launchRow(Job *job, const QSet<QString> &encoders)
{
    const AdaptedArguments adapted = adaptConverterArguments(
        converterArgumentList(job->profile, job->source, job->partialPath), job->profile, encoders);
    const QFileInfo source(job->source);
    // A FIFO, device or folder given as a source would keep the converter waiting for ever.
    if (source.exists() && !source.isFile())
        job->state.failure = QStringLiteral("Not a regular file");
    else if (!adapted.missingEncoder.isEmpty())
        job->state.failure = missingEncoderFailure(adapted.missingEncoder);
    job->state.stopRequested = m_state.stopRequested;
    job->state.closeRequested = m_state.closeRequested;
    if (m_state.requested()) {
        // Stopped while the encoders were being asked for: the converter never starts.
        QMetaObject::invokeMethod(
            this, [this, job] { onRunEnded(job); }, Qt::QueuedConnection);
        return;
    }
    if (job->state.failure.isEmpty())
        m_journal->add(job->partialPath);
    job->run->start(m_tool, adapted.arguments, {job->source, job->partialPath});
}

void ConversionBatch::onRunEnded(Job *job)
{
    const Outcome result = outcome(*job);
    m_journal->remove(job->partialPath);
    if (job->run->groupId() != 0)
        m_journal->removeGroup(job->run->groupId());
    if (result.completed) {
        if (const QString file = fileIdentity(job->finalPath); !file.isEmpty())
            m_takenFiles.insert(file);
    }
    if (job->run->messages().totalBytes() > 0)
        emit rowMessages(job->row, job->run->messages().keptText());
    const int row = job->row;
    // The run is deleted with its job, after the signal that called this has returned.
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
        [job](const std::unique_ptr<Job> &entry) { return entry.get() == job; });
    std::unique_ptr<Job> ended = std::move(*found);
    m_jobs.erase(found);
    ended->run.release()->deleteLater();
    emit rowStatusChanged(row, result.status);
    emit rowFinished(row, result.status, result.completed);
    emit progressValueChanged(0);
    QMetaObject::invokeMethod(this, &ConversionBatch::fillSlots, Qt::QueuedConnection);
}

// A run's own failure (it could not start, the duration was unknown, it stopped responding) decides
// first. Otherwise the converter's own end decides: exit status 0 with a usable output is "Completed!"
// whatever warnings its messages hold; only when it failed or left nothing usable do the failure
// patterns name the reason.
ConversionBatch::Outcome ConversionBatch::outcome(const Job &job)
{
    const QString &partialPath = job.partialPath;
    // A run ended by the close request is judged like a Stop: its partial output is not a result.
    if (job.state.requested() || m_state.requested()) {
        removeFileForce(partialPath);
        return {statusText("sMex5", "Stopped")};
    }
    if (!job.state.failure.isEmpty()) {
        removeFileForce(partialPath);
        return {errorStatus(job.state.failure)};
    }
    const ConverterMessages &messages = job.run->messages();
    if (job.run->endedCleanly() && isUsableOutput(fileSizeOf(partialPath), messages)) {
        QString reason;
        if (!replaceFile(partialPath, job.finalPath, &reason)) {
            removeFileForce(partialPath);
            return {errorStatus(reason)};
        }
        return {statusText("sMex8", "Completed!"), true};
    }
    removeFileForce(partialPath);
    if (const QString pattern = messages.failure(); !pattern.isEmpty())
        return {errorStatus(pattern)};
    if (job.run->failedOnItsOwn() && !messages.lastError().isEmpty())
        return {errorStatus(userFacingFailure(messages.lastError()))};
    return {statusText("sMex7", "Error: Cannot convert this file")};
}

void ConversionBatch::finishBatch()
{
    // Shut down first, then the sound, as the options are read now.
    if (m_actions && m_host.shutdownWhenDone())
        m_actions->powerOff();
    if (m_actions && m_host.playSoundWhenDone()) {
        const QString sound = findProgramResource(QStringLiteral("sound/success.wav"));
        if (QFileInfo(sound).isFile())
            m_actions->playSound(sound);
    }
    setCommands({});
    m_running = false;
    emit finished();
}

void ConversionBatch::setCommands(const BatchCommands &commands)
{
    m_commands = commands;
    emit commandsChanged(commands);
}

} // namespace Quenara
