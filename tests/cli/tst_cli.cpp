#include "batchfixture.h"
#include "conversion/profilecatalogue.h"
#include "scriptedhttpserver.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Quenara;
using QuenaraTest::runProgram;

class TestCli final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void listProfiles();
    void dryRunPrintsPathAndLineForEachFile();
    void dryRunKeepsOddNamesIntact();
    void badInputFailsWithOneLine_data();
    void badInputFailsWithOneLine();
    void helpDescribesEveryOption();
    void convertsAndReportsEachFile();
    void checkUpdatePrintsTheResult();
    void interruptWorksAsStop();
    void killedMidConversionLeavesNoConverterAndNoFinalFile();
    void nameThatIsNotUtf8FailsAloneTheOthersConvert();

private:
    QuenaraTest::ProcessResult run(const QStringList &arguments)
    {
        return runProgram(QStringLiteral(QUENARA_CLI_PATH), arguments, m_home->path());
    }

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestCli::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

void TestCli::listProfiles()
{
    const auto result = run({QStringLiteral("--list-profiles")});
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = QString::fromUtf8(result.standardOutput).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), ProfileCount);
    QCOMPARE(lines.at(5), QString::fromUtf8("5\tAndroid (MP4) (600\u00d71024)\tmp4"));
    QCOMPARE(lines.at(14), QStringLiteral("14\tApple iPhone (MPEG4 H.264)\tmp4"));
    QCOMPARE(lines.at(56), QStringLiteral("56\tWave Audio (WAV)\twav"));
}

void TestCli::dryRunPrintsPathAndLineForEachFile()
{
    const QString media = m_home->filePath(QStringLiteral("media"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QuenaraTest::writeFile(media + QStringLiteral("/a.wav"), "RIFF"));
    QVERIFY(QuenaraTest::writeFile(media + QStringLiteral("/b.final.avi"), "RIFF"));

    const auto result = run({QStringLiteral("--profile"), QStringLiteral("37"), QStringLiteral("--output"),
        out, QStringLiteral("--dry-run"), media + QStringLiteral("/a.wav"),
        media + QStringLiteral("/b.final.avi")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.standardError.isEmpty());
    const QStringList lines = QString::fromUtf8(result.standardOutput).split(u'\n');
    QCOMPARE(lines.size(), 7); // three lines per file and the final line end
    QCOMPARE(lines.at(0), out + QStringLiteral("/a.mp3"));
    QCOMPARE(lines.at(1),
        converterArguments(37, media + QStringLiteral("/a.wav"), out + QStringLiteral("/a.mp3")));
    const QStringList command = lines.at(2).split(u'\t');
    QVERIFY2(command.first().endsWith(QStringLiteral("ffmpeg")), qPrintable(lines.at(2)));
    QCOMPARE(command.mid(1),
        converterArgumentList(37, media + QStringLiteral("/a.wav"), out + QStringLiteral("/a.mp3")));
    QCOMPARE(lines.at(3), out + QStringLiteral("/b.final.mp3"));
    QVERIFY(lines.at(4).contains(QStringLiteral("-acodec libmp3lame  -ab 128k")));
}

void TestCli::dryRunKeepsOddNamesIntact()
{
    // Relative names are made absolute: the converter runs in its own folder.
    const QString name = QString::fromUtf8("-it's \"$(id)\" `x`; été.avi");
    QVERIFY(QuenaraTest::writeFile(m_home->filePath(name), "x"));
    const QString out = m_home->filePath(QStringLiteral("out folder"));
    QVERIFY(QDir().mkpath(out));

    QuenaraTest::ProcessResult result;
    {
        // Run from inside the folder so the relative name is resolved against it.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_home->path());
        result = run({QStringLiteral("-o"), out, QStringLiteral("--dry-run"), QStringLiteral("--"), name});
        QDir::setCurrent(previous);
    }
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = QString::fromUtf8(result.standardOutput).split(u'\n');
    const QString expectedOutput = out + QString::fromUtf8("/-it's \"$(id)\" `x`; été.mp4");
    QCOMPARE(lines.at(0), expectedOutput);
    QCOMPARE(lines.at(1), converterArguments(DefaultProfileIndex, m_home->filePath(name), expectedOutput));
    // The command that would run names the replacement of an encoder this FFmpeg lacks.
    if (!QuenaraTest::ffmpegProgram().isEmpty()) {
        QVERIFY(lines.at(2).contains(QStringLiteral("\t-acodec\taac\t")));
        QVERIFY(lines.at(2).endsWith(u'\t' + expectedOutput));
    }
}

void TestCli::badInputFailsWithOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("unknown option") << QStringList {QStringLiteral("--frobnicate")} << "frobnicate";
    QTest::newRow("profile not a number") << QStringList {QStringLiteral("--profile"), QStringLiteral("x1"),
        QStringLiteral("--dry-run"), QStringLiteral("/etc/hostname")}
                                          << "x1";
    QTest::newRow("profile too large") << QStringList {QStringLiteral("--profile"), QStringLiteral("57"),
        QStringLiteral("--dry-run"), QStringLiteral("/etc/hostname")}
                                       << "57";
    QTest::newRow("profile negative") << QStringList {QStringLiteral("-p"), QStringLiteral("-1"),
        QStringLiteral("--dry-run"), QStringLiteral("/etc/hostname")}
                                      << "-1";
    QTest::newRow("missing output folder") << QStringList {QStringLiteral("--output"),
        QStringLiteral("/no/such/folder"), QStringLiteral("--dry-run"), QStringLiteral("/etc/hostname")}
                                           << "/no/such/folder";
    QTest::newRow("missing source") << QStringList {QStringLiteral("--output"), QStringLiteral("/tmp"),
        QStringLiteral("--dry-run"), QStringLiteral("/no/such/clip.avi")}
                                    << "/no/such/clip.avi";
    QTest::newRow("no files") << QStringList {QStringLiteral("--dry-run")} << "no files";
}

void TestCli::badInputFailsWithOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    const auto result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.standardOutput.isEmpty());
    const QString error = QString::fromUtf8(result.standardError);
    QCOMPARE(error.count(u'\n'), 1);
    QVERIFY2(error.contains(mentions), qPrintable(error));
}

