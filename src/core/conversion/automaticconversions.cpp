#include "automaticconversions.h"

#include "profilecatalogue.h"

#include <QThread>

namespace Quenara {

namespace {

// Picture encoders of FFmpeg that work on one thread whatever -threads says.
bool encodesOnOneCore(const QString &encoder)
{
    static const QStringList oneCore = {QStringLiteral("h263"), QStringLiteral("flv"), QStringLiteral("wmv1"),
        QStringLiteral("wmv2"), QStringLiteral("msmpeg4"), QStringLiteral("msmpeg4v2")};
    return oneCore.contains(encoder);
}

QStringList profileWords(int profileIndex)
{
    const OutputProfile &profile = profileAt(profileIndex);
    return (profile.headOptions.toString() + u' ' + profile.tailOptions.toString())
        .split(u' ', Qt::SkipEmptyParts);
}

} // namespace

QString profileVideoEncoder(int profileIndex)
{
    if (!isValidProfileIndex(profileIndex))
        return {};
    const QStringList words = profileWords(profileIndex);
    if (words.contains(QStringLiteral("-vn")))
        return {};
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words.at(i) == QStringLiteral("-vcodec") || words.at(i) == QStringLiteral("-c:v"))
            return words.at(i + 1);
    }
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        const QString &value = words.at(i + 1);
        if (words.at(i) == QStringLiteral("-target"))
            return value.endsWith(QStringLiteral("-vcd")) ? QStringLiteral("mpeg1video")
                                                          : QStringLiteral("mpeg2video");
        if (words.at(i) == QStringLiteral("-f") && value == QStringLiteral("psp"))
            return QStringLiteral("libx264");
    }
    // A sound format chosen by its encoder alone (WMA): no pictures.
    return {};
}

EncoderLoad profileEncoderLoad(int profileIndex)
{
    const QString encoder = profileVideoEncoder(profileIndex);
    return encoder.isEmpty() || encodesOnOneCore(encoder) ? EncoderLoad::OneCore : EncoderLoad::AllCores;
}

int automaticSimultaneousConversions(int profileIndex, int cores)
{
    cores = qMax(1, cores);
    if (profileEncoderLoad(profileIndex) == EncoderLoad::OneCore)
        return cores;
    // An encoder that spreads over every core by itself fills them on a large picture, and each extra
    // conversion costs memory: two to start with keep the cores busy through the single-threaded parts
    // (reading, decoding, the sound); the batch adds more when cores stand idle.
    return qMin(cores, 2);
}

int automaticConversionsCap(int cores)
{
    return 2 * qMax(1, cores);
}

bool shouldAddConversion(int running, int allowed, int cap, double idleCores)
{
    return running >= allowed && allowed < cap && idleCores >= 0.5;
}

int idealConversionCores()
{
    return qMax(1, QThread::idealThreadCount());
}

} // namespace Quenara
