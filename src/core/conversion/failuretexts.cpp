/*
 * Turns a conversion failure that has already been classified into a sentence for the user. Three
 * switches map SentenceMeaning, ConverterFailure and MismatchSentence onto one shared set of
 * constant texts, so the same trouble reads the same whichever way it was recognised. The
 * constants hold just a key and an English default, and uiText() is asked at each call, so a
 * returned string does not follow a later change of language. The missing encoder's text is built
 * apart, because it carries a name.
 */
#include "failuretexts.h"

#include "settings/languagetexts.h"

namespace Quenara {

namespace {

// A text in the current language: its key in the language files and its English default.
struct FailureText
{
    // Both views point at string literals, which live as long as the program; a view of a
    // temporary QString would dangle here.
    QStringView key;
    QStringView defaultText;

    QString inCurrentLanguage() const { return uiText(key.toString(), defaultText.toString()); }
};

constexpr FailureText NoStreamText {
    u"sErrorNoStream", u"This file has no sound (or no picture) that this profile can convert"};
constexpr FailureText DiskFullText {
    u"sErrorDiskFull", u"The disk is full: free some space and convert again"};
// Names both sides because NoPermission does not tell whether the source or the output was
// refused.
constexpr FailureText PermissionText {
    u"sErrorPermission", u"No permission to read the file or to write in the output folder"};
constexpr FailureText PspStreamsText {u"sErrorPspStreams", u"A PSP file needs both a picture and sound"};
constexpr FailureText ContainerText {u"sErrorContainer",
    u"This profile's file type cannot hold one of this file's streams (a cover picture, for example)"};
constexpr FailureText OddSizeText {
    u"sErrorOddSize", u"The picture's width or height is an odd number, which this profile cannot take"};
constexpr FailureText ChannelsText {
    u"sErrorChannels", u"The sound has more channels than this profile can take"};
constexpr FailureText PixelFormatText {
    u"sErrorPixelFormat", u"The picture's colour format does not fit this profile"};
constexpr FailureText InvalidDataText {
    u"sErrorInvalidData", u"This file is damaged, or is not a video or sound file"};
// The same doubt as with permissions: FFmpeg's sentence alone does not say which of the two paths
// is missing.
constexpr FailureText NoSuchFileText {u"sErrorNoSuchFile", u"The file or the output folder no longer exists"};
constexpr FailureText UnsupportedVariantText {
    u"sErrorUnsupportedVariant", u"This kind of file cannot be read"};
constexpr FailureText UnreadableText {
    u"sErrorUnreadable", u"The picture or sound in this file cannot be read"};
constexpr FailureText EncoderOpenText {u"sErrorEncoderOpen",
    u"This profile's encoder cannot take this file's picture or sound: try another profile"};
constexpr FailureText InvalidArgumentText {
    u"sErrorInvalidArgument", u"This profile's settings do not fit this file: try another profile"};

} // namespace

QString sentenceText(const SentenceReading &reading)
{
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // meaning left without a text.
    switch (reading.meaning) {
    case SentenceMeaning::NoStream:
        return NoStreamText.inCurrentLanguage();
    case SentenceMeaning::DiskFull:
        return DiskFullText.inCurrentLanguage();
    case SentenceMeaning::NoPermission:
        return PermissionText.inCurrentLanguage();
    case SentenceMeaning::PspNeedsBoth:
        return PspStreamsText.inCurrentLanguage();
    case SentenceMeaning::ContainerCannotHold:
        return ContainerText.inCurrentLanguage();
    case SentenceMeaning::OddPictureSize:
        return OddSizeText.inCurrentLanguage();
    case SentenceMeaning::TooManyChannels:
        return ChannelsText.inCurrentLanguage();
    case SentenceMeaning::PixelFormat:
        return PixelFormatText.inCurrentLanguage();
    case SentenceMeaning::InvalidData:
        return InvalidDataText.inCurrentLanguage();
    case SentenceMeaning::NoSuchFile:
        return NoSuchFileText.inCurrentLanguage();
    case SentenceMeaning::UnsupportedVariant:
        return UnsupportedVariantText.inCurrentLanguage();
    case SentenceMeaning::Unreadable:
        return UnreadableText.inCurrentLanguage();
    case SentenceMeaning::EncoderCannotOpen:
        return EncoderOpenText.inCurrentLanguage();
    case SentenceMeaning::InvalidArgument:
        return InvalidArgumentText.inCurrentLanguage();
    // The one meaning that uses the subject: "Encoder (codec pcm_alaw) not found" is read with
    // subject "pcm_alaw" and, in the English default, becomes "This FFmpeg has no encoder
    // pcm_alaw".
    case SentenceMeaning::MissingEncoder:
        return missingEncoderFailure(reading.subject);
    }
    // Reached just by a value outside the enum; the caller then gets a null string.
    return {};
}

QString knownFailureText(ConverterFailure failure)
{
    switch (failure) {
    case ConverterFailure::NoSuchFile:
        return NoSuchFileText.inCurrentLanguage();
    case ConverterFailure::CodecParametersMissing:
    case ConverterFailure::StreamCodecParametersMissing:
    case ConverterFailure::UnspecifiedFrameSize:
        return UnreadableText.inCurrentLanguage();
    case ConverterFailure::InvalidData:
        return InvalidDataText.inCurrentLanguage();
    case ConverterFailure::EncoderNotOpened:
        return EncoderOpenText.inCurrentLanguage();
    case ConverterFailure::InvalidArgument:
        return InvalidArgumentText.inCurrentLanguage();
    case ConverterFailure::HeaderNotWritten:
        return ContainerText.inCurrentLanguage();
    case ConverterFailure::OperationNotPermitted:
        return PermissionText.inCurrentLanguage();
    // Listed by name rather than under a default, so that a new failure has to be placed
    // deliberately. UnknownEncoder stays here because its pattern carries no encoder name to pass
    // to missingEncoderFailure(). AudioConversionFailed, for one, is shown as "Audio conversion
    // failed".
    case ConverterFailure::NoInputStreamForOutput:
    case ConverterFailure::AudioConversionFailed:
    case ConverterFailure::InvalidFrameSize:
    case ConverterFailure::UnknownEncoder:
    case ConverterFailure::StreamMapMatchesNothing:
    case ConverterFailure::ArgumentListNotSplit:
    case ConverterFailure::HttpForbidden:
        break;
    }
    // No plainer words are known for these: the message as FFmpeg's developers wrote it.
    return converterFailureMessage(failure);
}

QString mismatchText(MismatchSentence mismatch)
{
    switch (mismatch) {
    case MismatchSentence::OddPictureSize:
        return OddSizeText.inCurrentLanguage();
    case MismatchSentence::TooManyChannels:
        return ChannelsText.inCurrentLanguage();
    case MismatchSentence::PixelFormat:
        return PixelFormatText.inCurrentLanguage();
    // Shares its text with HeaderNotWritten, the generic failure for a container that refuses a
    // stream.
    case MismatchSentence::NoTagInContainer:
        return ContainerText.inCurrentLanguage();
    case MismatchSentence::PspNeedsBoth:
        return PspStreamsText.inCurrentLanguage();
    }
    return {};
}

QString missingEncoderFailure(const QString &encoder)
{
    QString text = uiText(QStringLiteral("sErrorNoEncoder"), QStringLiteral("This FFmpeg has no encoder %S"));
    // Letter case is ignored, so a translation may write %s as well, and each occurrence is filled
    // in. A translation without the placeholder is returned unchanged, without the encoder's name.
    return text.replace(QStringLiteral("%S"), encoder, Qt::CaseInsensitive);
}

} // namespace Quenara
