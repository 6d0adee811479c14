/*
 * Reads a converter's message output as it arrives in pieces and draws facts from it: the input's
 * duration and streams, the progress, the reasons for a failure and signs of a damaged source.
 * append() joins the pieces into lines and gives each to readLine(), which skips the file's own
 * tags, tracks whether an input or output header is open and passes the text on to the stream and
 * outcome readers. That state lasts from line to line, so pieces must come in their original
 * order, with finish() after the last. Separately, a bounded copy of the raw bytes is kept for
 * keptText().
 */
#include "convertermessages.h"

#include "errorclassification.h"
#include "logreading.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace Quenara {

namespace {

const QByteArray MaskedPath = QByteArrayLiteral("<file>");

// A tab counts as one blank, like a space; only comparisons between lines matter, not columns.
int indentation(QByteArrayView line)
{
    int blanks = 0;
    while (blanks < line.size() && (line[blanks] == ' ' || line[blanks] == '\t'))
        ++blanks;
    return blanks;
}

} // namespace

ConverterMessages::ConverterMessages(const QList<QByteArray> &echoedPaths)
{
    // An empty search text would match at every position, so empty paths never enter the list.
    for (const QByteArray &path : echoedPaths) {
        if (!path.isEmpty())
            m_echoedPaths.append(path);
    }
    // The longest first, so that a path inside another is not masked half.
    std::sort(m_echoedPaths.begin(), m_echoedPaths.end(),
        [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
}

void ConverterMessages::append(QByteArrayView bytes)
{
    keep(bytes);
    // Counts dropped bytes too, which is how keptText() knows whether something is missing between
    // head and tail.
    m_totalBytes += bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        // Progress lines end in a carriage return, message lines in a line feed.
        const QByteArrayView piece = bytes.sliced(start, i - start);
        // A line is held up to MaxLineBytes and the rest of it dropped. Once m_lineCut is set,
        // nothing more is added until the next line break, however many pieces that takes.
        if (!m_lineCut)
            m_line.append(piece.first(qMin(piece.size(), MaxLineBytes - m_line.size())));
        readLine(std::exchange(m_line, {}));
        m_lineCut = false;
        start = i + 1;
    }
    // What follows the last break is an unfinished line and waits in m_line for the next piece.
    const QByteArrayView rest = bytes.sliced(start);
    if (!m_lineCut) {
        const qsizetype room = MaxLineBytes - m_line.size();
        m_line.append(rest.first(qMin(rest.size(), room)));
        m_lineCut = rest.size() > room;
    }
}

// Reads a last line that came without a line break; until then it sits unread in m_line. A second
// call finds the buffer empty and reads nothing.
void ConverterMessages::finish()
{
    if (!m_line.isEmpty())
        readLine(std::exchange(m_line, {}));
    m_lineCut = false;
}

QByteArray ConverterMessages::keptText() const
{
    // The tail may hold up to twice TailBytes between its trims; only its last TailBytes are shown.
    const QByteArray tail = m_tail.right(TailBytes);
    if (m_totalBytes <= m_head.size() + tail.size())
        return m_head + tail;
    return m_head + QByteArrayLiteral("\n[…]\n") + tail;
}

void ConverterMessages::keep(QByteArrayView bytes)
{
    // The head takes the first HeadBytes and never changes afterwards; one piece may fill it and
    // go on into the tail.
    if (m_head.size() < HeadBytes) {
        const qsizetype taken = qMin(bytes.size(), HeadBytes - m_head.size());
        m_head.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
    }
    if (bytes.isEmpty())
        return;
    // A piece this big replaces the whole tail, since nothing older could still be among the last
    // TailBytes.
    if (bytes.size() >= TailBytes) {
        m_tail = bytes.last(TailBytes).toByteArray();
        return;
    }
    m_tail.append(bytes);
    // Trimmed in large steps, so each byte is moved only a few times.
    if (m_tail.size() > 2 * TailBytes)
        m_tail.remove(0, m_tail.size() - TailBytes);
}

void ConverterMessages::readLine(QByteArray line)
{
    // The rest of a header line whose path holds line breaks.
    if (m_pathBreaksLeft > 0) {
        // Counted before the test for empty lines, because two breaks in a row inside a path yield
        // an empty line that must use up one of them.
        --m_pathBreaksLeft;
        return;
    }
    if (line.isEmpty())
        return;
    const int indent = indentation(line);
    // A block lasts while lines are indented deeper than its heading. After "Metadata:" at indent
    // 2, a tag at 4 is skipped, and "Duration:" at 2 ends the block and is read as usual.
    if (m_blockIndent >= 0) {
        if (indent > m_blockIndent)
            return; // a tag or a chapter: the file's own words
        m_blockIndent = -1;
    }
    const QByteArrayView content = QByteArrayView(line).sliced(indent);
    if (content == "Metadata:" || content == "Chapters:") {
        m_blockIndent = indent;
        return;
    }
    if (indent == 0) {
        // These lines echo a path the converter was given.
        if (content.startsWith("Input #")) {
            m_inInputHeader = true;
            m_inOutputHeader = false;
            skipPathBreaks(content, "from '");
            return;
        }
        if (content.startsWith("Output #")) {
            m_inInputHeader = false;
            // Only the first output's streams are read; a later output header leaves this false.
            m_inOutputHeader = !m_outputHeaderSeen;
            m_outputHeaderSeen = true;
            skipPathBreaks(content, "to '");
            return;
        }
        // Any other unindented line closes the open header, so indented lines after it are not
        // taken for stream descriptions.
        m_inInputHeader = false;
        m_inOutputHeader = false;
    }

    // Done before any search for error words, so that a file named after an error is not mistaken
    // for one.
    for (const QByteArray &path : m_echoedPaths)
        line.replace(path, MaskedPath);
    const QString text = QString::fromUtf8(line);

    // Only the first duration line counts; m_duration being set shuts out those of further inputs.
    if (m_inInputHeader && indent > 0 && !m_duration && text.trimmed().startsWith(u"Duration: ")) {
        m_duration = durationText(text);
        m_durationUnknown = *m_duration == u"N/A";
        m_exactDuration = preciseTimeSeconds(textBetween(text, u"Duration: ", u", "));
        bool isNumber = false;
        const double start = textBetween(text, u"start: ", u", ").toDouble(&isNumber);
        m_inputStart = isNumber && std::isfinite(start) ? start : 0;
    }

    if (m_inInputHeader && indent > 0)
        readStreamLine(text);
    if (m_inOutputHeader && indent > 0)
        readOutputStreamLine(text);
    if (indent == 0 && text.startsWith(u"video:")) {
        static const QRegularExpression sizes(QStringLiteral("^video:(\\d+)kB audio:(\\d+)kB "));
        if (const QRegularExpressionMatch match = sizes.match(text); match.hasMatch()) {
            m_endStatistics.videoKilobytes = match.captured(1).toLongLong();
            m_endStatistics.audioKilobytes = match.captured(2).toLongLong();
        }
    }

    const int progress = progressLineSeconds(text);
    if (progress >= 0) {
        // Progress lines end here and are not searched for failures or damage.
        m_progressSeconds = progress;
        m_exactProgress = preciseTimeSeconds(textBetween(text, u"time=", u" bitrate="));
        return;
    }
    const std::span<const QStringView> patterns = converterErrorPatterns();
    // Only a pattern earlier in the list than the one found can take its place.
    const std::size_t searched = m_failure ? std::size_t(*m_failure) : patterns.size();
    for (std::size_t i = 0; i < searched; ++i) {
        if (text.contains(patterns[i], Qt::CaseSensitive)) {
            m_failure = ConverterFailure(i);
            break;
        }
    }
    if (const std::optional<MismatchSentence> mismatch = mismatchSentenceIn(text)) {
        if (m_mismatches == 0) {
            // "[libx264 @ 0x55ba1155f8c0] width not divisible by 2 (721x405)" without its prefix.
            static const QRegularExpression prefix(QStringLiteral("^\\[[^\\]]* @ [^\\]]*\\] "));
            m_mismatchSentence = text.trimmed().remove(prefix);
            m_firstMismatch = mismatch;
        }
        // One bit for each kind seen: kinds 0 and 2 together give 5. The sentence and
        // m_firstMismatch stay those of the first.
        m_mismatches |= 1U << int(*mismatch);
    }
    const QString reason = errorReason(text);
    // The latest line that gives a reason wins, unlike m_failure, where the list's order decides.
    if (!reason.isEmpty())
        m_lastError = reason;
    readOutcomeLine(text, reason);
}

// FFmpeg's last line when a signal it catches (SIGINT, SIGTERM) ended it.
constexpr QStringView SignalWords = u"Exiting normally, received signal ";

// Raises flags that later lines do not lower. The damage words are looked for in every line given
// here, while of the outcomes below a line sets at most one.
void ConverterMessages::readOutcomeLine(const QString &text, const QString &reason)
{
    static constexpr QStringView DamageWords[] = {u"corrupt", u"prematurely", u"invalid", u"truncat",
        u"do not match", u"error while decoding", u"partial file", u"read error"};
    for (const QStringView words : DamageWords) {
        if (text.contains(words, Qt::CaseInsensitive))
            m_sawInputDamage = true;
    }
    if (text.contains(u"Estimating duration from bitrate")) {
        m_durationEstimated = true;
    } else if (text.contains(u"Output file is empty, nothing was encoded")) {
        m_nothingEncoded = true;
    } else if (const qsizetype at = text.indexOf(SignalWords); at >= 0) {
        // "received signal 15." gives 15; a number of three or more digits does not match and
        // leaves the signal as it was.
        static const QRegularExpression number(QStringLiteral("^\\d{1,2}\\b"));
        if (const QRegularExpressionMatch match = number.match(text.mid(at + SignalWords.size()));
            match.hasMatch())
            m_receivedSignal = match.captured().toInt();
    } else if (text.contains(u"Error writing trailer") || text.contains(u"Error closing file")
        || text.contains(u"av_interleaved_write_frame(): ") || text.contains(u"Error muxing a packet")
        || text.contains(u"Error submitting a packet to the muxer")) {
        m_outputNotFinished = true;
        // Keeps the first reason that is not empty, so a write error without one does not block a
        // later line that has it.
        if (m_outputFailure.isEmpty())
            m_outputFailure = reason;
    }
}

// "  Stream #0:0: Video: ffv1 (FFV1 / 0x31564646), yuv420p, 721x405, SAR 1:1 DAR 721:405, 10 fps, ..."
// "  Stream #0:1: Video: png, rgb24(pc), 64x64, 90k tbr, 90k tbn (attached pic)"
// "  Stream #0:0: Audio: pcm_s16le, 44100 Hz, 5.1, s16, 4233 kb/s"
void ConverterMessages::readStreamLine(const QString &text)
{
    const QString line = text.trimmed();
    // Streams of a second input begin with "Stream #1:" and are passed over.
    if (!line.startsWith(u"Stream #0:"))
        return;
    if (line.contains(u": Audio: ")) {
        m_inputStreams.audio = true;
    } else if (line.contains(u": Video: ")) {
        // Tested before the video flag is set, so that cover art neither counts as the video nor
        // lends it its size.
        if (line.contains(u"(attached pic)")) {
            m_inputStreams.attachedPicture = true;
            return;
        }
        if (m_inputStreams.video)
            return;
        m_inputStreams.video = true;
        // Needs a comma and a blank before the size, so a codec tag such as "/ 0x31564646" is not
        // read as one; ", 721x405, " gives 721 and 405.
        static const QRegularExpression size(QStringLiteral(", (\\d{1,5})x(\\d{1,5})[, \\[]"));
        if (const QRegularExpressionMatch match = size.match(line); match.hasMatch()) {
            m_inputStreams.width = match.captured(1).toInt();
            m_inputStreams.height = match.captured(2).toInt();
        }
    }
}

// "  Stream #0:0: Audio: vorbis, 48000 Hz, mono, fltp, 128 kb/s", "  Stream #0:1(und): Video: h264 ..."
void ConverterMessages::readOutputStreamLine(const QString &text)
{
    static const QRegularExpression stream(QStringLiteral("^Stream #0:\\d+[^:]*: (Video|Audio): "));
    const QRegularExpressionMatch match = stream.match(text.trimmed());
    if (!match.hasMatch())
        return;
    if (match.captured(1) == u"Video")
        m_outputStreams.video = true;
    else
        m_outputStreams.audio = true;
}

// Finds how many of the following lines still belong to a path that holds line breaks. Such a
// header stops at the path's first break, so what follows the marker is the beginning of a known
// path: for "a\nb.mkv" it is "a", and one more line is skipped. With an ordinary path the closing
// quote is on the line too, so normally no path matches and nothing is skipped.
void ConverterMessages::skipPathBreaks(QByteArrayView headerLine, QByteArrayView marker)
{
    const qsizetype at = headerLine.indexOf(marker);
    if (at < 0)
        return;
    const QByteArrayView start = headerLine.sliced(at + marker.size());
    for (const QByteArray &path : m_echoedPaths) {
        if (path.startsWith(start)) {
            m_pathBreaksLeft = int(path.count('\n') + path.count('\r'));
            return;
        }
    }
}

} // namespace Quenara
