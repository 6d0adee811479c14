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
    // A converter still running is ended, and its partial output removed, with the batch.
    m_run.reset();
    if (!m_partialPath.isEmpty())
        removeFileForce(m_partialPath);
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
    m_state.stopRequested = false;
    m_state.closeRequested = false;
    m_sources = sources;
    m_takenPaths.clear();
    m_takenFiles.clear();
    for (const QString &source : sources) {
        m_takenPaths.insert(QDir::cleanPath(QFileInfo(source).absoluteFilePath()));
        if (const QString file = fileIdentity(source); !file.isEmpty())
            m_takenFiles.insert(file);
    }
    m_row = -1;
    m_running = true;
    if (!m_journal)
        m_journal = std::make_unique<PartialOutputJournal>(m_journalFolder);
    nextRow();
    return StartResult::Started;
}

void ConversionBatch::stop()
{
    if (!m_running)
        return;
    m_state.stopRequested = true;
    setCommands({.add = true, .remove = false, .clear = false, .convert = true, .stop = false});
    if (m_run)
        m_run->requestEnd();
}

void ConversionBatch::requestClose()
{
    if (!m_running)
        return;
    m_state.closeRequested = true;
    if (m_run)
        m_run->requestEnd();
}

void ConversionBatch::nextRow()
{
    ++m_row;
    if (m_state.requested() || m_row >= m_sources.size()) {
        finishBatch();
        return;
    }
    startRow();
}

void ConversionBatch::startRow()
{
    m_source = m_sources.at(m_row);
    emit rowStatusChanged(m_row, statusText("sMex4", "Converting..."));
    m_state.failure.clear();
    emit progressValueChanged(0);
    emit progressMaximumChanged(0);

    m_profile = m_host.currentProfileIndex();
    // A folder typed as a relative path means the one below the program's working folder; the converter
    // runs in its own folder, so it gets the absolute path.
    const QString folder = withTrailingSeparator(QDir(m_host.currentOutputFolder()).absolutePath());
    m_finalPath = outputPathFor(outputFilePath(folder, m_source, m_profile));
    m_partialPath = partialOutputPath(m_finalPath);
    emit rowOutputChosen(m_row, m_finalPath);

    m_run = std::make_unique<ConverterRun>(m_state);
    m_run->setStallLimit(m_stallLimitSeconds);
    m_run->setOutputFile(m_partialPath);
    m_run->setMarker(m_journal->marker());
    m_rowDuration = 0;
    connect(m_run.get(), &ConverterRun::progressMaximumChanged, this, [this](int seconds) {
        m_rowDuration = seconds;
        emit progressMaximumChanged(seconds);
        emit rowProgressChanged(m_row, 0, seconds);
    });
    connect(m_run.get(), &ConverterRun::progressValueChanged, this, [this](int seconds) {
        emit progressValueChanged(seconds);
        emit rowProgressChanged(m_row, seconds, m_rowDuration);
    });
    connect(m_run.get(), &ConverterRun::ended, this, &ConversionBatch::onRunEnded, Qt::QueuedConnection);
    connect(
        m_run.get(), &ConverterRun::groupStarted, this, [this](qint64 group) { m_journal->addGroup(group); });

    // The first conversion with an FFmpeg learns which encoders it offers; later ones know.
    if (const auto known = EncoderCatalogue::cached(m_tool))
        launchRow(*known);
    else if (m_tool.program.isEmpty())
        launchRow({});
    else
        EncoderCatalogue::query(
            m_tool, m_run.get(), [this](const QSet<QString> &encoders) { launchRow(encoders); });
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

void ConversionBatch::launchRow(const QSet<QString> &encoders)
{
    const AdaptedArguments adapted = adaptConverterArguments(
        converterArgumentList(m_profile, m_source, m_partialPath), m_profile, encoders);
    const QFileInfo source(m_source);
    // A FIFO, device or folder given as a source would keep the converter waiting for ever.
    if (source.exists() && !source.isFile())
        m_state.failure = QStringLiteral("Not a regular file");
    else if (!adapted.missingEncoder.isEmpty())
        m_state.failure = missingEncoderFailure(adapted.missingEncoder);
    if (m_state.requested()) {
        // Stopped while the encoders were being asked for: the converter never starts.
        QMetaObject::invokeMethod(this, &ConversionBatch::onRunEnded, Qt::QueuedConnection);
        return;
    }
    if (m_state.failure.isEmpty())
        m_journal->add(m_partialPath);
    m_run->start(m_tool, adapted.arguments, {m_source, m_partialPath});
}

void ConversionBatch::onRunEnded()
{
    const Outcome result = outcome();
    m_journal->remove(m_partialPath);
    m_journal->removeGroups();
    if (result.completed) {
        if (const QString file = fileIdentity(m_finalPath); !file.isEmpty())
            m_takenFiles.insert(file);
    }
    m_partialPath.clear();
    if (m_run->messages().totalBytes() > 0)
        emit rowMessages(m_row, m_run->messages().keptText());
    m_run.reset();
    emit rowStatusChanged(m_row, result.status);
    emit rowFinished(m_row, result.status, result.completed);
    emit progressValueChanged(0);
    QMetaObject::invokeMethod(this, &ConversionBatch::nextRow, Qt::QueuedConnection);
}

// A run's own failure (it could not start, the duration was unknown, it stopped responding) decides
// first. Otherwise the converter's own end decides: exit status 0 with a usable output is "Completed!"
// whatever warnings its messages hold; only when it failed or left nothing usable do the failure
// patterns name the reason.
ConversionBatch::Outcome ConversionBatch::outcome()
{
    const QString &partialPath = m_partialPath;
    // A run ended by the close request is judged like a Stop: its partial output is not a result.
    if (m_state.requested()) {
        removeFileForce(partialPath);
        return {statusText("sMex5", "Stopped")};
    }
    if (!m_state.failure.isEmpty()) {
        removeFileForce(partialPath);
        return {errorStatus(m_state.failure)};
    }
    const ConverterMessages &messages = m_run->messages();
    if (m_run->endedCleanly() && isUsableOutput(fileSizeOf(partialPath), messages)) {
        QString reason;
        if (!replaceFile(partialPath, m_finalPath, &reason)) {
            removeFileForce(partialPath);
            return {errorStatus(reason)};
        }
        return {statusText("sMex8", "Completed!"), true};
    }
    removeFileForce(partialPath);
    if (const QString pattern = messages.failure(); !pattern.isEmpty())
        return {errorStatus(pattern)};
    if (m_run->failedOnItsOwn() && !messages.lastError().isEmpty())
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
