#include "conversionbatch.h"

#include "automaticconversions.h"
#include "declaredlength.h"
#include "encoderadaptation.h"
#include "metadatacarry.h"
#include "outputjudge.h"
#include "partialoutput.h"
#include "platform/endofbatchactions.h"
#include "platform/fileoperations.h"
#include "platform/processoruse.h"
#include "platform/programfolders.h"
#include "profilecatalogue.h"
#include "settings/languagetexts.h"
#include "sourceadaptation.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

namespace Quenara {

namespace {

// Names longer than this many bytes are refused by the usual file systems.
constexpr qsizetype MaxNameBytes = 255;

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

// Whether the source ended early: the converter reported damage in what it read, and the media time it
// reached at its end falls short of the source's duration by more than a second and more than 2 % of a
// long source. The header's duration alone is no measure: it covers every stream from the earliest start
// (a video whose sound is shorter, a second audio track, a late subtitle, a start offset), and FFmpeg may
// only have guessed it from the bit rate.
bool endedShort(const ConverterMessages &messages)
{
    const double duration = messages.exactDuration();
    const double reached = messages.exactProgress();
    if (duration <= 0 || reached < 0 || messages.durationEstimated() || !messages.sawInputDamage())
        return false;
    return reached < duration - qMax(1.0, duration * 0.02);
}

// Cuts the text on a character boundary to at most `bytes` bytes of UTF-8.
QString cutToUtf8Bytes(QString text, qsizetype bytes)
{
    while (!text.isEmpty() && text.toUtf8().size() > bytes)
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
    return text;
}

// "folder/base (n).ext" (no number for n = 1), its base cut so that the whole name fits the file system.
QString numberedPath(const QString &plainPath, int number)
{
    const QFileInfo plain(plainPath);
    const QString suffix = plain.suffix().isEmpty() ? QString() : u'.' + plain.suffix();
    const QString base = plain.suffix().isEmpty() ? plain.fileName() : plain.completeBaseName();
    const QString tail = (number > 1 ? QStringLiteral(" (%1)").arg(number) : QString()) + suffix;
    const QString name = cutToUtf8Bytes(base, MaxNameBytes - tail.toUtf8().size()) + tail;
    return plainPath.left(plainPath.size() - plain.fileName().size()) + name;
}

QString nameKey(const QString &path)
{
    // Letter case is ignored: on a FAT stick "Song.mp3" and "song.mp3" are one file.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toCaseFolded();
}

} // namespace

ConversionBatch::ConversionBatch(EndOfBatchActions *actions, QObject *parent)
    : QObject(parent)
    , m_actions(actions)
    , m_journalFolder(PartialOutputJournal::defaultFolder())
{
    qRegisterMetaType<Quenara::BatchCommands>();
    m_processorLooks.setInterval(ProcessorLookIntervalMs);
    connect(&m_processorLooks, &QTimer::timeout, this, &ConversionBatch::considerAnotherConversion);
}

ConversionBatch::~ConversionBatch()
{
    // Converters still running are ended, and their partial outputs removed, with the batch.
    for (const std::unique_ptr<Job> &job : m_startedJobs) {
        job->judge.reset();
        job->run.reset();
        removeFileForce(job->partialPath);
    }
}

ConversionBatch::StartResult ConversionBatch::start(const QStringList &sources, const BatchOptions &options)
{
    QList<int> rows(sources.size());
    std::iota(rows.begin(), rows.end(), 0);
    return startRows(sources, rows, options);
}

ConversionBatch::StartResult ConversionBatch::startRows(
    const QStringList &sources, const QList<int> &rows, const BatchOptions &options)
{
    if (m_running)
        return StartResult::AlreadyRunning;
    if (rows.isEmpty())
        return StartResult::NoFiles;
    if (!QFileInfo(options.outputFolder).isDir())
        return StartResult::NoOutputFolder;
    m_options = options;

    m_paused = false;
    m_finishRequested = false;
    setCommands(runningCommands());
    m_tool = m_chosenTool ? *m_chosenTool : locateConverterTool();
    m_state = {};
    m_sources = sources;
    m_order.clear();
    for (const int row : rows) {
        if (row >= 0 && row < sources.size())
            m_order.append(row);
    }
    m_takenPaths.clear();
    m_takenFiles.clear();
    for (const QString &source : sources) {
        m_takenPaths.insert(nameKey(source));
        if (const QString file = fileIdentity(source); !file.isEmpty())
            m_takenFiles.insert(file);
    }
    m_nextRow = 0;
    m_slots = m_options.simultaneousConversions;
    m_slotsCap = m_slots;
    if (m_slots == AutomaticConversions) {
        m_slots = automaticSimultaneousConversions(m_options.profile, idealConversionCores());
        m_slotsCap = automaticConversionsCap(idealConversionCores());
    }
    m_slots = qMax(1, m_slots);
    m_slotsCap = qMax(m_slots, m_slotsCap);
    // A batch with no more rows than slots never adds one: it has no need to look at the processors.
    if (m_slotsCap > m_slots && m_order.size() > m_slots) {
        if (!m_idleCoresLook)
            m_processorUse = std::make_unique<ProcessorUse>();
        m_processorLooks.start();
    }
    m_running = true;
    m_ranToEnd = false;
    if (!m_journal)
        m_journal = std::make_unique<PartialOutputJournal>(m_journalFolder);
    for (const int row : std::as_const(m_order))
        emit rowStateChanged(row, RowState(RowState::Kind::Waiting));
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
    if (m_paused) {
        m_paused = false;
        emit pausedChanged(false);
    }
}

void ConversionBatch::holdRunningRows(bool hold)
{
    m_paused = hold;
    for (const std::unique_ptr<Job> &job : m_startedJobs) {
        if (hold)
            job->run->pause();
        else
            job->run->resume();
        // A row whose output is being read back holds the read-back.
        if (job->judge && hold)
            job->judge->pause();
        else if (job->judge)
            job->judge->resume();
        emit rowStateChanged(job->row, RowState(hold ? RowState::Kind::Paused : RowState::Kind::Converting));
    }
    setCommands(runningCommands());
    emit pausedChanged(hold);
}

void ConversionBatch::pause()
{
    if (!m_running || m_paused || m_state.requested())
        return;
    holdRunningRows(true);
}

void ConversionBatch::resume()
{
    if (!m_running || !m_paused)
        return;
    holdRunningRows(false);
    // A row that ended while held leaves its slot free.
    fillSlots();
}

void ConversionBatch::stopAfterCurrent()
{
    if (!m_running || m_finishRequested || m_state.requested())
        return;
    m_finishRequested = true;
    setCommands(runningCommands());
    fillSlots();
}

BatchCommands ConversionBatch::runningCommands() const
{
    return {.add = false,
        .remove = false,
        .clear = false,
        .convert = false,
        .stop = true,
        .pause = !m_paused,
        .resume = m_paused,
        .stopAfterCurrent = !m_finishRequested};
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
    for (const std::unique_ptr<Job> &job : m_startedJobs) {
        job->state.stopRequested = m_state.stopRequested;
        job->state.closeRequested = m_state.closeRequested;
        if (job->run) {
            // A listing of the encoders still running ends now; the row then ends as stopped.
            EncoderCatalogue::endQueries(job->run.get());
            job->run->requestEnd();
        }
        if (job->judge) {
            // The read-back of a finished output ends now (the reaper kills it); the row ends as stopped.
            job->judge.reset();
            QMetaObject::invokeMethod(
                this, [this, job = job.get()] { onRunEnded(job); }, Qt::QueuedConnection);
        }
    }
}

// Rows start in list order, as many at once as the host allows; the batch ends after the last one.
void ConversionBatch::fillSlots()
{
    if (!m_running)
        return;
    while (!m_state.requested() && !m_paused && !m_finishRequested && int(m_startedJobs.size()) < m_slots
        && m_nextRow < m_order.size())
        startRow(m_order.at(m_nextRow++));
    // A batch held with rows still to start waits for resume() even when no row runs.
    const bool rowsLeft = !m_state.requested() && !m_finishRequested && m_nextRow < m_order.size();
    if (m_startedJobs.empty() && !rowsLeft)
        finishBatch();
}

void ConversionBatch::considerAnotherConversion()
{
    const bool rowsWaiting
        = m_running && !m_state.requested() && !m_finishRequested && m_nextRow < m_order.size();
    if (!rowsWaiting || m_slots >= m_slotsCap) {
        m_processorLooks.stop();
        return;
    }
    // Every look starts a new measure, a held batch's included, so time spent paused is not counted.
    const std::optional<double> idleCores
        = m_idleCoresLook ? m_idleCoresLook() : m_processorUse->idleCoresSinceLastLook();
    if (m_paused || !idleCores)
        return;
    if (shouldAddConversion(int(m_startedJobs.size()), m_slots, m_slotsCap, *idleCores)) {
        ++m_slots;
        fillSlots();
    }
}

void ConversionBatch::startRow(int row)
{
    auto owned = std::make_unique<Job>();
    Job *job = owned.get();
    m_startedJobs.push_back(std::move(owned));
    job->row = row;
    job->source = m_sources.at(row);
    emit rowStateChanged(row, RowState(RowState::Kind::Converting));

    job->profile = m_options.profile;
    // A folder typed as a relative path means the one below the program's working folder; the converter
    // runs in its own folder, so it gets the absolute path.
    const QString folder = withTrailingSeparator(QDir(m_options.outputFolder).absolutePath());
    job->plainPath = numberedPath(outputFilePath(folder, job->source, job->profile), 1);
    job->existing = m_options.existingOutput;
    job->finalPath = outputPathFor(job->plainPath, job->existing);
    job->partialPath = partialOutputPath(job->finalPath);
    emit rowOutputChosen(row, job->finalPath);

    createRun(job);
    ConverterRun *run = job->run.get();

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

// A run of the row, connected to the batch; a row that runs again gets a new one.
void ConversionBatch::createRun(Job *job)
{
    job->run = std::make_unique<ConverterRun>(job->state);
    ConverterRun *run = job->run.get();
    run->setStallLimit(m_stallLimitSeconds);
    run->setOutputFile(job->partialPath);
    run->setMarker(m_journal->marker());
    connect(run, &ConverterRun::progressMaximumChanged, this, [this, job](int seconds) {
        job->duration = seconds;
        emit rowProgressChanged(job->row, 0, seconds);
    });
    connect(run, &ConverterRun::progressValueChanged, this,
        [this, job](int seconds) { emit rowProgressChanged(job->row, seconds, job->duration); });
    connect(
        run, &ConverterRun::ended, this, [this, job] { onRunEnded(job); }, Qt::QueuedConnection);
    connect(run, &ConverterRun::groupStarted, this, [this](qint64 group) { m_journal->addGroup(group); });
    // FFmpeg takes milliseconds to close its libraries and exit after its last words: the output's bytes go
    // to the disk meanwhile, and the sync that counts, once it has ended, finds next to nothing left. Only
    // for a conversion that runs alone: beside others a sync also waits for what they write (one journal
    // for the disk) and holds the thread that serves them, which costs a batch more than it saves.
    connect(run, &ConverterRun::outputWritten, this, [this, job] {
        if (m_startedJobs.size() == 1)
            syncFileToDisk(job->partialPath);
    });
    // A run that takes an earlier one's place while the batch is paused (the row running again with
    // what its source needs) is held as soon as it starts.
    if (m_paused)
        run->pause();
}

// A name is taken when it is a source of this batch (by path, or the same file through a link), the
// output of an earlier row (letter case ignored, for FAT sticks), or an entry that is not a regular file
// (a folder, say); with ExistingOutput::KeepBoth, any existing entry. Such a row writes to "name (2).ext",
// "name (3).ext", ... instead. Decided in list order as each row starts, so the same list always gives the
// same names. Any other existing file (an older output) is replaced on success.
QString ConversionBatch::outputPathFor(const QString &plainPath, ExistingOutput existing)
{
    QString path = plainPath;
    for (int number = 2; isTaken(path, existing); ++number)
        path = numberedPath(plainPath, number);
    takeName(path);
    return path;
}

bool ConversionBatch::isTaken(const QString &path, ExistingOutput existing) const
{
    if (m_takenPaths.contains(nameKey(path)))
        return true;
    const QString file = fileIdentity(path);
    if (!file.isEmpty() && m_takenFiles.contains(file))
        return true;
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return false;
    return existing == ExistingOutput::KeepBoth || !entry.isFile();
}

void ConversionBatch::takeName(const QString &path)
{
    m_takenPaths.insert(nameKey(path));
}

void ConversionBatch::launchRow(Job *job, const QSet<QString> &encoders)
{
    const AdaptedArguments adapted = adaptConverterArguments(
        converterArgumentList(job->profile, job->source, job->partialPath), job->profile, encoders);
    const QFileInfo source(job->source);
    // A FIFO, device or folder given as a source would keep the converter waiting for ever.
    if (source.exists() && !source.isFile())
        job->state.failure = Failure(FailureReason::NotRegularFile);
    else if (!adapted.missingEncoder.isEmpty())
        job->state.failure = Failure(FailureReason::MissingEncoder, adapted.missingEncoder);
    job->state.stopRequested = m_state.stopRequested;
    job->state.closeRequested = m_state.closeRequested;
    // Paused while the encoders were being asked for: the converter is held as soon as it starts.
    if (m_paused)
        job->run->pause();
    if (m_state.requested()) {
        // Stopped while the encoders were being asked for: the converter never starts.
        QMetaObject::invokeMethod(
            this, [this, job] { onRunEnded(job); }, Qt::QueuedConnection);
        return;
    }
    // A row that runs again is noted already.
    if (!job->state.failure && job->runs == 0)
        m_journal->add(job->partialPath);
    job->encoders = encoders;
    job->arguments = withSourceTagsCarried(adapted.arguments, job->profile);
    ++job->runs;
    job->run->start(m_tool, job->arguments, {job->source, job->partialPath});
}

// A source that does not fit the line fails in its first moments, as the encoder or the muxer opens; the
// row then runs again at once with what the source needs. The new run takes the old one's place in the
// job: Stop and the close request reach it, and its partial output, still noted in the journal, is judged
// and removed like any run's.
bool ConversionBatch::runAgainFitted(Job *job)
{
    if (job->state.requested() || m_state.requested() || job->state.failure || job->runs >= MaxRunsPerRow
        || !job->run->failedOnItsOwn())
        return false;
    const std::optional<SourceFit> fit = fitArgumentsToSource(job->arguments, job->run->messages());
    if (!fit)
        return false;
    removeFileForce(job->partialPath);
    if (job->run->groupId() != 0)
        m_journal->removeGroup(job->run->groupId());
    QString note = uiText(QStringLiteral("sRunAgain"), QStringLiteral("Quenara runs FFmpeg again with: %S"));
    note.replace(QStringLiteral("%S"), fit->description);
    job->earlierMessages += job->run->messages().keptText() + "\n\n[Quenara] " + note.toUtf8() + "\n\n";
    job->adaptation += (job->adaptation.isEmpty() ? QString() : QStringLiteral(" ")) + fit->description;
    job->arguments = fit->arguments;
    job->stillRepeatedForStatedLength = fit->stillRepeatedForStatedLength;
    ++job->runs;
    job->run.release()->deleteLater();
    createRun(job);
    emit rowAdapted(job->row, fit->description);
    job->run->start(m_tool, job->arguments, {job->source, job->partialPath});
    return true;
}

// A kept listing can name an encoder the converter no longer has (its libraries were replaced under the
// same executable). The converter's refusal drops the listing, and the row runs once more with a fresh
// one: adapted to an equivalent encoder, or failing at once as missing one.
bool ConversionBatch::runAgainListed(Job *job)
{
    if (job->relisted || job->state.requested() || m_state.requested() || job->state.failure
        || job->encoders.isEmpty() || !job->run->failedOnItsOwn()
        || job->run->messages().failure() != ConverterFailure::UnknownEncoder)
        return false;
    EncoderCatalogue::forget(m_tool);
    removeFileForce(job->partialPath);
    if (job->run->groupId() != 0)
        m_journal->removeGroup(job->run->groupId());
    job->earlierMessages += job->run->messages().keptText()
        + "\n\n[Quenara] FFmpeg does not have an encoder its kept listing named; Quenara asks it for its "
          "encoders again and runs it again.\n\n";
    job->relisted = true;
    job->run.release()->deleteLater();
    createRun(job);
    EncoderCatalogue::query(
        m_tool, job->run.get(), [this, job](const QSet<QString> &encoders) { launchRow(job, encoders); },
        m_journal.get());
    return true;
}

void ConversionBatch::onRunEnded(Job *job)
{
    if (runAgainFitted(job) || runAgainListed(job))
        return;
    std::optional<RowState> judged = outcome(*job);
    if (!judged)
        return;
    RowState result = *std::move(judged);
    result.adaptation = job->adaptation;
    // A partial output that could not be removed (its folder turned read-only) stays noted, so that a
    // later start removes it.
    m_journal->settle(job->partialPath, job->run->groupId());
    if (result.kind == RowState::Kind::Completed || result.kind == RowState::Kind::Incomplete) {
        if (const QString file = fileIdentity(job->finalPath); !file.isEmpty())
            m_takenFiles.insert(file);
    }
    if (job->run->messages().totalBytes() > 0 || !job->earlierMessages.isEmpty())
        emit rowMessages(job->row, job->earlierMessages + job->run->messages().keptText());
    const int row = job->row;
    // The run is deleted with its job, after the signal that called this has returned.
    const auto found = std::find_if(m_startedJobs.begin(), m_startedJobs.end(),
        [job](const std::unique_ptr<Job> &entry) { return entry.get() == job; });
    std::unique_ptr<Job> ended = std::move(*found);
    m_startedJobs.erase(found);
    ended->run.release()->deleteLater();
    emit rowStateChanged(row, result);
    QMetaObject::invokeMethod(this, &ConversionBatch::fillSlots, Qt::QueuedConnection);
}

// A run's own failure (it could not start, the duration was unknown, it stopped responding) decides
// first. Otherwise the converter's own end decides: exit status 0, no word of an output it could not
// finish, and a usable output that reaches the source's end, and holds what OutputJudge looks for, is
// "Completed!" whatever warnings its messages hold; one that falls short is kept as Incomplete. Only when it
// failed or left nothing usable do the failure patterns name the reason.
std::optional<RowState> ConversionBatch::outcome(Job &job)
{
    const QString &partialPath = job.partialPath;
    // A run ended by the close request is judged like a Stop: its partial output is not a result.
    if (job.state.requested() || m_state.requested()) {
        removeFileForce(partialPath);
        return RowState(RowState::Kind::Stopped);
    }
    if (job.state.failure) {
        removeFileForce(partialPath);
        return RowState::failed(*job.state.failure);
    }
    const ConverterMessages &messages = job.run->messages();
    if (job.run->endedCleanly()) {
        if (messages.nothingEncoded()) {
            removeFileForce(partialPath);
            return RowState::failed(OutputJudge::isShortSource(messages) ? FailureReason::TooShortForProfile
                                                                         : FailureReason::NothingEncoded);
        }
        if (messages.outputNotFinished()) {
            removeFileForce(partialPath);
            return RowState::failed(FailureReason::OutputNotFinished, messages.outputFailure());
        }
        if (isUsableOutput(fileSizeOf(partialPath), messages)) {
            if (!job.judgement) {
                auto judge = std::make_unique<OutputJudge>(m_tool);
                judge->setReadBackLimit(m_readBackLimitMs);
                if (judge->start(partialPath, messages, job.stillRepeatedForStatedLength)) {
                    // Read back without holding the event loop; the row is judged again with the answer.
                    connect(judge.get(), &OutputJudge::judged, this, [this, job = &job] {
                        job->judgement = job->judge->judgement();
                        job->judge.release()->deleteLater();
                        onRunEnded(job);
                    });
                    if (m_paused)
                        judge->pause();
                    job.judge = std::move(judge);
                    return std::nullopt;
                }
                job.judgement = judge->judgement();
            }
            if (const std::optional<Failure> &failure = job.judgement->failure) {
                removeFileForce(partialPath);
                return RowState::failed(*failure);
            }
            // A still repeated for the length the source states reaches that length whatever sound
            // could be read (a cut MP3 with cover art): there the output's sound tells how far it came.
            double reached = messages.exactProgress();
            std::optional<double> soundShort;
            if (job.stillRepeatedForStatedLength) {
                if (const std::optional<double> sound = job.judgement->soundSeconds) {
                    reached = *sound;
                    if (DeclaredLength::fellShort(reached, messages.exactDuration()))
                        soundShort = messages.exactDuration();
                }
            }
            // Also judged against the length the source's header states: FFmpeg reads a WAV, AVI or ASF
            // cut short without a word.
            std::optional<double> unreached
                = DeclaredLength::unreached(job.source, reached, messages.inputStart());
            if (!unreached)
                unreached = soundShort;
            const bool incomplete = endedShort(messages) || unreached;
            // The best that can be made of a source that ends early never takes an older file's place.
            const bool replaceOlder = !incomplete && job.existing == ExistingOutput::Replace;
            if (const std::optional<Failure> failure = placeOutput(job, replaceOlder)) {
                removeFileForce(partialPath);
                return RowState::failed(*failure);
            }
            if (m_options.keepSourceDate)
                copyModificationTime(job.source, job.finalPath);
            if (incomplete)
                return RowState::incomplete(reached, unreached.value_or(messages.exactDuration()));
            return RowState(RowState::Kind::Completed);
        }
    }
    removeFileForce(partialPath);
    // A source of a few samples that left an empty output with no complaint.
    if (job.run->endedCleanly() && OutputJudge::isShortSource(messages))
        return RowState::failed(FailureReason::TooShortForProfile);
    // FFmpeg's own words for a source that does not fit are more specific than the generic sentence
    // that follows them ("Invalid argument").
    if (const std::optional<MismatchSentence> mismatch = messages.firstMismatch())
        return RowState::failed(Failure(*mismatch, messages.mismatchSentence()));
    if (const std::optional<ConverterFailure> known = messages.failure())
        return RowState::failed(Failure(*known));
    if (job.run->failedOnItsOwn() && !messages.lastError().isEmpty())
        return RowState::failed(FailureReason::ConverterSentence, messages.lastError());
    return RowState::failed(FailureReason::CannotConvert);
}

// The output's bytes reach the disk before it takes its name, and the name before the row says so: a
// power cut right after the batch (a shutdown when done is one) leaves the whole file or the older one.
std::optional<Failure> ConversionBatch::placeOutput(Job &job, bool replaceOlder)
{
    const auto systemReason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    errno = 0;
    if (!syncFileToDisk(job.partialPath))
        return Failure(FailureReason::OutputNotFinished, systemReason(errno ? errno : EIO));
    QString reason;
    // When the older file cannot be replaced (a folder took its name meanwhile, a file of another user in a
    // shared folder), the finished output takes a free numbered name rather than being thrown away.
    if (!replaceOlder || !replaceFile(job.partialPath, job.finalPath, &reason)) {
        // The row's own name when nothing is there, else the next free numbered one.
        QString placedAt;
        for (int number = 1; placedAt.isEmpty() && number < 10000; ++number) {
            const QString candidate = number == 1 ? job.finalPath : numberedPath(job.plainPath, number);
            if (candidate != job.finalPath && isTaken(candidate, ExistingOutput::KeepBoth))
                continue;
            if (moveWithoutReplacing(job.partialPath, candidate, &reason))
                placedAt = candidate;
            else if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
                return Failure(FailureReason::CannotPlaceOutput, reason);
            // Otherwise something took the name meanwhile: the next number.
        }
        if (placedAt.isEmpty())
            return Failure(FailureReason::CannotPlaceOutput, reason);
        if (placedAt != job.finalPath) {
            job.finalPath = placedAt;
            takeName(placedAt);
            emit rowOutputChosen(job.row, placedAt);
        }
    }
    syncFolderToDisk(QFileInfo(job.finalPath).absolutePath());
    return std::nullopt;
}

void ConversionBatch::finishBatch()
{
    m_processorLooks.stop();
    m_processorUse.reset();
    m_ranToEnd = !m_state.requested() && m_nextRow >= m_order.size();
    m_paused = false;
    for (qsizetype next = m_nextRow; next < m_order.size(); ++next)
        emit rowStateChanged(m_order.at(next), RowState(RowState::Kind::NotStarted));
    // Shut down first, then the sound, as the options are read now. The machine is switched off only after
    // a batch that gave every row its turn: a user who pressed Stop or closed the window is at it.
    if (m_actions && m_ranToEnd && m_options.shutdownWhenDone)
        m_actions->powerOff();
    if (m_actions && m_options.playSoundWhenDone) {
        const QString sound = findProgramResource(QStringLiteral("sound/success.wav"));
        if (QFileInfo(sound).isFile())
            m_actions->playSound(sound);
    }
    // A window that closes once the batch has ended offers no command meanwhile.
    if (m_state.closeRequested)
        setCommands({.add = false, .remove = false, .clear = false, .convert = false, .stop = false});
    else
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