void TestCli::helpDescribesEveryOption()
{
    const auto result = run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    const QString help = QString::fromUtf8(result.standardOutput);
    for (const char *option :
        {"--list-profiles", "--profile", "--output", "--dry-run", "--help", "--version"})
        QVERIFY2(help.contains(QString::fromUtf8(option)), option);
}

void TestCli::convertsAndReportsEachFile()
{
    if (QuenaraTest::ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString tone = m_home->filePath(QStringLiteral("media/tone.wav"));
    const QString junk = m_home->filePath(QStringLiteral("media/junk.avi"));
    QVERIFY(QuenaraTest::generateClip(tone, QuenaraTest::ClipKind::AudioOnly, 1));
    QVERIFY(QuenaraTest::writeFile(junk, QByteArray(20000, '\x5a')));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    // One after the other, so the lines come in the list's order.
    auto result = run({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("--jobs"),
        QStringLiteral("1"), QStringLiteral("-o"), out, tone, junk});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.standardOutput),
        tone + QStringLiteral("\tCompleted!\n") + junk
            + QStringLiteral("\tError: Invalid data found when processing input\n"));
    QVERIFY(QFileInfo(out + QStringLiteral("/tone.mp3")).size() > 5000);

    result = run({QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), out, tone});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.standardOutput), tone + QStringLiteral("\tCompleted!\n"));

    // Without --output and --profile: the default folder in the documents folder and profile 14.
    result = run({QStringLiteral("--dry-run"), tone});
    QVERIFY(result.standardOutput.startsWith(
        m_home->filePath(QStringLiteral("Documents/Quenara/tone.mp4")).toUtf8()));
}

void TestCli::checkUpdatePrintsTheResult()
{
    QuenaraTest::ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        socket->write(QuenaraTest::ScriptedHttpServer::response(200, "Version=1.0.1.0\r\n"));
        socket->disconnectFromHost();
    });
    // The server runs in this process: the CLI is waited for without blocking its event loop.
    QProcess cli;
    cli.setProcessEnvironment(QuenaraTest::isolatedEnvironment(m_home->path()));
    cli.start(QStringLiteral(QUENARA_CLI_PATH), {QStringLiteral("--check-update"), server.url()});
    QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 15000);
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.readAllStandardOutput(), QByteArray("1.0.1.0\n"));

    const auto refused
        = run({QStringLiteral("--check-update"), QStringLiteral("http://127.0.0.1:1/version.ini")});
    QCOMPARE(refused.exitCode, 0);
    QCOMPARE(refused.standardOutput, QByteArray("error1\n"));
}

