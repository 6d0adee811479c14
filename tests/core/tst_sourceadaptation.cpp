// Fitting the argument line to the source: the additions made before the first run, those made for a
// second run from what FFmpeg said in the first, and the words a row shows when a source cannot fit.

#include "conversion/convertermessages.h"
#include "conversion/rowstate.h"
#include "conversion/sourceadaptation.h"

#include <QTest>

using namespace Quenara;

namespace {

// Splits at spaces with no notion of quotes, so an argument in these tables must hold no space
// itself. Doubled spaces leave no empty argument behind, and an empty text gives an empty list.
QStringList line(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

// Feeds a whole log in one piece and closes it with finish() before anything is asked of the
// result. The two paths are the source and output named in the logs; rows whose line writes to
// /o/out.wma are read with the same pair, since only the log goes in here.
ConverterMessages read(const QByteArray &log)
{
    ConverterMessages messages({QByteArrayLiteral("/m/in.mkv"), QByteArrayLiteral("/o/out.mp4")});
    messages.append(log);
    messages.finish();
    return messages;
}

// A one-second picture without sound whose width and height are both odd. Tests for faults other
// than the size use a copy with even numbers, so that the size cannot be what triggers the
// addition.
const QByteArray VideoHeader
    = "Input #0, matroska,webm, from '/m/in.mkv':\n"
      "  Duration: 00:00:01.00, start: 0.000000, bitrate: 843 kb/s\n"
      "  Stream #0:0: Video: ffv1 (FFV1 / 0x31564646), yuv420p, 721x405, SAR 1:1 DAR 721:405, "
      "10 fps, 10 tbr, 1k tbn\n"
      "    Metadata:\n"
      "      ENCODER         : Lavc59.37.100 ffv1\n";
// Has no "Input #0" line of its own, so it must directly follow VideoHeader to count as that
// source's second stream.
const QByteArray AudioStream = "  Stream #0:1: Audio: pcm_s16le, 44100 Hz, 5.1, s16, 4233 kb/s\n";
// Sound with a still cover. The title tag imitates a stream line on purpose: if it were believed,
// the source would seem to have a moving picture of 99x99.
const QByteArray CoverHeader
    = "Input #0, mp3, from '/m/in.mkv':\n"
      "  Metadata:\n"
      "    title           : Stream #0:5: Video: h264, 99x99\n"
      "  Duration: 00:00:01.05, start: 0.025057, bitrate: 70 kb/s\n"
      "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s\n"
      "  Stream #0:1: Video: png, rgb24(pc), 64x64, 90k tbr, 90k tbn (attached pic)\n"
      "    Metadata:\n"
      "      comment         : Cover (front)\n";
// Sound alone, and mono. The rows that add a "too many channels: got 6" sentence to it therefore
// rest on what the encoder said, not on this stream line.
const QByteArray SoundHeader
    = "Input #0, wav, from '/m/in.mkv':\n"
      "  Duration: 00:00:02.50, bitrate: 705 kb/s\n"
      "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, mono, s16, 705 kb/s\n";
// The general ending when an encoder does not open. It names no cause, so the rows put the telling
// sentence in front of it.
const QByteArray OpenFailed
    = "Error initializing output stream 0:0 -- Error while opening encoder for output stream "
      "#0:0 - maybe incorrect parameters such as bit_rate, rate, width or height\n"
      "Conversion failed!\n";
// The ending when the container refuses its streams. It contains "Invalid argument", a sentence
// that could hide the more exact one printed before it.
const QByteArray HeaderFailed
    = "Could not write header for output file #0 (incorrect codec parameters ?): Invalid argument\n"
      "Error initializing output stream 0:0 -- \nConversion failed!\n";

} // namespace

// Qt Test calls each _data slot first and then runs its partner once for each row. The names given
// to QFETCH must match the columns, in type as well. No state is kept between rows.
class TestSourceAdaptation final : public QObject
{
    Q_OBJECT

private slots:
    void neutralOptions_data();
    void neutralOptions();
    void secondRun_data();
    void secondRun();
    void readsTheInputStreams();
    void failureWords_data();
    void failureWords();
};

// These rows need no log, because the additions are decided from the argument line alone. Where
// something is added, it is "-pix_fmt yuv420p" placed just before the output path, which has to
// stay last.
void TestSourceAdaptation::neutralOptions_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("H.264 baseline")
        << "-i a -vcodec libx264 -profile:v baseline -f mp4 o.mp4"
        << "-i a -vcodec libx264 -profile:v baseline -f mp4 -pix_fmt yuv420p o.mp4";
    QTest::newRow("H.264 as -c:v") << "-i a -c:v libx264 o.mp4"
                                   << "-i a -c:v libx264 -pix_fmt yuv420p o.mp4";
    // A second -pix_fmt would override the profile's own choice, so the line must come back
    // untouched.
    QTest::newRow("a pixel format of its own stays") << "-i a -vcodec libx264 -pix_fmt yuv422p o.mp4"
                                                     << "-i a -vcodec libx264 -pix_fmt yuv422p o.mp4";
    QTest::newRow("other encoders") << "-i a -vcodec wmv2 -acodec wmav2 o.wmv"
                                    << "-i a -vcodec wmv2 -acodec wmav2 o.wmv";
    // The last argument is the output path, whatever it is called. Here that leaves -vcodec
    // without a value, and libx264 must not be taken for the encoder.
    QTest::newRow("an output named libx264") << "-i a -vcodec libx264"
                                             << "-i a -vcodec libx264";
    // The encoder FFmpeg really takes decides, not the name on the line.
    QTest::newRow("H.264 by the codec's name") << "-i a -vcodec h264 o.mkv"
                                               << "-i a -vcodec h264 -pix_fmt yuv420p o.mkv";
    // Neither this line nor the next one names an encoder; the format given with -f is what leads
    // to H.264.
    QTest::newRow("PSP format, H.264 by default") << "-i a -f psp -s 320x240 -ac 1 o.mp4"
                                                  << "-i a -f psp -s 320x240 -ac 1 -pix_fmt yuv420p o.mp4";
    QTest::newRow("MP4 format, no encoder named") << "-i a -f mp4 -s 320x240 o.mp4"
                                                  << "-i a -f mp4 -s 320x240 -pix_fmt yuv420p o.mp4";
    // With -vn there is no picture to encode, so a pixel format would have nothing to act on, even
    // though MP4 would otherwise mean H.264.
    QTest::newRow("no picture") << "-i a -f mp4 -vn o.mp4"
                                << "-i a -f mp4 -vn o.mp4";
    QTest::newRow("MPEG-2 by default") << "-i a -target pal-dvd o.mpg"
                                       << "-i a -target pal-dvd o.mpg";
}

