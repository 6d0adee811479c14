#include "failuretexts.h"

#include "settings/languagetexts.h"

#include <QRegularExpression>

namespace Quenara {

namespace {

struct KnownSentence
{
    QStringView words; // found anywhere in the sentence, letter case ignored
    QStringView key;
    QStringView defaultText;
};

constexpr QStringView ContainerText
    = u"This profile's file type cannot hold one of this file's streams (a cover picture, for example)";
constexpr QStringView OddSizeText
    = u"The picture's width or height is an odd number, which this profile cannot take";
constexpr QStringView PixelFormatText = u"The picture's colour format does not fit this profile";
constexpr QStringView UnreadableText = u"The picture or sound in this file cannot be read";

// Tried in this order: the first whose words the sentence holds gives the text.
constexpr KnownSentence KnownSentences[] = {
    {u"does not contain any stream", u"sErrorNoStream",
        u"This file has no sound (or no picture) that this profile can convert"},
    {u"No space left on device", u"sErrorDiskFull", u"The disk is full: free some space and convert again"},
    {u"Disk quota exceeded", u"sErrorDiskFull", u"The disk is full: free some space and convert again"},
    {u"Permission denied", u"sErrorPermission",
        u"No permission to read the file or to write in the output folder"},
    {u"Read-only file system", u"sErrorPermission",
        u"No permission to read the file or to write in the output folder"},
    {u"Operation not permitted", u"sErrorPermission",
        u"No permission to read the file or to write in the output folder"},
    // A source that does not fit the profile, in FFmpeg's specific words (see MismatchSentence).
    {u"PSP mode need", u"sErrorPspStreams", u"A PSP file needs both a picture and sound"},
    {u"Could not find tag for codec", u"sErrorContainer", ContainerText},
    {u"not divisible by 2", u"sErrorOddSize", OddSizeText},
    {u"must be multiple of 2", u"sErrorOddSize", OddSizeText},
    {u"too many channels", u"sErrorChannels", u"The sound has more channels than this profile can take"},
    {u"Error setting profile", u"sErrorPixelFormat", PixelFormatText},
    {u"profile doesn't support", u"sErrorPixelFormat", PixelFormatText},
    // The source itself.
    {u"Invalid data found when processing input", u"sErrorInvalidData",
        u"This file is damaged, or is not a video or sound file"},
    {u"No such file or directory", u"sErrorNoSuchFile", u"The file or the output folder no longer exists"},
    // "WAVEFORMATEX support for RIFX files is not implemented", followed by "Not yet implemented in FFmpeg,
    // patches welcome": a variant of a known container (a big-endian WAV) that this FFmpeg cannot read.
    {u"Not yet implemented in FFmpeg", u"sErrorUnsupportedVariant", u"This kind of file cannot be read"},
    {u"could not find codec parameters", u"sErrorUnreadable", UnreadableText},
    {u"unspecified frame size", u"sErrorUnreadable", UnreadableText},
    // "Decoder (codec none) not found for input stream #0:0": a format this FFmpeg cannot decode.
    {u"not found for input stream", u"sErrorUnreadable", UnreadableText},
    // The generic sentences, last.
    {u"Error while opening encoder", u"sErrorEncoderOpen",
        u"This profile's encoder cannot take this file's picture or sound: try another profile"},
    {u"Could not write header", u"sErrorContainer", ContainerText},
    {u"Invalid argument", u"sErrorInvalidArgument",
        u"This profile's settings do not fit this file: try another profile"},
};

} // namespace

QString userFacingFailure(const QString &converterSentence)
{
    for (const KnownSentence &known : KnownSentences) {
        if (converterSentence.contains(known.words, Qt::CaseInsensitive))
            return uiText(known.key.toString(), known.defaultText.toString());
    }
    // "Encoder (codec pcm_alaw) not found for output stream #0:0", "Automatic encoder selection failed ..."
    static const QRegularExpression encoder(QStringLiteral("Encoder \\(codec ([^)]+)\\) not found"));
    if (const QRegularExpressionMatch match = encoder.match(converterSentence); match.hasMatch())
        return missingEncoderFailure(match.captured(1));
    return converterSentence;
}

QString missingEncoderFailure(const QString &encoder)
{
    QString text = uiText(QStringLiteral("sErrorNoEncoder"), QStringLiteral("This FFmpeg has no encoder %S"));
    return text.replace(QStringLiteral("%S"), encoder, Qt::CaseInsensitive);
}

} // namespace Quenara
