#pragma once

#include "convertertool.h"
#include "rowstate.h"

#include <QString>
#include <optional>

namespace Quenara {

class ConverterMessages;

// What a finished output holds, judged from what FFmpeg itself says at the end of its run and, where that
// leaves a doubt, from reading the output back. An exit status of 0 and a file of some size prove little:
// a source of a few samples gives an Ogg or WebM with headers and no packet, an MP4 of 258 bytes with no
// stream that can be read, an AVI or WMA whose sound stream is empty.
enum class OutputVerdict {
    // Every stream the output header names holds packets, and the output opens.
    Complete,
    // The output does not open, or a stream it should carry holds nothing.
    Unusable,
    // The output runs past the source's end by more than the tolerance.
    LongerThanSource,
};

// Judges finished outputs of one converter.
//
// FFmpeg's end-of-run statistics ("video:120kB audio:31kB ...") cost nothing: a stream kind with at least
// one kilobyte surely holds packets, which settles almost every conversion. Only when a stream kind the
// output carries shows 0 kB (a few packets, or none: the rounding cannot tell) is the output read back,
// once, with the same converter copying its packets to nowhere. That costs a process (about as much as
// converting a second of sound), for very short or broken outputs only; the caller waits for it. An
// output whose converter wrote no statistics at all (another program in FFmpeg's place) is read back
// too: an exit status of 0 and a size vouch for nothing.
class OutputJudge final
{
public:
    // A read-back that takes longer than this is given up; the statistics' verdict stands.
    static constexpr int ReadBackTimeoutMs = 10000;
    // A source shorter than this may give no packet at all in some profiles: an encoder's first frame
    // needs more samples than the source holds.
    static constexpr double ShortSourceSeconds = 0.5;

    explicit OutputJudge(const ConverterTool &tool);

    OutputVerdict judge(const QString &outputPath, const ConverterMessages &messages) const;
    // The row's failure for an output that is not complete; nothing for a complete one. An output without
    // packets from a very short source is put down to the source's shortness, whatever the container
    // made of it, so every profile gives the same reason.
    std::optional<Failure> failure(const QString &outputPath, const ConverterMessages &messages) const;

    // Whether FFmpeg's own statistics settle that every stream the output carries holds packets.
    static bool statisticsShowEveryStream(const ConverterMessages &messages);
    // Whether the output ran past the source's length by more than max(1 s, 2 %), the same tolerance
    // as for an output that falls short. A duration FFmpeg only estimated is no measure.
    static bool runsPastSource(const ConverterMessages &messages);
    // Whether the source is so short that a profile may make nothing of it.
    static bool isShortSource(const ConverterMessages &messages);

    // How many seconds of sound the output's first sound stream holds, read back with its packets copied
    // to nowhere (nothing is decoded). Nothing when the output holds no sound, the converter could not be
    // run, or it did not answer in time.
    std::optional<double> soundSeconds(const QString &outputPath) const;

private:
    // Reads the output back; whether it opens and every stream kind the output header named holds at
    // least one packet. Nothing when the converter could not be run or did not answer in time.
    std::optional<bool> readBackHoldsEveryStream(
        const QString &outputPath, const ConverterMessages &messages) const;

    ConverterTool m_tool;
};

} // namespace Quenara