void TestSourceAdaptation::neutralOptions()
{
    QFETCH(QString, arguments);
    QFETCH(QString, expected);
    // The list is changed in place, then compared as a list, so the position of an added option
    // counts as much as its presence.
    QStringList list = line(arguments);
    addSourceNeutralOptions(list);
    QCOMPARE(list, line(expected));
}

// Each log is put together in the order FFmpeg prints it: the source's header, the complaint, then
// the general ending. The arguments are those of the first run, and the expected line is the
// complete one for the second.
void TestSourceAdaptation::secondRun_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("expected"); // empty: no second run

    const QString mp4 = QStringLiteral("-y -i /m/in.mkv -vcodec libx264 -f mp4 /o/out.mp4");
    // The same source at 720x404. Rows using it show that an addition comes from the sentence in
    // the log, or that none is made, without an odd size playing a part.
    QByteArray evenHeader = VideoHeader;
    evenHeader.replace("721x405", "720x404");
    // The crop rounds each side down to an even number: trunc(721/2)*2 is 720 and trunc(405/2)*2
    // is 404, so one column and one row are lost.
    QTest::newRow("odd size")
        << VideoHeader + AudioStream + "[libx264 @ 0x55] width not divisible by 2 (721x405)\n" + OpenFailed
        << mp4 << "-y -i /m/in.mkv -vcodec libx264 -f mp4 -vf crop=trunc(iw/2)*2:trunc(ih/2)*2 /o/out.mp4";
    // FFmpeg keeps just the last -vf given for a stream, so the crop has to join the existing
    // chain with a comma. A second -vf would push out the profile's scale.
    QTest::newRow("odd size before the profile's own filters")
        << VideoHeader + "[wmv2 @ 0x55] width must be multiple of 2\n" + OpenFailed
        << "-i /m/in.mkv -vf scale=640:480 -vcodec wmv2 /o/out.mp4"
        << "-i /m/in.mkv -vf crop=trunc(iw/2)*2:trunc(ih/2)*2,scale=640:480 -vcodec wmv2 /o/out.mp4";
    // The crop is already there and the encoder still refused, so running the same line again
    // could not help.
    QTest::newRow("odd size, already cropped")
        << VideoHeader + "[wmv2 @ 0x55] width must be multiple of 2\n" + OpenFailed
        << "-i /m/in.mkv -vf crop=trunc(iw/2)*2:trunc(ih/2)*2 /o/out.mp4" << QString();
    // The Xvid sentence does not mention the size. The odd 721x405 in the header is what makes the
    // crop a sensible attempt.
    QTest::newRow("odd size, encoder says only that it failed")
        << VideoHeader + "[libxvid @ 0x55] Xvid: Could not create encoder reference\n" + OpenFailed << mp4
        << "-y -i /m/in.mkv -vcodec libx264 -f mp4 -vf crop=trunc(iw/2)*2:trunc(ih/2)*2 /o/out.mp4";
    QTest::newRow("too many channels")
        << SoundHeader + "[wmav2 @ 0x55] too many channels: got 6, need 2 or fewer\n" + OpenFailed
        << "-i /m/in.mkv -acodec wmav2 -ab 128k /o/out.wma"
        << "-i /m/in.mkv -acodec wmav2 -ab 128k -ac 2 /o/out.wma";
    // The line already sets a channel count, and that choice is not overruled, so there is no
    // second run.
    QTest::newRow("too many channels, -ac given")
        << SoundHeader + "[wmav2 @ 0x55] too many channels: got 6, need 2\n" + OpenFailed
        << "-i /m/in.mkv -ac 6 /o/out.wma" << QString();
    QTest::newRow("profile refuses the pixel format")
        << evenHeader + "[libx264 @ 0x55] Error setting profile baseline.\n" + OpenFailed << mp4
        << "-y -i /m/in.mkv -vcodec libx264 -f mp4 -pix_fmt yuv420p /o/out.mp4";
    // The still is repeated 5 times after its first showing, giving 6 frames. setpts puts frame N
    // at N/5 seconds, so they fill 1.2 seconds and cover the 1.05 of sound. "-disposition:v 0"
    // takes off the attached picture mark, which would otherwise pass to the output stream.
    QTest::newRow("cover art becomes the picture")
        << CoverHeader
            + "[mp4 @ 0x55] Could not find tag for codec h264 in stream #0, codec not currently supported "
              "in container\n"
            + HeaderFailed
        << mp4
        << "-y -i /m/in.mkv -vcodec libx264 -f mp4 -vf loop=loop=5:size=1,setpts=N/(5*TB),fps=5 "
           "-disposition:v 0 /o/out.mp4";
    // A capital V selects video streams that are not attached pictures, so 0:V:0 is the moving
    // picture and the cover stays out. The question mark lets the run go on if there is no sound.
    QTest::newRow("cover art beside moving pictures is dropped")
        << VideoHeader + AudioStream
            + "  Stream #0:2: Video: mjpeg, yuvj420p, 600x600, 90k tbn (attached pic)\n"
            + "[mp4 @ 0x55] Could not find tag for codec h264 in stream #1, codec not currently supported\n"
            + HeaderFailed
        << mp4 << "-y -i /m/in.mkv -vcodec libx264 -f mp4 -map 0:V:0 -map 0:a:0? /o/out.mp4";
    // The same complaint as in the cover rows, but no attached picture to convert or leave out, so
    // nothing can be changed.
    QTest::newRow("container refuses without a cover")
        << VideoHeader + "[mp4 @ 0x55] Could not find tag for codec h264 in stream #0\n" + HeaderFailed << mp4
        << QString();
    // Options before an -i belong to that input, so the silent source must go in ahead of "-f
    // psp". It becomes input 1, hence 1:a:0, and its d=1.000 is the Duration 00:00:01.00 from the
    // header.
    QTest::newRow("PSP without sound")
        << VideoHeader + "[psp @ 0x55] PSP mode need one video and one audio stream\n" + HeaderFailed
        << "-y -i /m/in.mkv -f psp -s 320x240 /o/out.mp4"
        << "-y -i /m/in.mkv -f lavfi -i anullsrc=r=48000:cl=stereo:d=1.000 -f psp -s 320x240 -map 0:V:0 -map 1:a:0 "
           "/o/out.mp4";
    // Here the picture is the made-up part: black frames in the size the line asks for with -s,
    // lasting the 2.500 seconds of the header. The maps put picture before sound although the
    // sound comes from input 0.
    QTest::newRow("PSP without picture")
        << SoundHeader + "[psp @ 0x55] PSP mode need one video and one audio stream\n" + HeaderFailed
        << "-y -i /m/in.mkv -f psp -s 320x240 /o/out.mp4"
        << "-y -i /m/in.mkv -f lavfi -i color=c=black:s=320x240:r=25:d=2.500 -f psp -s 320x240 -map 1:v:0 -map 0:a:0 "
           "-shortest -fflags +shortest -max_interleave_delta 0 /o/out.mp4";
    // The progress line shows 2 seconds already converted, so this was no refusal at the start.
    // The odd size sentence that follows must not lead to a second run.
    QTest::newRow("failed after converting some") << VideoHeader
            + "frame=  10 fps=0.0 size= 10kB time=00:00:02.00 bitrate= 1\r"
              "[libx264 @ 0x55] width not divisible by 2 (721x405)\n"
            + OpenFailed << mp4 << QString();
    QTest::newRow("the generic sentence alone") << evenHeader + OpenFailed << mp4 << QString();
    // The line has no -ac, so an "-ac 2" would be added here if the title were taken for the
    // encoder's complaint.
    QTest::newRow("words in a tag are no sentence")
        << "Input #0, mp3, from '/m/in.mkv':\n  Metadata:\n    title           : too many channels\n"
            + SoundHeader + HeaderFailed
        << mp4 << QString();
}

