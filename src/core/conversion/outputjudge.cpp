#include "outputjudge.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Quenara {

OutputJudge::OutputJudge(const ConverterTool &tool, QObject *parent)
    : QObject(parent)
    , m_tool(tool)
{ }

bool OutputJudge::start(const QString &outputPath, const ConverterMessages &messages, bool measureSound)
{
    m_outputPath = QFileInfo(outputPath).absoluteFilePath();
    m_streams = messages.outputStreams();
    m_shortSource = isShortSource(messages);
    m_runsPastSource = runsPastSource(messages);
    m_measureSound = measureSound;
    // FFmpeg writes its statistics whenever it runs to its end. Without them (another program in its
    // place, or an FFmpeg that ended without its closing words) nothing vouches for the output, so it is
    // read back like one whose statistics show an empty stream.
    if (!statisticsShowEveryStream(messages) && startReadBack(Step::Streams))
        return true;
    return continueAfterStreams(std::nullopt);
}

bool OutputJudge::continueAfterStreams(std::optional<bool> holds)
{
    if (holds && !*holds)
        m_judgement.failure
            = Failure(m_shortSource ? FailureReason::TooShortForProfile : FailureReason::UnusableOutput);
    else if (m_runsPastSource)
        m_judgement.failure = Failure(FailureReason::OutputLongerThanSource);
    return !m_judgement.failure && m_measureSound && startReadBack(Step::Sound);
}

bool OutputJudge::startReadBack(Step step)
{
    if (m_tool.program.isEmpty() || !QFileInfo(m_outputPath).isFile())
        return false;
    m_step = step;
    // Packets are copied to nowhere: nothing is decoded. For the streams, the verbose level makes FFmpeg
    // count them per stream ("Input stream #0:1 (audio): 12 packets read (3456 bytes);"); for the sound,
    // only the first sound stream is read, and its progress tells how far it reaches.
    const QStringList arguments = step == Step::Streams
        ? QStringList {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-v"),
            QStringLiteral("verbose"), QStringLiteral("-i"), m_outputPath, QStringLiteral("-map"),
            QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-")}
        : QStringList {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-i"),
            m_outputPath, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c"),
            QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
    // The one before (the streams' read-back) has ended and said its piece.
    if (m_readBack)
        m_readBack.release()->deleteLater();
    m_readBack = std::make_unique<BoundedProcess>();
    prepareGroupedConverterProcess(m_readBack->process(), m_tool, arguments, {});
    connect(m_readBack.get(), &BoundedProcess::finished, this,
        [this, readBack = m_readBack.get()] { readBackEnded(readBack->result()); });
    if (m_paused)
        m_readBack->pause();
    m_readBack->start(m_readBackLimitMs);
    return true;
}

void OutputJudge::readBackEnded(const std::optional<BoundedProcess::Result> &readBack)
{
    // A read-back that gave no answer (out of time, or killed) vouches for nothing: the output is not
    // taken as whole, so it never counts and never replaces an older file.
    if (m_step == Step::Streams) {
        if (continueAfterStreams(readBack && holdsEveryStream(*readBack)))
            return;
    } else if (readBack) {
        m_judgement.soundSeconds = soundSecondsIn(*readBack);
    } else {
        m_judgement.failure = Failure(FailureReason::UnusableOutput);
    }
    emit judged();
}

void OutputJudge::pause()
{
    m_paused = true;
    if (m_readBack)
        m_readBack->pause();
}

void OutputJudge::resume()
{
    m_paused = false;
    if (m_readBack)
        m_readBack->resume();
}

bool OutputJudge::statisticsShowEveryStream(const ConverterMessages &messages)
{
    const ConverterMessages::OutputStreams &streams = messages.outputStreams();
    const ConverterMessages::EndStatistics &statistics = messages.endStatistics();
    if (!statistics.seen() || (!streams.video && !streams.audio))
        return false;
    return (!streams.video || statistics.videoKilobytes > 0)
        && (!streams.audio || statistics.audioKilobytes > 0);
}

bool OutputJudge::runsPastSource(const ConverterMessages &messages)
{
    const double duration = messages.exactDuration();
    const double reached = messages.exactProgress();
    if (duration < 0 || reached < 0 || messages.durationEstimated())
        return false;
    return reached > duration + qMax(1.0, duration * 0.02);
}

bool OutputJudge::isShortSource(const ConverterMessages &messages)
{
    const double duration = messages.exactDuration();
    return duration >= 0 && duration < ShortSourceSeconds && !messages.durationEstimated();
}

bool OutputJudge::holdsEveryStream(const BoundedProcess::Result &readBack) const
{
    // A file that does not open, or holds no stream at all, makes FFmpeg fail.
    if (readBack.exitCode != 0)
        return false;
    bool videoPackets = false;
    bool audioPackets = false;
    static const QRegularExpression counted(
        QStringLiteral("^\\s*Input stream #0:\\d+ \\((video|audio)\\): (\\d+) packets read"));
    for (const QByteArray &line : readBack.output.split('\n')) {
        const QRegularExpressionMatch match = counted.match(QString::fromUtf8(line));
        if (!match.hasMatch() || match.captured(2).toLongLong() <= 0)
            continue;
        if (match.captured(1) == u"video")
            videoPackets = true;
        else
            audioPackets = true;
    }
    // When the conversion's messages named no stream, the output must at least hold some.
    if (!m_streams.video && !m_streams.audio)
        return videoPackets || audioPackets;
    return (!m_streams.video || videoPackets) && (!m_streams.audio || audioPackets);
}

std::optional<double> OutputJudge::soundSecondsIn(const BoundedProcess::Result &readBack) const
{
    if (readBack.exitCode != 0)
        return std::nullopt;
    // The read-back's own progress ("time=00:00:02.40") is where the sound's packets end.
    // The path FFmpeg echoes is no message of its own, whatever the name holds.
    ConverterMessages messages({QFile::encodeName(m_outputPath)});
    messages.append(readBack.output);
    messages.finish();
    if (messages.exactProgress() < 0)
        return std::nullopt;
    return messages.exactProgress();
}

} // namespace Quenara
