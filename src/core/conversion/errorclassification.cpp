#include "errorclassification.h"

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

} // namespace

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