void TestCli::interruptWorksAsStop()
{
    // A slow stand-in for FFmpeg found first on PATH.
    const QString bin = m_home->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QuenaraTest::writeFakeConverter(bin, QStringLiteral("ffmpeg"),
        QStringLiteral("printf '  Duration: 00:00:30.00, x\\n'\n"
                       "while :; do head -c 1000 /dev/zero >> \"$out\"; sleep 0.1; done"));
    const QString source = m_home->filePath(QStringLiteral("a.wav"));
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));
    const QString never = m_home->filePath(QStringLiteral("b.wav"));
    QVERIFY(QuenaraTest::writeFile(never, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    QProcess cli;
    QProcessEnvironment environment = QuenaraTest::isolatedEnvironment(m_home->path());
    environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("--jobs"), QStringLiteral("1"),
            QStringLiteral("-o"), out, source, never});
    QVERIFY(cli.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!QuenaraTest::partialFilesIn(out).isEmpty(), 10000);
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.exitCode(), 130);
    // Every file given gets its line, the one never reached too.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
        source + QStringLiteral("\tStopped\n") + never + QStringLiteral("\tNot started\n"));
    QVERIFY(QuenaraTest::partialFilesIn(out).isEmpty());
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/a.mp3")));
}

void TestCli::killedMidConversionLeavesNoConverterAndNoFinalFile()
{
    if (QuenaraTest::ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString clip = m_home->filePath(QStringLiteral("media/clip.mp4"));
    QVERIFY(QuenaraTest::generateClip(clip, QuenaraTest::ClipKind::VideoAndAudio, 6));
    const QString out = m_home->filePath(QStringLiteral("out-killed"));
    QVERIFY(QDir().mkpath(out));

    QProcess cli;
    cli.setProcessEnvironment(QuenaraTest::isolatedEnvironment(m_home->path()));
    // WebM HD at its slowest setting: seconds of work for a six-second clip.
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("49"), QStringLiteral("-o"), out, clip});
    QVERIFY(cli.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        !QuenaraTest::processesMentioning(out).filter(QStringLiteral("ffmpeg")).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QuenaraTest::partialFilesIn(out).isEmpty(), 10000);
    cli.kill();
    QVERIFY(cli.waitForFinished(5000));

    QThread::msleep(2000);
    QCOMPARE(QuenaraTest::processesMentioning(out), QStringList());
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/clip.webm")));
    // The next start removes what the killed copy left behind.
    QCOMPARE(QuenaraTest::partialFilesIn(out).size(), 1);
    run({QStringLiteral("--list-profiles")});
    QCOMPARE(QuenaraTest::partialFilesIn(out).size(), 1); // listing converts nothing and cleans nothing
    const QString tone = m_home->filePath(QStringLiteral("media/tone.wav"));
    QVERIFY(QuenaraTest::generateClip(tone, QuenaraTest::ClipKind::AudioOnly, 1));
    QCOMPARE(run({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out, tone}).exitCode, 0);
    QCOMPARE(QuenaraTest::partialFilesIn(out), QStringList());
}

void TestCli::nameThatIsNotUtf8FailsAloneTheOthersConvert()
{
    if (QuenaraTest::ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString good = m_home->filePath(QStringLiteral("good.wav"));
    QVERIFY(QuenaraTest::generateClip(good, QuenaraTest::ClipKind::AudioOnly, 1));
    const QByteArray rawName = QFile::encodeName(m_home->path()) + "/bad\xff name.wav";
    const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    // QProcess would re-encode the name; the shell passes its bytes as they are.
    QProcess cli;
    cli.setProcessEnvironment(QuenaraTest::isolatedEnvironment(m_home->path()));
    cli.start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
            QStringLiteral("exec \"$0\" -p 37 -o \"$1\" \"$(printf '%s/bad\\377 name.wav' \"$2\")\" \"$3\""),
            QStringLiteral(QUENARA_CLI_PATH), out, m_home->path(), good});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(
        lines.at(0).endsWith(QStringLiteral("\tError: This name is not valid UTF-8 and cannot be opened")));
    QCOMPARE(lines.at(1), good + QStringLiteral("\tCompleted!"));
    ::unlink(rawName.constData());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
