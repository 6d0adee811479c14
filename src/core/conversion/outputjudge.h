#pragma once

#include "convertermessages.h"
#include "convertertool.h"
#include "platform/boundedprocess.h"
#include "rowstate.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace Quenara {

// What a finished output holds, judged from what FFmpeg itself says at the end of its run and, where that
// leaves a doubt, from reading the output back. An exit status of 0 and a file of some size prove little:
// a source of a few samples gives an Ogg or WebM with headers and no packet, an MP4 of 258 bytes with no
// stream that can be read, an AVI or WMA whose sound stream is empty.
struct OutputJudgement
{
    // The row's failure for an output that is not complete; nothing for a complete one. An output without
    // packets from a very short source is put down to the source's shortness, whatever the container
    // made of it, so every profile gives the same reason.
    std::optional<Failure> failure;
    // How many seconds of sound the output's first sound stream holds, when that was asked for. Nothing
    // when the output holds no sound, the converter could not be run, or it did not answer in time.
    std::optional<double> soundSeconds;
};

// Judges one finished output of a converter.
//
// FFmpeg's end-of-run statistics ("video:120kB audio:31kB ...") cost nothing: a stream kind with at least
// one kilobyte surely holds packets, which settles almost every conversion at once. Only when a stream kind
// the output carries shows 0 kB (a few packets, or none: the rounding cannot tell) is the output read back,
// once, with the same converter copying its packets to nowhere. That costs a process (about as much as
// converting a second of sound), for very short or broken outputs only. An output whose converter wrote no
// statistics at all (another program in FFmpeg's place) is read back too: an exit status of 0 and a size
// vouch for nothing. The length of the output's sound is read back the same way when it is asked for.
//
// A read-back runs as a process of its own (a BoundedProcess, in a group of its own like the converter)
// and its answer comes through the event loop: the caller's thread never waits for it. A judge deleted
// while a read-back runs hands the process to the ProcessReaper, which kills it.
class OutputJudge final : public QObject
{
    Q_OBJECT

public:
    // A read-back that takes longer than this (time held by pause() not counted) is given up; the
    // statistics' verdict stands.
    static constexpr int ReadBackTimeoutMs = 10000;
    // A source shorter than this may give no packet at all in some profiles: an encoder's first frame
    // needs more samples than the source holds.
    static constexpr double ShortSourceSeconds = 0.5;

    explicit OutputJudge(const ConverterTool &tool, QObject *parent = nullptr);

    // Judges the output at `outputPath` that a run with `messages` wrote, and with `measureSound` also
    // reads back how long its sound is (unless it failed). False when that was settled at once: then
    // judgement() holds the answer and judged is not emitted. True when a read-back runs: judged follows
    // through the event loop. Called once.
    bool start(const QString &outputPath, const ConverterMessages &messages, bool measureSound);
    // A read-back that takes longer than this is given up (ReadBackTimeoutMs unless set).
    void setReadBackLimit(int milliseconds) { m_readBackLimitMs = milliseconds; }
    // Holds a running read-back where it stands (SIGSTOP to its group), its time limit with it, and lets
    // it go on.
    void pause();
    void resume();

    const OutputJudgement &judgement() const { return m_judgement; }

    // Whether FFmpeg's own statistics settle that every stream the output carries holds packets.
    static bool statisticsShowEveryStream(const ConverterMessages &messages);
    // Whether the output ran past the source's length by more than max(1 s, 2 %), the same tolerance
    // as for an output that falls short. A duration FFmpeg only estimated is no measure.
    static bool runsPastSource(const ConverterMessages &messages);
    // Whether the source is so short that a profile may make nothing of it.
    static bool isShortSource(const ConverterMessages &messages);

signals:
    void judged();

private:
    enum class Step { Streams, Sound };

    // Starts reading the output back for `step`; false when the converter cannot be run on it.
    bool startReadBack(Step step);
    // The read-back has ended (see BoundedProcess::result()).
    void readBackEnded(const std::optional<BoundedProcess::Result> &readBack);
    // The streams are judged (`holds`: whether the output opens and every stream kind it should carry
    // holds packets, when a read-back could tell); the sound is read back next when asked for. False
    // when the judgement is complete.
    bool continueAfterStreams(std::optional<bool> holds);
    // Whether the read-back found that the output opened and every stream kind it should carry holds
    // packets.
    bool holdsEveryStream(const BoundedProcess::Result &readBack) const;
    std::optional<double> soundSecondsIn(const BoundedProcess::Result &readBack) const;

    ConverterTool m_tool;
    QString m_outputPath;
    // What the judgement needs of the run's messages, taken as it starts.
    ConverterMessages::OutputStreams m_streams;
    bool m_shortSource = false;
    bool m_runsPastSource = false;
    bool m_measureSound = false;
    int m_readBackLimitMs = ReadBackTimeoutMs;

    Step m_step = Step::Streams;
    std::unique_ptr<BoundedProcess> m_readBack;
    bool m_paused = false;
    OutputJudgement m_judgement;
};

} // namespace Quenara
