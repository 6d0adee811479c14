/*
 * Checks the functions that turn FFmpeg's text output into times, durations and error reasons.
 * Each test is a pair: the method ending in _data fills a table of named rows, and Qt Test then
 * runs its partner once per row, where QFETCH reads the columns by name. Four pairs call a free
 * function and compare its result. The last one feeds a log to a ConverterMessages object and asks
 * for the error afterwards. The tests share no state, so they can run singly and in any order.
 */
#include "conversion/convertermessages.h"
#include "conversion/logreading.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Quenara;

// Qt Test finds the private slots through the meta-object and pairs them by name, so a test and
// its _data method must be renamed together.
class TestLogReading final : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void textBetween_data();
    void textBetween();
    void durationText_data();
    void durationText();
    void progressLine_data();
    void progressLine();
    void lastError_data();
    void lastError();
};

void TestLogReading::timeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    // Empty text counts as zero seconds, while text that is present but is no time gives -1.
    QTest::newRow("empty") << "" << 0;
    // 0 * 3600 + 3 * 60 + 25 = 205.
    QTest::newRow("00:03:25") << "00:03:25" << 205;
    QTest::newRow("01:00:00") << "01:00:00" << 3600;
    QTest::newRow("10:00:00") << "10:00:00" << 36000;
    // Rounding would give 60 here.
    QTest::newRow("fraction cut toward zero") << "00:00:59.99" << 59;
    QTest::newRow("N/A") << "N/A" << -1;
    QTest::newRow("two fields") << "03:25" << -1;
    QTest::newRow("letters") << "aa:bb:cc" << -1;
    QTest::newRow("negative") << "-01:00:00" << -1;
    // 99999999 * 3600 is about 3.6e11, far beyond a 32-bit int, so the result must be refused and
    // not wrapped.
    QTest::newRow("absurd hours") << "99999999:00:00" << -1;
    QTest::newRow("absurd minutes") << "0:9999999999999999:00" << -1;
    // Reads as a valid double, yet no int can hold it.
    QTest::newRow("absurd seconds") << "0:0:1e300" << -1;
    // Every ordered comparison with NaN is false, so a check that only refuses values that are too
    // large would let it through.
    QTest::newRow("not a number") << "0:0:nan" << -1;
}

void TestLogReading::timeText()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QCOMPARE(Quenara::timeTextToSeconds(text), seconds);
}

void TestLogReading::textBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");
    QTest::newRow("duration") << "  Duration: 00:03:25.47, start: 0"
                              << "Duration: "
                              << ", "
                              << "00:03:25.47";
    // The text does hold the end marker, which must not be enough by itself.
    QTest::newRow("no start marker") << "nothing here, really"
                                     << "Duration: "
                                     << ", "
                                     << "";
    QTest::newRow("no end marker") << "Duration: 00:00:01"
                                   << "Duration: "
                                   << ", "
                                   << "";
    // This row and the next three move the same marker from index 0 to 3; only index 3 yields the
    // value. The index alone does not decide it: in the duration row the longer marker starts at
    // index 2 and is found.
    QTest::newRow("time= at the very start") << "time=00:00:01 bitrate="
                                             << "time="
                                             << " bitrate="
                                             << "";
    QTest::newRow("one character in front") << "xtime=00:00:01 bitrate="
                                            << "time="
                                            << " bitrate="
                                            << "";
    QTest::newRow("two characters in front") << "xytime=00:00:01 bitrate="
                                             << "time="
                                             << " bitrate="
                                             << "";
    QTest::newRow("three characters in front") << "xyztime=00:00:01 bitrate="
                                               << "time="
                                               << " bitrate="
                                               << "00:00:01";
    // Searching for the last end marker instead would return "1 bitrate= time=2".
    QTest::newRow("first start marker, next end marker") << "abcd time=1 bitrate= time=2 bitrate="
                                                         << "time="
                                                         << " bitrate="
                                                         << "1";
}

void TestLogReading::textBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, expected);
    QCOMPARE(Quenara::textBetween(text, start, end), expected);
}

void TestLogReading::durationText_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("duration");
    // The fraction is dropped, but the result stays text and is not turned into seconds.
    QTest::newRow("input header")
        << "Input #0, mov, from 'a.mp4':\n  Duration: 00:03:25.47, start: 0.0, bitrate: 1 kb/s\n"
        << "00:03:25";
    QTest::newRow("unknown duration") << "  Duration: N/A, bitrate: N/A\nx\n"
                                      << "N/A";
    // A progress time must not be taken for the length of the input.
    QTest::newRow("none") << "time=00:00:09.00 bitrate=1"
                          << "";
}

void TestLogReading::durationText()
{
    QFETCH(QString, log);
    QFETCH(QString, duration);
    QCOMPARE(Quenara::durationText(log), duration);
}

void TestLogReading::progressLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("seconds");
    // 1 * 60 + 2 = 62, with the half second cut off.
    QTest::newRow("progress line") << "frame=2 time=00:01:02.50 bitrate=1" << 62;
    QTest::newRow("N/A time") << "frame=1 time=N/A bitrate=N/A" << -1;
    QTest::newRow("no progress") << "some line" << -1;
    // The time itself is readable as 9 seconds; the marker's place at index 0 makes the result -1,
    // as in the textBetween rows.
    QTest::newRow("time= too near the start") << "time=00:00:09.00 bitrate=1" << -1;
}

void TestLogReading::progressLine()
{
    QFETCH(QString, line);
    QFETCH(int, seconds);
    QCOMPARE(Quenara::progressLineSeconds(line), seconds);
}

// The reason of FFmpeg's last error line, as the pipe reader finds it among everything it says.
void TestLogReading::lastError_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("reason");
    // A progress line and the closing "Conversion failed!" follow the error, so taking simply the
    // last line would miss it. Only the part after the file name's colon is the reason.
    QTest::newRow("full disk") << QByteArray("size=  100kB time=00:00:01.00 bitrate= 1kbits/s\n"
                                             "av_interleaved_write_frame(): No space left on device\n"
                                             "Error writing trailer of /o/a.mp3: No space left on device\n"
                                             "size=  120kB time=00:00:01.20 bitrate= 1kbits/s speed=1x\n"
                                             "Conversion failed!\n")
                               << "No space left on device";
    // With no colon to split at, the whole line is the reason.
    QTest::newRow("a sentence of its own")
        << QByteArray("Output #0, mp3, to 'x.mp3':\nOutput file #0 does not contain any stream\n")
        << "Output file #0 does not contain any stream";
    QTest::newRow("nothing that reads as an error") << QByteArray("Conversion failed!\n\n") << "";
    // These lines contain colons too, so a colon alone does not make an error.
    QTest::newRow("stream descriptions are no errors") << QByteArray(
        "Input #0, wav, from 'a.wav':\n  Duration: 00:00:02.00, start: 0\n  Stream #0:0: Audio: pcm\n")
                                                       << "";
    QTest::newRow("empty") << QByteArray() << "";
}

// The log goes in as one block, and finish() comes before the question because no more output will
// follow.
void TestLogReading::lastError()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, reason);
    Quenara::ConverterMessages messages;
    messages.append(log);
    messages.finish();
    QCOMPARE(messages.lastError(), reason);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestLogReading)
#include "tst_logreading.moc"
