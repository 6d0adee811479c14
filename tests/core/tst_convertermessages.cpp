/*
 * Feeds FFmpeg log text to ConverterMessages and checks which facts it takes from it: duration,
 * start, progress, failures, output streams and closing statistics. Data functions supply whole
 * logs for the table-driven tests, which append them, call finish() and then query the reader; the
 * other tests control how the bytes are split or how many there are. Many rows place convincing
 * words in file names, tags or chapter titles, where they must not count. The size tests check
 * that the kept text has a limit while the total count goes on.
 */
#include "conversion/convertermessages.h"

#include <QTest>

using Quenara::ConverterMessages;

namespace {

// The known failure's message, empty when none was found.
QString failureMessage(const ConverterMessages &reader)
{
    return reader.failure() ? Quenara::converterFailureMessage(*reader.failure()) : QString();
}

} // namespace

// FFmpeg's messages as real runs print them, with a file's own words where they can stand.
class TestConverterMessages final : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheConvertersOwnLinesCount_data();
    void onlyTheConvertersOwnLinesCount();
    void inputStartIsRead_data();
    void inputStartIsRead();
    void progressArrivesInPieces();
    void memoryStaysBounded();
    void keptTextStaysBoundedBetweenTrims();
    void endlessLineIsCut();
    void outputStreamsAndEndStatistics_data();
    void outputStreamsAndEndStatistics();
};

namespace {

// Shared input header: 00:01:00.05 reads as the text 00:01:00 and as 60.05 exact seconds. It has
// no start field and ends with a newline, so rows can append further lines directly.
const QByteArray Header = "Input #0, wav, from '/music/in.wav':\n"
                          "  Duration: 00:01:00.05, bitrate: 1411 kb/s\n"
                          "  Stream #0:0: Audio: pcm_s16le, 44100 Hz, 2 channels, s16, 1411 kb/s\n";

} // namespace

void TestConverterMessages::onlyTheConvertersOwnLinesCount_data()
{
    QTest::addColumn<QByteArray>("messages");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("failure");

    QTest::newRow("plain") << Header << "00:01:00"
                           << "";
    QTest::newRow("failure words in the source's name")
        << QByteArray("Input #0, avi, from '/v/Unknown encoder: Invalid argument.avi':\n"
                      "  Duration: 00:00:10.00, start: 0.000000, bitrate: 900 kb/s\n"
                      "Output #0, mp3, to '/out/.quenara-abc-Unknown encoder.mp3':\n")
        << "00:00:10"
        << "";
    // The comment tag offers a Duration of N/A before the real line does, so taking the first
    // match would give N/A instead of 00:01:00.
    QTest::newRow("failure words in tags")
        << QByteArray("Input #0, mp3, from '/m/a.mp3':\n"
                      "  Metadata:\n"
                      "    title           : Invalid argument\n"
                      "    artist          : x: No such file or directory\n"
                      "    comment         : Duration: N/A, recorded live\n"
                      "  Duration: 00:01:00.00, start: 0.025057, bitrate: 128 kb/s\n"
                      "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
                      "    Metadata:\n"
                      "      encoder         : Unknown encoder\n"
                      "Output #0, mp3, to '/o/a.mp3':\n"
                      "  Metadata:\n"
                      "    TIT2            : Invalid argument\n")
        << "00:01:00"
        << "";
    QTest::newRow("chapter names") << Header
            + "  Chapters:\n    Chapter #0:0: start 0.000000, end 10.000000\n      Metadata:\n"
              "        title           : Error while opening encoder for output stream\n"
                                   << "00:01:00"
                                   << "";
    // This path is one the reader was constructed with. Its file name contains failure words, and
    // the reason after it, Permission denied, is expected to give no known failure.
    QTest::newRow("a path echoed in an error line")
        << Header + "/out/Unknown encoder.mp3: Permission denied\n"
        << "00:01:00"
        << "";
    QTest::newRow("FFmpeg's own failure")
        << Header + "[mp3 @ 0x1] Header missing\n/music/in.wav: Invalid data found when processing input\n"
        << "00:01:00"
        << "Invalid data found when processing input";
    // Unknown encoder is logged first, yet Invalid argument is expected: the reader cannot stop at
    // the first match, because the order of its own list decides.
    QTest::newRow("list order, not log order")
        << Header + "Unknown encoder 'x'\n[a @ 0x1] y: Invalid argument\n"
        << "00:01:00"
        << "Invalid argument";
    QTest::newRow("unknown duration")
        << QByteArray("Input #0, mpegts, from 'pipe:':\n  Duration: N/A, start: 1.4, bitrate: N/A\n") << "N/A"
        << "";
    // Without an Input line the duration stays absent; value_or then turns it into an empty
    // string, which equals the null QString expected here.
    QTest::newRow("no input header") << QByteArray("Duration: 00:00:05.00, x\n") << QString() << "";
}

