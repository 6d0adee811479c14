#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <span>

namespace Quenara {

// The known converter failure messages, in the order in which they are tried.
std::span<const QStringView> converterErrorPatterns();

// A pattern as a row shows it: every ": " removed, the first letter a to z raised to upper case.
QString normaliseErrorPattern(QStringView pattern);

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

} // namespace Quenara