void TestSourceAdaptation::secondRun()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, arguments);
    QFETCH(QString, expected);
    const std::optional<SourceFit> fit = fitArgumentsToSource(line(arguments), read(log));
    // An empty expected line stands for "no second run". This comparison must come before the
    // early return, or a missing fit would pass unnoticed.
    QCOMPARE(fit.has_value(), !expected.isEmpty());
    if (!fit)
        return;
    QCOMPARE(fit->arguments, line(expected));
    // The description names what was added, as options (a filter may have joined the line's own).
    const QString all = fit->arguments.join(u' ');
    // Looks for each word as a part of the joined line, not as a whole argument: a crop joined to
    // "scale=640:480" is no longer an argument by itself.
    for (const QString &added : fit->description.split(u' '))
        QVERIFY2(all.contains(added), qPrintable(added));
}

void TestSourceAdaptation::readsTheInputStreams()
{
    const ConverterMessages video = read(VideoHeader + AudioStream);
    QVERIFY(
        video.inputStreams().video && video.inputStreams().audio && !video.inputStreams().attachedPicture);
    QCOMPARE(video.inputStreams().width, 721);
    QCOMPARE(video.inputStreams().height, 405);
    // A tag that reads like a stream line is the file's own words.
    const ConverterMessages cover = read(CoverHeader);
    // The cover counts as an attached picture and not as video.
    QVERIFY(
        !cover.inputStreams().video && cover.inputStreams().audio && cover.inputStreams().attachedPicture);
    // The size stays unset at -1: neither the 99 of the title tag nor the 64 of the cover may be
    // taken for a picture width.
    QCOMPARE(cover.inputStreams().width, -1);
    // The output's streams are not the source's.
    const ConverterMessages sound = read(
        SoundHeader + "Output #0, mp4, to '/o/out.mp4':\n  Stream #0:0: Video: h264, yuv420p, 320x240\n");
    // The stream under "Output #0" also reads "Stream #0:0: Video", so reading of the source's
    // streams has to end where the output's part begins.
    QVERIFY(!sound.inputStreams().video && sound.inputStreams().audio);
}