void TestConverterMessages::onlyTheConvertersOwnLinesCount()
{
    QFETCH(QByteArray, messages);
    QFETCH(QString, duration);
    QFETCH(QString, failure);
    ConverterMessages reader({"/music/in.wav", "/out/Unknown encoder.mp3"});
    reader.append(messages);
    reader.finish();
    QCOMPARE(reader.duration().value_or(QString()), duration);
    QCOMPARE(failureMessage(reader), failure);
}

void TestConverterMessages::inputStartIsRead_data()
{
    QTest::addColumn<QByteArray>("messages");
    QTest::addColumn<double>("start");
    QTest::newRow("late clock") << QByteArray("Input #0, asf, from '/m/late.wma':\n"
                                              "  Duration: 00:00:37.99, start: 29.954000, bitrate: 30 kb/s\n")
                                << 29.954;
    // A missing or unreadable start is expected as 0.0, and QCOMPARE's relative tolerance shrinks
    // to nothing at zero, so only an exact zero passes.
    QTest::newRow("no start") << Header << 0.0;
    QTest::newRow("start not a number") << QByteArray("Input #0, wav, from '/m/a.wav':\n"
                                                      "  Duration: N/A, start: N/A, bitrate: N/A\n")
                                        << 0.0;
    // Only the input header's line counts, not a tag that looks like it.
    QTest::newRow("in a tag") << QByteArray("Input #0, mp3, from '/m/a.mp3':\n"
                                            "  Metadata:\n"
                                            "    comment         : Duration: 00:01:00.00, start: 50.0, x\n"
                                            "  Duration: 00:01:00.00, start: 0.025057, bitrate: 128 kb/s\n")
                              << 0.025057;
}

void TestConverterMessages::inputStartIsRead()
{
    QFETCH(QByteArray, messages);
    QFETCH(double, start);
    ConverterMessages read;
    read.append(messages);
    read.finish();
    QCOMPARE(read.inputStart(), start);
}

void TestConverterMessages::progressArrivesInPieces()
{
    ConverterMessages reader;
    const QByteArray text = Header
        + "size=     512kB time=00:00:16.32 bitrate= 256.9kbits/s speed=32.6x    \r"
        + "size=    1024kB time=00:00:33.50 bitrate= 256.9kbits/s speed=33x    \r";
    // Bytes arrive as the pipe hands them over, cut anywhere.
    for (qsizetype i = 0; i < text.size(); i += 7)
        reader.append(QByteArrayView(text).sliced(i, qMin<qsizetype>(7, text.size() - i)));
    // The later line replaces the 16.32 of the first: 33.50 is 33 in whole seconds and 33.5
    // exactly. finish() has not been called, so progress has to be readable during a run.
    QCOMPARE(reader.progressSeconds(), 33);
    QCOMPARE(reader.exactProgress(), 33.5);
    QCOMPARE(reader.exactDuration(), 60.05);
    QCOMPARE(reader.keptText(), text);
}

void TestConverterMessages::memoryStaysBounded()
{
    ConverterMessages reader;
    reader.append(Header);
    // Each line has 24 bytes, so one flood is 98,304 bytes and 200 of them are about 19.7 MB.
    const QByteArray flood = QByteArray("[x @ 0x1] frame damaged\n").repeated(4096);
    for (int i = 0; i < 200; ++i)
        reader.append(flood);
    reader.append("last words: No space left on device\n");
    reader.finish();
    const QByteArray kept = reader.keptText();
    // The spare 16 bytes leave room for the gap marker between head and tail, which takes 7 bytes
    // in UTF-8.
    QVERIFY(kept.size() <= ConverterMessages::HeadBytes + ConverterMessages::TailBytes + 16);
    QVERIFY(kept.startsWith(Header));
    QVERIFY(kept.endsWith("last words: No space left on device\n"));
    QCOMPARE(reader.lastError(), QStringLiteral("No space left on device"));
    // Dropped bytes still count here; 36 is the length of the final line with its newline.
    QCOMPARE(reader.totalBytes(), Header.size() + 200 * flood.size() + 36);
}

