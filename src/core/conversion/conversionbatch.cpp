#include "conversionbatch.h"

#include "encoderadaptation.h"
#include "errorclassification.h"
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

} // namespace

ConversionBatch::ConversionBatch(BatchHost &host, EndOfBatchActions *actions, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_actions(actions)
    , m_logFolder(QDir::tempPath() + QStringLiteral("/quenara-XXXXXX"))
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

QString ConversionBatch::logPath() const
{
    // A private folder of this running copy (mode 0700): no other copy or user shares the log.
    return m_logFolder.filePath(QStringLiteral("conversion_output1.txt"));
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
    m_finalPath = outputFilePath(m_host.currentOutputFolder(), m_source, m_profile);
    m_partialPath = partialOutputPath(m_finalPath);
    removeFileForce(logPath());

    m_run = std::make_unique<ConverterRun>(m_state, logPath());
    connect(
        m_run.get(), &ConverterRun::progressMaximumChanged, this, &ConversionBatch::progressMaximumChanged);
    connect(m_run.get(), &ConverterRun::progressValueChanged, this, &ConversionBatch::progressValueChanged);
    connect(m_run.get(), &ConverterRun::ended, this, &ConversionBatch::onRunEnded, Qt::QueuedConnection);

    // The first conversion with an FFmpeg learns which encoders it offers; later ones know.
    if (const auto known = EncoderCatalogue::cached(m_tool))
        launchRow(*known);
    else if (m_tool.program.isEmpty())
        launchRow({});
    else
        EncoderCatalogue::query(
            m_tool, m_run.get(), [this](const QSet<QString> &encoders) { launchRow(encoders); });
}

void ConversionBatch::launchRow(const QSet<QString> &encoders)
{
    const AdaptedArguments adapted = adaptConverterArguments(
        converterArgumentList(m_profile, m_source, m_partialPath), m_profile, encoders);
    // Converting a file onto itself would destroy it when the result replaces the final name.
    if (isSameFile(m_source, m_finalPath))
        m_state.failure = QStringLiteral("Output file would replace the source file");
    else if (!m_logFolder.isValid())
        m_state.failure = QStringLiteral("Cannot start FFMPEG"); // nowhere to keep its log
    else if (!adapted.missingEncoder.isEmpty())
        m_state.failure = QStringLiteral("This FFmpeg has no encoder ") + adapted.missingEncoder;
    if (m_state.requested()) {
        // Stopped while the encoders were being asked for: the converter never starts.
        QMetaObject::invokeMethod(this, &ConversionBatch::onRunEnded, Qt::QueuedConnection);
        return;
    }
    if (m_state.failure.isEmpty())
        m_journal->add(m_partialPath);
    m_run->start(m_tool, adapted.arguments);
}

void ConversionBatch::onRunEnded()
{
    // The whole log, read once: failures printed after the duration, and the converter's last words.
    const QString log = readFileText(logPath());
    if (m_state.failure.isEmpty())
        m_state.failure = classifyConverterLog(log);
    const Outcome result = outcome(log);
    m_journal->remove(m_partialPath);
    m_partialPath.clear();
    m_run.reset();
    emit rowStatusChanged(m_row, result.status);
    emit rowFinished(m_row, result.status, result.completed);
    emit progressValueChanged(0);
    QMetaObject::invokeMethod(this, &ConversionBatch::nextRow, Qt::QueuedConnection);
}

ConversionBatch::Outcome ConversionBatch::outcome(const QString &log)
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
    if (m_run->failedOnItsOwn()) {
        removeFileForce(partialPath);
        const QString reason = lastErrorLine(log);
        return {
            reason.isEmpty() ? statusText("sMex7", "Error: Cannot convert this file") : errorStatus(reason)};
    }
    if (fileSizeOf(partialPath) <= MinimumOutputSize) {
        removeFileForce(partialPath);
        return {statusText("sMex7", "Error: Cannot convert this file")};
    }
    QString reason;
    if (!replaceFile(partialPath, m_finalPath, &reason)) {
        removeFileForce(partialPath);
        return {errorStatus(reason)};
    }
    return {statusText("sMex8", "Completed!"), true};
}

void ConversionBatch::finishBatch()
{
    removeFileForce(logPath());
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
