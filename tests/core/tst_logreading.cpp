#include "conversion/logreading.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Quenara;

class TestLogReading final : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void textBetween_data();
    void textBetween();
    void lastLines_data();
    void lastLines();
    void progressAndDuration_data();
    void progressAndDuration();
    void lastErrorLine_data();
    void lastErrorLine();
};

void TestLogReading::timeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("00:03:25") << "00:03:25" << 205;
    QTest::newRow("01:00:00") << "01:00:00" << 3600;
    QTest::newRow("10:00:00") << "10:00:00" << 36000;
    QTest::newRow("fraction cut toward zero") << "00:00:59.99" << 59;
    QTest::newRow("N/A") << "N/A" << -1;
    QTest::newRow("two fields") << "03:25" << -1;
    QTest::newRow("letters") << "aa:bb:cc" << -1;
    QTest::newRow("negative") << "-01:00:00" << -1;
    QTest::newRow("absurd hours") << "99999999:00:00" << -1;
    QTest::newRow("absurd minutes") << "0:9999999999999999:00" << -1;
    QTest::newRow("absurd seconds") << "0:0:1e300" << -1;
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
    QTest::newRow("no start marker") << "nothing here, really"
                                     << "Duration: "
                                     << ", "
                                     << "";
    QTest::newRow("no end marker") << "Duration: 00:00:01"
                                   << "Duration: "
                                   << ", "
                                   << "";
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

void TestLogReading::lastLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("four lines, three taken newest first")
        << "one\ntwo\r\nthree\rfour" << 3 << "four\r\nthree\r\ntwo\r\n";
    QTest::newRow("final line break adds no line") << "one\ntwo\n" << 3 << "two\r\n";
    QTest::newRow("never the first line") << "one\ntwo" << 5 << "two\r\n";
    QTest::newRow("one line") << "only line" << 3 << "";
    QTest::newRow("empty") << "" << 3 << "";
    QTest::newRow("empty lines count") << "a\n\n\nb" << 2 << "b\r\n\r\n";
}

void TestLogReading::lastLines()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(Quenara::lastLines(text, count), expected);
}

void TestLogReading::progressAndDuration_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<int>("progress");
    const QString head = QStringLiteral(
        "Input #0, mov, from 'a.mp4':\n  Duration: 00:03:25.47, start: 0.0, bitrate: 1 kb/s\n");
    QTest::newRow("newest line wins")
        << head + QStringLiteral("frame=1 time=00:00:30.00 bitrate=1\rframe=2 time=00:01:02.50 bitrate=1\r")
        << "00:03:25" << 62;
    QTest::newRow("older time used when newer lines have none")
        << head + QStringLiteral("frame=1 time=00:00:30.00 bitrate=1\nsome line\nanother\n") << "00:03:25"
        << 30;
    QTest::newRow("time beyond the last three lines")
        << head + QStringLiteral("time=00:00:30.00 bitrate=1\na\nb\nc\n") << "00:03:25" << -1;
    QTest::newRow("one line never moves the bar") << "time=00:00:09.00 bitrate=1"
                                                  << "" << -1;
    QTest::newRow("N/A time leaves the bar")
        << head + QStringLiteral("frame=1 time=N/A bitrate=N/A\n") << "00:03:25" << -1;
    QTest::newRow("unknown duration") << "  Duration: N/A, bitrate: N/A\nx\n"
                                      << "N/A" << -1;
}

void TestLogReading::progressAndDuration()
{
    QFETCH(QString, log);
    QFETCH(QString, duration);
    QFETCH(int, progress);
    QCOMPARE(Quenara::durationText(log), duration);
    QCOMPARE(Quenara::progressSeconds(log), progress);
}

void TestLogReading::lastErrorLine_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << "size=  100kB time=00:00:01.00 bitrate= 1kbits/s\n"
                                  "av_interleaved_write_frame(): No space left on device\n"
                                  "Error writing trailer of /o/a.mp3: No space left on device\n"
                                  "size=  120kB time=00:00:01.20 bitrate= 1kbits/s speed=1x\n"
                                  "Conversion failed!\n"
                               << "No space left on device";
    QTest::newRow("a sentence of its own")
        << "Output #0, mp3, to 'x.mp3':\nOutput file #0 does not contain any stream\n"
        << "Output file #0 does not contain any stream";
    QTest::newRow("nothing that reads as an error") << "Conversion failed!\n\n"
                                                    << "";
    QTest::newRow("stream descriptions are no errors")
        << "Input #0, wav, from 'a.wav':\n  Duration: 00:00:02.00, start: 0\n  Stream #0:0: Audio: pcm\n"
        << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestLogReading::lastErrorLine()
{
    QFETCH(QString, log);
    QFETCH(QString, reason);
    QCOMPARE(Quenara::lastErrorLine(log), reason);
}

QTEST_GUILESS_MAIN(TestLogReading)
#include "tst_logreading.moc"