// The expected text is the full row status with its "Error: " prefix. Several logs hold two or
// more known sentences, and those rows settle which one wins.
void TestSourceAdaptation::failureWords_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("status");

    QTest::newRow("PSP rule over Invalid argument")
        << SoundHeader + "[psp @ 0x55] PSP mode need one video and one audio stream\n" + HeaderFailed
        << "Error: A PSP file needs both a picture and sound";
    QTest::newRow("no tag over Invalid argument")
        << CoverHeader
            + "[mp4 @ 0x55] Could not find tag for codec h264 in stream #0, codec not currently supported "
              "in container\n"
            + HeaderFailed
        << "Error: This profile's file type cannot hold one of this file's streams (a cover picture, for example)";
    // The sentence speaks of the height and of 720x405, yet the words are the same as for a width:
    // one text serves both.
    QTest::newRow("odd size over the encoder's sentence")
        << VideoHeader + "[libx264 @ 0x55] height not divisible by 2 (720x405)\n" + OpenFailed
        << "Error: The picture's width or height is an odd number, which this profile cannot take";
    QTest::newRow("channels") << SoundHeader + "[wmav2 @ 0x55] too many channels: got 6, need 2 or fewer\n"
            + OpenFailed << "Error: The sound has more channels than this profile can take";
    QTest::newRow("text file named .mp4") << QByteArray(
        "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] moov atom not found\n/m/in.mkv: Invalid data found when "
        "processing input\n") << "Error: This file is damaged, or is not a video or sound file";
    QTest::newRow("gone") << QByteArray("/m/in.mkv: No such file or directory\n")
                          << "Error: The file or the output folder no longer exists";
    QTest::newRow("no permission")
        << QByteArray("/m/in.mkv: Permission denied\n")
        << "Error: No permission to read the file or to write in the output folder";
    // The header shows an odd size, but no sentence complains about it, so the row blames the
    // encoder in general and not the width or height.
    QTest::newRow("encoder refuses")
        << VideoHeader + OpenFailed
        << "Error: This profile's encoder cannot take this file's picture or sound: try "
           "another profile";
    QTest::newRow("codec parameters") << QByteArray(
        "[mpeg @ 0x55] Could not find codec parameters for stream 0 (Video: mpeg1video): unspecified size\n")
                                      << "Error: The picture or sound in this file cannot be read";
    QTest::newRow("no decoder") << QByteArray("Decoder (codec none) not found for input stream #0:0\n")
                                << "Error: The picture or sound in this file cannot be read";
}