void TestConverterMessages::keptTextStaysBoundedBetweenTrims()
{
    // More than the head and the tail, less than the tail's room before it is trimmed.
    ConverterMessages reader;
    const QByteArray line = QByteArray("[x @ 0x1] frame damaged\n");
    // The input exceeds what may be kept by about half of TailBytes, so the middle has to be left
    // out on reading even if the stored tail has not been trimmed yet. Division rounds down to
    // whole lines.
    const qsizetype lines
        = (ConverterMessages::HeadBytes + ConverterMessages::TailBytes * 3 / 2) / line.size();
    for (qsizetype i = 0; i < lines; ++i)
        reader.append(line);
    const QByteArray kept = reader.keptText();
    QVERIFY(kept.size() <= ConverterMessages::HeadBytes + ConverterMessages::TailBytes + 16);
    QVERIFY(kept.contains("\n[…]\n"));
    QVERIFY(kept.endsWith(line));
}

void TestConverterMessages::endlessLineIsCut()
{
    ConverterMessages reader;
    reader.append(Header);
    // Twenty of these make a single line of 20 MiB without a newline; the failure words come only
    // at its very end.
    const QByteArray chunk(1024 * 1024, 'a');
    for (int i = 0; i < 20; ++i)
        reader.append(chunk);
    reader.append(": Invalid argument\n");
    reader.finish();
    // The cut line's end was not looked at; what follows it is read again.
    QVERIFY(!reader.failure());
    // The same reader goes on after finish(): the newline ended the cut line, so this complete one
    // is examined normally.
    reader.append("y: Invalid argument\n");
    QCOMPARE(reader.failure(), std::optional(Quenara::ConverterFailure::InvalidArgument));
}

void TestConverterMessages::outputStreamsAndEndStatistics_data()
{
    QTest::addColumn<QByteArray>("messages");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<qint64>("videoKilobytes"); // -1: no statistics line
    QTest::addColumn<qint64>("audioKilobytes");

    // The title tag looks like a video stream line, but it is indented as metadata; only the audio
    // stream may be reported.
    const QByteArray ogg = Header
        + "Output #0, ogg, to '/out/Unknown encoder.mp3':\n"
          "  Metadata:\n"
          "    encoder         : Lavf59.27.100\n"
          "  Stream #0:0: Audio: vorbis, 48000 Hz, mono, fltp, 128 kb/s\n"
          "    Metadata:\n"
          "      title           : Stream #0:1: Video: a tag, not a stream\n";
    // Zero kilobytes is a real reading, an output without any packet, and has to stay distinct
    // from the -1 of a missing statistics line. The qint64 casts match the column type, which
    // QTest checks.
    QTest::newRow("Ogg without a packet") << ogg
            + "size=       4kB time=00:00:00.00 bitrate=N/A speed=   0x    \r\n"
              "video:0kB audio:0kB subtitle:0kB other streams:0kB global headers:4kB muxing overhead: unknown\n"
                                          << false << true << qint64(0) << qint64(0);
    // Here the stream number carries a language suffix, (und), that must not hide the stream's
    // kind.
    QTest::newRow("MP4 with both") << Header
            + "Output #0, mp4, to '/out/a.mp4':\n"
              "  Stream #0:0(und): Video: h264 (avc1 / 0x31637661), yuv420p, 640x480, q=2-31, 25 fps\n"
              "  Stream #0:1(und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 160 kb/s\n"
              "video:120kB audio:31kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 0.4%\n"
                                   << true << true << qint64(120) << qint64(31);
    QTest::newRow("ended before its statistics") << ogg << false << true << qint64(-1) << qint64(-1);
    // The header lists an audio stream, but not under an Output line, so neither flag may be set.
    QTest::newRow("input streams are not the output's")
        << Header << false << false << qint64(-1) << qint64(-1);
}

void TestConverterMessages::outputStreamsAndEndStatistics()
{
    QFETCH(QByteArray, messages);
    QFETCH(bool, video);
    QFETCH(bool, audio);
    QFETCH(qint64, videoKilobytes);
    QFETCH(qint64, audioKilobytes);
    ConverterMessages reader({"/music/in.wav", "/out/Unknown encoder.mp3"});
    reader.append(messages);
    reader.finish();
    QCOMPARE(reader.outputStreams().video, video);
    QCOMPARE(reader.outputStreams().audio, audio);
    QCOMPARE(reader.endStatistics().videoKilobytes, videoKilobytes);
    QCOMPARE(reader.endStatistics().audioKilobytes, audioKilobytes);
}

QTEST_GUILESS_MAIN(TestConverterMessages)
#include "tst_convertermessages.moc"
