#include "outputjudge.h"

#include "convertermessages.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace Quenara {

namespace {

// A read-back of an output: the converter run with `arguments` on the window's thread, at most
// OutputJudge::ReadBackTimeoutMs. Its exit code and messages; nothing when it could not run, crashed or
// did not answer in time.
struct ReadBack
{
    int exitCode = 0;
    QByteArray messages;
};

std::optional<ReadBack> runReadBack(const ConverterTool &tool, const QStringList &arguments)
{
    QProcess process;
    prepareConverterProcess(process, tool, arguments);
    process.start();
    if (!process.waitForFinished(OutputJudge::ReadBackTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return ReadBack {process.exitCode(), process.readAllStandardOutput()};
}

} // namespace

OutputJudge::OutputJudge(const ConverterTool &tool)
    : m_tool(tool)
{ }

OutputVerdict OutputJudge::judge(const QString &outputPath, const ConverterMessages &messages) const
{
    // FFmpeg writes its statistics whenever it runs to its end. Without them (another program in its
    // place, or an FFmpeg that ended without its closing words) nothing vouches for the output, so it is
    // read back like one whose statistics show an empty stream.
    if (!statisticsShowEveryStream(messages)) {
        if (const std::optional<bool> holds = readBackHoldsEveryStream(outputPath, messages);
            holds && !*holds)
            return OutputVerdict::Unusable;
    }
    if (runsPastSource(messages))
        return OutputVerdict::LongerThanSource;
    return OutputVerdict::Complete;
}

std::optional<Failure> OutputJudge::failure(
    const QString &outputPath, const ConverterMessages &messages) const
{
    switch (judge(outputPath, messages)) {
    case OutputVerdict::Complete:
        return std::nullopt;
    case OutputVerdict::Unusable:
        return Failure(
            isShortSource(messages) ? FailureReason::TooShortForProfile : FailureReason::UnusableOutput);
    case OutputVerdict::LongerThanSource:
        return Failure(FailureReason::OutputLongerThanSource);
    }
    return std::nullopt;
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

std::optional<bool> OutputJudge::readBackHoldsEveryStream(
    const QString &outputPath, const ConverterMessages &messages) const
{
    if (m_tool.program.isEmpty() || !QFileInfo(outputPath).isFile())
        return std::nullopt;
    // Packets are copied to nowhere: nothing is decoded, and the verbose level makes FFmpeg count them
    // per stream ("Input stream #0:1 (audio): 12 packets read (3456 bytes);").
    const std::optional<ReadBack> readBack = runReadBack(m_tool,
        {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-v"),
            QStringLiteral("verbose"), QStringLiteral("-i"), QFileInfo(outputPath).absoluteFilePath(),
            QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!readBack)
        return std::nullopt;
    // A file that does not open, or holds no stream at all, makes FFmpeg fail.
    if (readBack->exitCode != 0)
        return false;
    bool videoPackets = false;
    bool audioPackets = false;
    static const QRegularExpression counted(
        QStringLiteral("^\\s*Input stream #0:\\d+ \\((video|audio)\\): (\\d+) packets read"));
    for (const QByteArray &line : readBack->messages.split('\n')) {
        const QRegularExpressionMatch match = counted.match(QString::fromUtf8(line));
        if (!match.hasMatch() || match.captured(2).toLongLong() <= 0)
            continue;
        if (match.captured(1) == u"video")
            videoPackets = true;
        else
            audioPackets = true;
    }
    const ConverterMessages::OutputStreams &streams = messages.outputStreams();
    // When the conversion's messages named no stream, the output must at least hold some.
    if (!streams.video && !streams.audio)
        return videoPackets || audioPackets;
    return (!streams.video || videoPackets) && (!streams.audio || audioPackets);
}

std::optional<double> OutputJudge::soundSeconds(const QString &outputPath) const
{
    if (m_tool.program.isEmpty() || !QFileInfo(outputPath).isFile())
        return std::nullopt;
    const QString path = QFileInfo(outputPath).absoluteFilePath();
    const std::optional<ReadBack> run = runReadBack(m_tool,
        {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-i"), path,
            QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c"), QStringLiteral("copy"),
            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!run || run->exitCode != 0)
        return std::nullopt;
    // The read-back's own progress ("time=00:00:02.40") is where the sound's packets end.
    // The path FFmpeg echoes is no message of its own, whatever the name holds.
    ConverterMessages readBack({QFile::encodeName(path)});
    readBack.append(run->messages);
    readBack.finish();
    if (readBack.exactProgress() < 0)
        return std::nullopt;
    return readBack.exactProgress();
}

} // namespace Quenara
