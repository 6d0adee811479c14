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

QString Text(const char *key, const char *defaultText)
{
    return SetLanguageVar(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString ErrorStatus(const QString &failure)
{
    return Text("sMex6", "Error:") + u' ' + failure;
}

} // namespace

ConversionBatch::ConversionBatch(BatchHost &host, EndOfBatchActions *actions, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_actions(actions)
    , m_logFolder(QDir::tempPath() + QStringLiteral("/quenara-XXXXXX"))
    , m_journalFolder(PartialOutputJournal::DefaultFolder())
{
    qRegisterMetaType<Quenara::BatchCommands>();
}

ConversionBatch::~ConversionBatch()
{
    // A converter still running is ended, and its partial output removed, with the batch.
    m_run.reset();
    if (!m_partialPath.isEmpty())
        DeleteFileForce(m_partialPath);
}

void ConversionBatch::setJournalFolder(const QString &folder)
{
    m_journalFolder = folder;
    m_journal.reset();
}

QString ConversionBatch::GetLogPath() const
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
    m_tool = m_chosenTool ? *m_chosenTool : LocateConverterTool();
    m_state.bStopRequest = false;
    m_state.bCloseRequest = false;
    m_sources = sources;
    m_row = -1;
    m_running = true;
    if (!m_journal)
        m_journal = std::make_unique<PartialOutputJournal>(m_journalFolder);
    nextRow();
    return StartResult::Started;
}

void ConversionBatch::btnStopClick()
{
    if (!m_running)
        return;
    m_state.bStopRequest = true;
    setCommands({.add = true, .remove = false, .clear = false, .convert = true, .stop = false});
    if (m_run)
        m_run->requestEnd();
}

void ConversionBatch::requestClose()
{
    if (!m_running)
        return;
    m_state.bCloseRequest = true;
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
    emit rowStatusChanged(m_row, Text("sMex4", "Converting..."));
    m_state.sConvError.clear();
    emit progressValueChanged(0);
    emit progressMaximumChanged(0);

    m_profile = m_host.currentProfileIndex();
    m_finalPath = GetOutputPath(m_host.currentOutputFolder(), m_source, m_profile);
    m_partialPath = PartialOutputPath(m_finalPath);
    DeleteFileForce(GetLogPath());

    m_run = std::make_unique<ConverterRun>(m_state, GetLogPath());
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
    const AdaptedArguments adapted = AdaptConverterArguments(
        GetConverterArgumentList(m_profile, m_source, m_partialPath), m_profile, encoders);
    // Converting a file onto itself would destroy it when the result replaces the final name.
    if (IsSameFile(m_source, m_finalPath))
        m_state.sConvError = QStringLiteral("Output file would replace the source file");
    else if (!m_logFolder.isValid())
        m_state.sConvError = QStringLiteral("Cannot start FFMPEG"); // nowhere to keep its log
    else if (!adapted.missingEncoder.isEmpty())
        m_state.sConvError = QStringLiteral("This FFmpeg has no encoder ") + adapted.missingEncoder;
    if (m_state.requested()) {
        // Stopped while the encoders were being asked for: the converter never starts.
        QMetaObject::invokeMethod(this, &ConversionBatch::onRunEnded, Qt::QueuedConnection);
        return;
    }
    if (m_state.sConvError.isEmpty())
        m_journal->add(m_partialPath);
    m_run->RunConverter(m_tool, adapted.arguments);
}

void ConversionBatch::onRunEnded()
{
    // The whole log, read once: failures printed after the duration, and the converter's last words.
    const QString log = ReadFileText(GetLogPath());
    if (m_state.sConvError.isEmpty())
        m_state.sConvError = ClassifyConverterLog(log);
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
        DeleteFileForce(partialPath);
        return {Text("sMex5", "Stopped")};
    }
    if (!m_state.sConvError.isEmpty()) {
        DeleteFileForce(partialPath);
        return {ErrorStatus(m_state.sConvError)};
    }
    if (m_run->failedOnItsOwn()) {
        DeleteFileForce(partialPath);
        const QString reason = LastErrorLine(log);
        return {reason.isEmpty() ? Text("sMex7", "Error: Cannot convert this file") : ErrorStatus(reason)};
    }
    if (GetFileSize64(partialPath) <= MinimumOutputSize) {
        DeleteFileForce(partialPath);
        return {Text("sMex7", "Error: Cannot convert this file")};
    }
    QString reason;
    if (!ReplaceFile(partialPath, m_finalPath, &reason)) {
        DeleteFileForce(partialPath);
        return {ErrorStatus(reason)};
    }
    return {Text("sMex8", "Completed!"), true};
}

void ConversionBatch::finishBatch()
{
    DeleteFileForce(GetLogPath());
    // Shut down first, then the sound, as the options are read now.
    if (m_actions && m_host.shutdownWhenDone())
        m_actions->ShutdownComputer();
    if (m_actions && m_host.playSoundWhenDone()) {
        const QString sound = FindProgramResource(QStringLiteral("sound/success.wav"));
        if (QFileInfo(sound).isFile())
            m_actions->PlaySound(sound);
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