// What the batch shows for a run that failed with this log (see ConversionBatch::outcome): FFmpeg's
// specific sentence, else the first known pattern, else its last sentence; each in plain words.
void TestSourceAdaptation::failureWords()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, status);
    const ConverterMessages messages = read(log);
    RowState state;
    // Order matters in this chain: a log with "PSP mode need one video..." also holds "Invalid
    // argument", and asking failure() first could show the vaguer words. Only the mismatch and the
    // last resort carry a sentence from the log along.
    if (messages.firstMismatch())
        state = RowState::failed(Failure(*messages.firstMismatch(), messages.mismatchSentence()));
    else if (messages.failure())
        state = RowState::failed(Failure(*messages.failure()));
    else
        state = RowState::failed(FailureReason::ConverterSentence, messages.lastError());
    QCOMPARE(rowStatusText(state), status);
    // A saved list keeps the reason and the detail only; read back, the row has the same words.
    const RowState restored = RowState::failed(state.failure.reason, state.failure.detail);
    // Compares the whole state, so anything the words depend on beyond the reason and the detail
    // would show up here as a difference.
    QCOMPARE(restored, state);
    QCOMPARE(rowStatusText(restored), status);
}

// Runs the tests under QCoreApplication, so no display is needed. The .moc include below is
// required because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSourceAdaptation)
#include "tst_sourceadaptation.moc"
