#include "sourceadaptation.h"

#include "convertermessages.h"

#include <cmath>

namespace Quenara {

namespace {

const QString EvenSizeFilter = QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2");
// A still shown for the sound's length changes only once; a few frames a second are plenty.
constexpr int StillFrameRate = 5;

// The index of an option among the options (the last argument, the output path, is never one); -1 when
// absent.
qsizetype optionIndex(const QStringList &arguments, std::initializer_list<QStringView> names)
{
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        for (const QStringView name : names) {
            if (arguments.at(i) == name)
                return i;
        }
    }
    return -1;
}

QString optionValue(const QStringList &arguments, std::initializer_list<QStringView> names)
{
    const qsizetype at = optionIndex(arguments, names);
    return at >= 0 && at + 2 < arguments.size() ? arguments.at(at + 1) : QString();
}

bool hasOption(const QStringList &arguments, std::initializer_list<QStringView> names)
{
    return optionIndex(arguments, names) >= 0;
}

// Whether the picture is encoded as H.264 by the encoder FFmpeg really takes: one named "libx264" or by
// the codec's name "h264" (which FFmpeg resolves to libx264), or, with no video encoder named, the
// default of the format "-f" names, where that is H.264 (the PSP, MP4 and QuickTime formats, with libx264
// built in).
bool encodesH264(const QStringList &arguments)
{
    const QString encoder = optionValue(arguments, {u"-vcodec", u"-c:v", u"-codec:v"});
    if (!encoder.isEmpty())
        return encoder == u"libx264" || encoder == u"h264";
    if (hasOption(arguments, {u"-vn"}))
        return false;
    static const QStringList H264Formats {
        QStringLiteral("psp"), QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("ipod")};
    return H264Formats.contains(optionValue(arguments, {u"-f"}));
}

QString durationOption(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

// Collects the additions for one run, and where they go in the line.
class Additions
{
public:
    explicit Additions(const QStringList &arguments)
        : m_arguments(arguments)
    { }

    // Options for the output, just before its path.
    void addOutputOptions(const QStringList &options)
    {
        m_output += options;
        m_words += options;
    }
    // A second input, right after the source.
    void addInput(const QStringList &options)
    {
        m_input += options;
        m_words += options;
    }
    // A video filter; joined with the line's own filters, since only one "-vf" counts.
    void addVideoFilter(const QString &filter) { m_filters.append(filter); }
    bool isEmpty() const { return m_output.isEmpty() && m_input.isEmpty() && m_filters.isEmpty(); }

    SourceFit result() const
    {
        QStringList list = m_arguments;
        QStringList words = m_words;
        if (!m_filters.isEmpty()) {
            const QString chain = m_filters.join(u',');
            const qsizetype at = optionIndex(list, {u"-vf", u"-filter:v"});
            if (at >= 0 && at + 2 < list.size())
                list[at + 1] = chain + u',' + list.at(at + 1);
            else
                insertBeforeOutput(list, {QStringLiteral("-vf"), chain});
            words += {QStringLiteral("-vf"), chain};
        }
        insertBeforeOutput(list, m_output);
        const qsizetype input = optionIndex(list, {u"-i"});
        for (qsizetype i = 0; i < m_input.size(); ++i)
            list.insert(qMin(list.size() - 1, input + 2 + i), m_input.at(i));
        return {list, words.join(u' ')};
    }

    static void insertBeforeOutput(QStringList &list, const QStringList &options)
    {
        const qsizetype at = list.isEmpty() ? 0 : list.size() - 1;
        for (qsizetype i = 0; i < options.size(); ++i)
            list.insert(at + i, options.at(i));
    }

private:
    QStringList m_arguments;
    QStringList m_output;
    QStringList m_input;
    QStringList m_filters;
    QStringList m_words;
};

bool filtersContain(const QStringList &arguments, QStringView filter)
{
    return optionValue(arguments, {u"-vf", u"-filter:v"}).contains(filter);
}

// The still becomes a picture of the sound's length: the one frame repeated at a low rate, for as many
// frames as the source lasts (FFmpeg's -shortest overshoots by what its queues hold, so only a source of
// unknown length relies on it). The still loses its "attached picture" mark, which is what the muxer
// refused.
void showStillForTheSound(Additions &additions, double duration)
{
    const QString rate = QString::number(StillFrameRate);
    const QString timing = QStringLiteral(",setpts=N/(%1*TB),fps=%1").arg(rate);
    if (duration > 0) {
        const qint64 frames = qMax<qint64>(1, qint64(std::ceil(duration * StillFrameRate)));
        additions.addVideoFilter(QStringLiteral("loop=loop=%1:size=1").arg(frames - 1) + timing);
        additions.addOutputOptions({QStringLiteral("-disposition:v"), QStringLiteral("0")});
    } else {
        additions.addVideoFilter(QStringLiteral("loop=loop=-1:size=1") + timing);
        additions.addOutputOptions(
            {QStringLiteral("-disposition:v"), QStringLiteral("0"), QStringLiteral("-shortest")});
    }
}

// The PSP format needs a picture and sound; what the source lacks is made, as long as the source.
void completePspStreams(Additions &additions, const ConverterMessages::InputStreams &streams, double duration)
{
    const QString length = duration > 0 ? QStringLiteral(":d=") + durationOption(duration) : QString();
    const QStringList unbounded = duration > 0 ? QStringList() : QStringList {QStringLiteral("-shortest")};
    if (streams.video && !streams.audio) {
        additions.addInput({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("anullsrc=r=48000:cl=stereo") + length});
        additions.addOutputOptions(QStringList {QStringLiteral("-map"), QStringLiteral("0:V:0"),
                                       QStringLiteral("-map"), QStringLiteral("1:a:0")}
            + unbounded);
    } else if (streams.audio && !streams.video) {
        // The black picture ends with the sound: its frames come in whole steps of the frame rate, and
        // the muxer's queues would let it run on past the sound's last packet.
        additions.addInput({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=black:s=320x240:r=25") + length});
        additions.addOutputOptions({QStringLiteral("-map"), QStringLiteral("1:v:0"), QStringLiteral("-map"),
            QStringLiteral("0:a:0"), QStringLiteral("-shortest"), QStringLiteral("-fflags"),
            QStringLiteral("+shortest"), QStringLiteral("-max_interleave_delta"), QStringLiteral("0")});
    }
}

} // namespace

void addSourceNeutralOptions(QStringList &arguments)
{
    // libx264 keeps the source's chroma: an RGB or 4:4:4 source becomes "High 4:4:4", which baseline
    // refuses outright and which devices (the PSP among them) and browsers cannot play. 4:2:0 is what
    // FFmpeg gives x264 for a 4:2:0 source anyway.
    if (encodesH264(arguments) && !hasOption(arguments, {u"-pix_fmt"}))
        Additions::insertBeforeOutput(arguments, {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

std::optional<SourceFit> fitArgumentsToSource(const QStringList &arguments, const ConverterMessages &firstRun)
{
    // The mended shapes fail as the encoder or the muxer opens; a run that converted something failed
    // for another reason.
    if (firstRun.exactProgress() > 0 || arguments.size() < 2)
        return std::nullopt;
    const ConverterMessages::InputStreams &streams = firstRun.inputStreams();
    const double duration = firstRun.durationEstimated() ? -1 : firstRun.exactDuration();
    Additions additions(arguments);
    bool stillRepeated = false;

    if (firstRun.sawMismatch(MismatchSentence::PixelFormat) && !hasOption(arguments, {u"-pix_fmt"}))
        additions.addOutputOptions({QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    if (firstRun.sawMismatch(MismatchSentence::TooManyChannels) && !hasOption(arguments, {u"-ac"}))
        additions.addOutputOptions({QStringLiteral("-ac"), QStringLiteral("2")});
    if (firstRun.sawMismatch(MismatchSentence::NoTagInContainer) && streams.attachedPicture
        && !hasOption(arguments, {u"-vn", u"-disposition:v", u"-map"})) {
        if (streams.video)
            additions.addOutputOptions({QStringLiteral("-map"), QStringLiteral("0:V:0"),
                QStringLiteral("-map"), QStringLiteral("0:a:0?")});
        else {
            showStillForTheSound(additions, duration);
            stillRepeated = duration > 0;
        }
    }
    if (firstRun.sawMismatch(MismatchSentence::PspNeedsBoth) && !hasOption(arguments, {u"-map"}))
        completePspStreams(additions, streams, duration);
    // Last in the chain: after the still has been repeated, before the profile's own filters.
    // Some encoders say only that they could not open (Xvid: "Could not create encoder reference").
    const bool oddSource = streams.width > 0 && streams.height > 0
        && (streams.width % 2 != 0 || streams.height % 2 != 0)
        && firstRun.failure() == ConverterFailure::EncoderNotOpened;
    if ((firstRun.sawMismatch(MismatchSentence::OddPictureSize) || oddSource)
        && !filtersContain(arguments, EvenSizeFilter))
        additions.addVideoFilter(EvenSizeFilter);

    if (additions.isEmpty())
        return std::nullopt;
    SourceFit fit = additions.result();
    fit.stillRepeatedForStatedLength = stillRepeated;
    return fit;
}

} // namespace Quenara
