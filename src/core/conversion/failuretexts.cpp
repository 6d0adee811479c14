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

constexpr KnownSentence KnownSentences[] = {
    {u"does not contain any stream", u"sErrorNoStream",
        u"This file has no sound (or no picture) that this profile can convert"},
    {u"No space left on device", u"sErrorDiskFull", u"The disk is full: free some space and convert again"},
    {u"Disk quota exceeded", u"sErrorDiskFull", u"The disk is full: free some space and convert again"},
    {u"Permission denied", u"sErrorPermission",
        u"No permission to read the file or to write in the output folder"},
    {u"Read-only file system", u"sErrorPermission",
        u"No permission to read the file or to write in the output folder"},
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
