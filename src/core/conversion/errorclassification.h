#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <span>

namespace Quenara {

// The converter's known failure messages, in the order in which they are tried: the first whose pattern
// one of FFmpeg's lines holds names the failure, wherever the line stands in the log.
enum class ConverterFailure {
    NoSuchFile, // ": No such file or directory"
    CodecParametersMissing, // ": could not find codec parameters"
    StreamCodecParametersMissing, // "Could not find codec parameters for stream"
    UnspecifiedFrameSize, // ": unspecified frame size"
    InvalidData, // ": Invalid data found when processing input"
    EncoderNotOpened, // "Error while opening encoder for output stream"
    NoInputStreamForOutput, // "Could not find input stream matching output stream"
    InvalidArgument, // ": Invalid argument"
    AudioConversionFailed, // ": audio conversion failed"
    HeaderNotWritten, // "Could not write header for output file"
    OperationNotPermitted, // ": Operation not permitted"
    InvalidFrameSize, // "Invalid frame size"
    UnknownEncoder, // "Unknown encoder"
    StreamMapMatchesNothing, // "Stream map '0:1' matches no streams"
    ArgumentListNotSplit, // "Error splitting the argument list"
    HttpForbidden, // "HTTP error 403 Forbidden"
};

// The known converter failure patterns, in ConverterFailure's order.
std::span<const QStringView> converterErrorPatterns();

// A pattern as a row shows it: every ": " removed, the first letter a to z raised to upper case.
QString normaliseErrorPattern(QStringView pattern);

// The pattern FFmpeg's lines are searched for.
QStringView converterFailurePattern(ConverterFailure failure);
// The failure's message as a row keeps it (a saved list stores it): its pattern, normalised.
QString converterFailureMessage(ConverterFailure failure);
// The failure whose message that is, read back from a saved list; nothing for any other text.
std::optional<ConverterFailure> converterFailureFromMessage(QStringView message);

// What FFmpeg says, as the encoder or the muxer opens, about a source that does not fit the argument
// line. Each is more specific than the generic sentence that follows it ("Error while opening encoder for
// output stream", "Invalid argument"), so it names a row's failure first; most are mended by a second
// run with an addition (see sourceadaptation.h).
enum class MismatchSentence {
    OddPictureSize, // "width not divisible by 2 (721x405)", "width must be multiple of 2"
    TooManyChannels, // "too many channels: got 6, need 2 or fewer"
    PixelFormat, // the encoder's profile refuses the picture's format ("Error setting profile baseline.")
    NoTagInContainer, // "Could not find tag for codec h264 in stream #0, codec not currently supported ..."
    PspNeedsBoth, // "PSP mode need one video and one audio stream"
};

// The mismatch one of FFmpeg's lines reports, if any.
std::optional<MismatchSentence> mismatchSentenceIn(QStringView line);

// What one of FFmpeg's own error sentences ("Output file #0 does not contain any stream", "No space left
// on device") means for the user, for the common ones. A sentence is read once, where a failure is made
// of it (or read back from a saved list); the words for it are chosen where the row is shown.
enum class SentenceMeaning {
    NoStream, // "does not contain any stream"
    DiskFull, // "No space left on device", "Disk quota exceeded"
    NoPermission, // "Permission denied", "Read-only file system", "Operation not permitted"
    PspNeedsBoth, // "PSP mode need(s) one video and one audio stream"
    ContainerCannotHold, // "Could not find tag for codec", "Could not write header"
    OddPictureSize, // "not divisible by 2", "must be multiple of 2"
    TooManyChannels,
    PixelFormat, // "Error setting profile", "profile doesn't support"
    InvalidData, // "Invalid data found when processing input"
    NoSuchFile, // "No such file or directory"
    UnsupportedVariant, // "Not yet implemented in FFmpeg" (a big-endian WAV, say)
    Unreadable, // codec parameters not found, unspecified frame size, no decoder
    EncoderCannotOpen, // "Error while opening encoder"
    InvalidArgument, // "Invalid argument"
    MissingEncoder, // "Encoder (codec pcm_alaw) not found": the reading's subject names the encoder
};

struct SentenceReading
{
    SentenceMeaning meaning;
    // MissingEncoder: the encoder's name; empty otherwise.
    QString subject;
    bool operator==(const SentenceReading &) const = default;
};

// What the sentence means, if it is one of the common ones (letter case ignored; the first of the list
// in errorclassification.cpp that the sentence holds decides).
std::optional<SentenceReading> readConverterSentence(QStringView sentence);

} // namespace Quenara
