#pragma once

#include "errorclassification.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace Quenara {

// What the converter says while it runs, read as it arrives through its pipe. Each byte is looked at
// once; memory stays bounded however much it writes: the first HeadBytes (where the input header and
// early errors are) and the last TailBytes are kept for the user to read, nothing else.
//
// Only FFmpeg's own message lines count for the duration and for failures. Lines that echo a path
// ("Input #0, avi, from '…':", "Output #0, mp3, to '…':") and the indented blocks under "Metadata:" and
// "Chapters:" (a file's tags and chapter names) are skipped, and the run's own file paths are masked in
// what remains, so a file named "Unknown encoder.avi" or a title tag "Invalid argument" cannot pass
// for a failure.
class ConverterMessages final
{
public:
    // What the input header says of the source's streams (the first input only).
    struct InputStreams
    {
        bool video = false; // a moving picture (not an attached picture)
        bool audio = false;
        bool attachedPicture = false; // a still, such as an MP3's cover art
        // The first moving picture's size; -1 while unknown.
        int width = -1;
        int height = -1;
    };

    // The streams the output header names (the first output only).
    struct OutputStreams
    {
        bool video = false;
        bool audio = false;
    };

    // FFmpeg's end-of-run statistics, "video:120kB audio:31kB subtitle:0kB other streams:0kB global
    // headers:0kB muxing overhead: 0.4%": what each kind of stream put into the output, in whole
    // kilobytes (rounded, so 0 may still be a few packets); -1 until that line has come.
    struct EndStatistics
    {
        qint64 videoKilobytes = -1;
        qint64 audioKilobytes = -1;
        bool seen() const { return videoKilobytes >= 0 && audioKilobytes >= 0; }
    };

    static constexpr qsizetype HeadBytes = 64 * 1024;
    static constexpr qsizetype TailBytes = 256 * 1024;
    // Longer lines are cut here; the rest of such a line is not looked at.
    static constexpr qsizetype MaxLineBytes = 16 * 1024;

    // `echoedPaths`: the paths the converter was given, masked wherever its messages repeat them.
    explicit ConverterMessages(const QList<QByteArray> &echoedPaths = {});

    void append(QByteArrayView bytes);
    // The converter has ended: its last line, even without a line end, counts.
    void finish();

    // The input header's own duration ("hh:mm:ss" without its fraction, or "N/A"); nothing until that
    // line has arrived.
    std::optional<QString> duration() const { return m_duration; }
    // That line has come and says the source gives no duration ("Duration: N/A").
    bool durationUnknown() const { return m_durationUnknown; }
    // The same with its fraction; -1 when unknown.
    double exactDuration() const { return m_exactDuration; }
    // The input header's start time ("start: 29.954000"), where the source's own clock begins; 0 when
    // unknown.
    double inputStart() const { return m_inputStart; }
    // The newest progress time in whole seconds; -1 before the first progress line.
    int progressSeconds() const { return m_progressSeconds; }
    // The same with its fraction.
    double exactProgress() const { return m_exactProgress; }
    // The first known failure (in the list's order) whose pattern one of FFmpeg's own lines holds.
    std::optional<ConverterFailure> failure() const { return m_failure; }
    // FFmpeg's last error sentence, such as "No space left on device"; empty when none.
    QString lastError() const { return m_lastError; }
    // FFmpeg said it could not write the output to its end ("Error writing trailer of …", "Error closing
    // file …", a packet it could not write): the output is not whole, whatever its exit status.
    bool outputNotFinished() const { return m_outputNotFinished; }
    // The reason FFmpeg gave for that, such as "No space left on device"; may be empty.
    QString outputFailure() const { return m_outputFailure; }
    // "Output file is empty, nothing was encoded".
    bool nothingEncoded() const { return m_nothingEncoded; }
    // The signal FFmpeg caught and ended on ("Exiting normally, received signal 15."); 0 when none.
    int receivedSignal() const { return m_receivedSignal; }
    // FFmpeg reported damage in what it read: a corrupt packet, data it could not decode, a file that
    // ended before its header said. A source that merely holds streams of different lengths reports none.
    bool sawInputDamage() const { return m_sawInputDamage; }
    // FFmpeg guessed the duration from the bit rate ("Estimating duration from bitrate, this may be
    // inaccurate"): the header's duration is no measure of what a whole conversion reaches.
    bool durationEstimated() const { return m_durationEstimated; }

    // FFmpeg said the source does not fit the argument line (see MismatchSentence).
    bool sawMismatch(MismatchSentence sentence) const { return m_mismatches & (1U << int(sentence)); }
    // The first such sentence, as FFmpeg wrote it without its "[encoder @ 0x…] " prefix; empty when none.
    QString mismatchSentence() const { return m_mismatchSentence; }
    // Which mismatch that first sentence reports; nothing when none.
    std::optional<MismatchSentence> firstMismatch() const { return m_firstMismatch; }
    const InputStreams &inputStreams() const { return m_inputStreams; }
    const OutputStreams &outputStreams() const { return m_outputStreams; }
    const EndStatistics &endStatistics() const { return m_endStatistics; }

    qint64 totalBytes() const { return m_totalBytes; }
    // The kept messages: the head, and when bytes were dropped between them, a marker and the tail.
    QByteArray keptText() const;

private:
    void keep(QByteArrayView bytes);
    void readLine(QByteArray line);
    // What a line says about the output: whether it was finished, whether anything was encoded.
    void readOutcomeLine(const QString &text, const QString &reason);
    // A header line echoes a path; when the path holds line breaks, its next pieces are skipped too.
    void skipPathBreaks(QByteArrayView headerLine, QByteArrayView marker);
    void readStreamLine(const QString &text);
    void readOutputStreamLine(const QString &text);

    QList<QByteArray> m_echoedPaths;
    QByteArray m_head;
    QByteArray m_tail;
    qint64 m_totalBytes = 0;

    QByteArray m_line;
    bool m_lineCut = false;
    int m_blockIndent = -1; // indentation of the Metadata: or Chapters: line whose block we are in
    bool m_inInputHeader = false;
    bool m_inOutputHeader = false;
    bool m_outputHeaderSeen = false;
    int m_pathBreaksLeft = 0;
    std::optional<QString> m_duration;
    bool m_durationUnknown = false;
    double m_exactDuration = -1;
    double m_inputStart = 0;
    int m_progressSeconds = -1;
    double m_exactProgress = -1;
    std::optional<ConverterFailure> m_failure;
    QString m_lastError;
    QString m_outputFailure;
    bool m_outputNotFinished = false;
    bool m_nothingEncoded = false;
    int m_receivedSignal = 0;
    bool m_durationEstimated = false;
    bool m_sawInputDamage = false;
    unsigned m_mismatches = 0;
    QString m_mismatchSentence;
    std::optional<MismatchSentence> m_firstMismatch;
    InputStreams m_inputStreams;
    OutputStreams m_outputStreams;
    EndStatistics m_endStatistics;
};

} // namespace Quenara
