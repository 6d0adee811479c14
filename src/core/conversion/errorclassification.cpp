#include "errorclassification.h"

#include <QRegularExpression>
#include <array>

namespace Quenara {

namespace {

// Case-sensitive, in ConverterFailure's order. The lower-case "could not find codec parameters" form comes
// before the capitalised one on purpose: the order of this list decides, not the position in the log.
constexpr std::array<QStringView, std::size_t(ConverterFailure::HttpForbidden) + 1> Patterns = {
    u": No such file or directory",
    u": could not find codec parameters",
    u"Could not find codec parameters for stream",
    u": unspecified frame size",
    u": Invalid data found when processing input",
    u"Error while opening encoder for output stream",
    u"Could not find input stream matching output stream",
    u": Invalid argument",
    u": audio conversion failed",
    u"Could not write header for output file",
    u": Operation not permitted",
    u"Invalid frame size",
    u"Unknown encoder",
    u"Stream map '0:1' matches no streams",
    u"Error splitting the argument list",
    u"HTTP error 403 Forbidden",
};

struct MismatchWords
{
    QStringView words;
    MismatchSentence sentence;
};

constexpr std::array<MismatchWords, 8> Mismatches = {{
    {u"not divisible by 2", MismatchSentence::OddPictureSize},
    {u"must be multiple of 2", MismatchSentence::OddPictureSize},
    {u"too many channels", MismatchSentence::TooManyChannels},
    {u"Error setting profile", MismatchSentence::PixelFormat},
    {u"profile doesn't support", MismatchSentence::PixelFormat},
    {u"Could not find tag for codec", MismatchSentence::NoTagInContainer},
    {u"PSP mode need one video and one audio stream", MismatchSentence::PspNeedsBoth},
    {u"PSP mode needs one video and one audio stream", MismatchSentence::PspNeedsBoth},
}};

struct SentenceWords
{
    QStringView words; // found anywhere in the sentence, letter case ignored
    SentenceMeaning meaning;
};

// Tried in this order: the first whose words the sentence holds gives its meaning.
constexpr SentenceWords KnownSentences[] = {
    {u"does not contain any stream", SentenceMeaning::NoStream},
    {u"No space left on device", SentenceMeaning::DiskFull},
    {u"Disk quota exceeded", SentenceMeaning::DiskFull},
    {u"Permission denied", SentenceMeaning::NoPermission},
    {u"Read-only file system", SentenceMeaning::NoPermission},
    {u"Operation not permitted", SentenceMeaning::NoPermission},
    // A source that does not fit the profile, in FFmpeg's specific words (see MismatchSentence).
    {u"PSP mode need", SentenceMeaning::PspNeedsBoth},
    {u"Could not find tag for codec", SentenceMeaning::ContainerCannotHold},
    {u"not divisible by 2", SentenceMeaning::OddPictureSize},
    {u"must be multiple of 2", SentenceMeaning::OddPictureSize},
    {u"too many channels", SentenceMeaning::TooManyChannels},
    {u"Error setting profile", SentenceMeaning::PixelFormat},
    {u"profile doesn't support", SentenceMeaning::PixelFormat},
    // The source itself.
    {u"Invalid data found when processing input", SentenceMeaning::InvalidData},
    {u"No such file or directory", SentenceMeaning::NoSuchFile},
    // "WAVEFORMATEX support for RIFX files is not implemented", followed by "Not yet implemented in FFmpeg,
    // patches welcome": a variant of a known container (a big-endian WAV) that this FFmpeg cannot read.
    {u"Not yet implemented in FFmpeg", SentenceMeaning::UnsupportedVariant},
    {u"could not find codec parameters", SentenceMeaning::Unreadable},
    {u"unspecified frame size", SentenceMeaning::Unreadable},
    // "Decoder (codec none) not found for input stream #0:0": a format this FFmpeg cannot decode.
    {u"not found for input stream", SentenceMeaning::Unreadable},
    // The generic sentences, last.
    {u"Error while opening encoder", SentenceMeaning::EncoderCannotOpen},
    {u"Could not write header", SentenceMeaning::ContainerCannotHold},
    {u"Invalid argument", SentenceMeaning::InvalidArgument},
};

} // namespace

std::optional<SentenceReading> readConverterSentence(QStringView sentence)
{
    for (const SentenceWords &known : KnownSentences) {
        if (sentence.contains(known.words, Qt::CaseInsensitive))
            return SentenceReading {known.meaning, {}};
    }
    // "Encoder (codec pcm_alaw) not found for output stream #0:0", "Automatic encoder selection failed ..."
    static const QRegularExpression encoder(QStringLiteral("Encoder \\(codec ([^)]+)\\) not found"));
    if (const QRegularExpressionMatch match = encoder.match(sentence); match.hasMatch())
        return SentenceReading {SentenceMeaning::MissingEncoder, match.captured(1)};
    return std::nullopt;
}

std::optional<MismatchSentence> mismatchSentenceIn(QStringView line)
{
    for (const MismatchWords &known : Mismatches) {
        if (line.contains(known.words, Qt::CaseSensitive))
            return known.sentence;
    }
    return std::nullopt;
}

std::span<const QStringView> converterErrorPatterns()
{
    return Patterns;
}

QStringView converterFailurePattern(ConverterFailure failure)
{
    return Patterns.at(std::size_t(failure));
}

QString converterFailureMessage(ConverterFailure failure)
{
    return normaliseErrorPattern(converterFailurePattern(failure));
}

std::optional<ConverterFailure> converterFailureFromMessage(QStringView message)
{
    for (std::size_t i = 0; i < Patterns.size(); ++i) {
        if (normaliseErrorPattern(Patterns[i]) == message)
            return ConverterFailure(i);
    }
    return std::nullopt;
}

QString normaliseErrorPattern(QStringView pattern)
{
    QString message = pattern.toString();
    message.remove(QStringLiteral(": "));
    if (!message.isEmpty()) {
        const QChar first = message.at(0);
        if (first >= u'a' && first <= u'z')
            message[0] = QChar(first.unicode() - u'a' + u'A');
    }
    return message;
}

} // namespace Quenara
