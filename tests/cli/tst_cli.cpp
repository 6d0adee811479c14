#include "batchfixture.h"
#include "conversion/profilecatalogue.h"
#include "conversion/rowstate.h"
#include "scriptedhttpserver.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Quenara;
using QuenaraTest::runProgram;

namespace {

// The programs started here inherit this environment: no proxy of the machine's may carry the checks.
void clearProxyVariables()
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

// An update server that has published 1.0.1.0.
void answerWithNewerVersion(QTcpSocket *socket, const QByteArray &)
{
    socket->write(QuenaraTest::ScriptedHttpServer::response(200, "Version=1.0.1.0\r\n"));
    socket->disconnectFromHost();
}

} // namespace

class TestCli final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void listProfiles();
    void dryRunPrintsPathAndLineForEachFile();
    void dryRunKeepsOddNamesIntact();
    void mainWindowSettingsFillWhatTheOptionsLeaveOpen_data();
    void mainWindowSettingsFillWhatTheOptionsLeaveOpen();
    void badInputFailsWithOneLine_data();
    void badInputFailsWithOneLine();
    void helpDescribesEveryOption();
    void versionIsReadAsAnyOtherOption_data();
    void versionIsReadAsAnyOtherOption();
    void manualNamesEveryReasonCode();
    void convertsAndReportsEachFile();
    void checkUpdatePrintsTheResult();
    void checkUpdateEndsCleanlyEveryTime();
    void checkUpdateEndsWhileAProxyScriptNeverComes();
    void checkUpdateTrustsOnlyAnUpdateFile_data();
    void checkUpdateTrustsOnlyAnUpdateFile();
    void networkCodeLoadsOnlyForACheck_data();
    void networkCodeLoadsOnlyForACheck();
    void interruptWorksAsStop();
    void signalWhileStartingIsNotLost_data();
    void signalWhileStartingIsNotLost();
    void killedMidConversionLeavesNoConverterAndNoFinalFile();
    void unusableNotesFolderIsToldAndRunsCleanUp_data();
    void unusableNotesFolderIsToldAndRunsCleanUp();
    void nameThatIsNotUtf8FailsAloneTheOthersConvert();
    void progressGoesToATerminalOnStandardError_data();
    void progressGoesToATerminalOnStandardError();
    void progressShowsEachRunningFileWithItsOwnShare();
    void jsonSaysWhereEachOutputWent();
    void aNameThatCannotBeConvertedFailsAlone_data();
    void aNameThatCannotBeConvertedFailsAlone();
    void takesFoldersAndListsOfNames_data();
    void takesFoldersAndListsOfNames();
    void listOfNamesWithoutEndIsRefused_data();
    void listOfNamesWithoutEndIsRefused();
    void profileByNumberOrName_data();
    void profileByNumberOrName();
    void failedWriteIsAnError_data();
    void failedWriteIsAnError();
    void closedOutputStopsTheBatch();
    void controlCharactersInANameAreEscaped();
    void helpAndJobsBound();
    void encoderListingIsAskedOncePerConverter();

private:
    QuenaraTest::ProcessResult run(const QStringList &arguments)
    {
        return runProgram(QStringLiteral(QUENARA_CLI_PATH), arguments, m_home->path());
    }

    // A stand-in converter first on PATH: it says the source lasts `duration` seconds (5 unless the
    // source's name holds "long", then 40), reports `progress` of it, waits `pause` seconds, then writes a
    // complete output.
    // With `meeting` above 1, each copy waits after its first progress report until that many copies have
    // reported, so that the reports of files converted at once are all shown before any goes on.
    QProcessEnvironment fakeConverterEnvironment(const QString &pause = QStringLiteral("0"), int meeting = 1);
    // Runs quenara-cli with its standard error (and, with `outputToo`, its standard output) on a new
    // terminal with TERM set to `terminal`; returns what the terminal received.
    QByteArray runOnTerminal(const QStringList &arguments, const QProcessEnvironment &environment,
        const QString &terminal, bool outputToo, QByteArray *standardOutput = nullptr,
        int *exitCode = nullptr);

    // The isolated environment with the stand-in converters of `bin` first on PATH.
    QProcessEnvironment environmentWithConvertersIn(const QString &bin) const
    {
        QProcessEnvironment environment = QuenaraTest::isolatedEnvironment(m_home->path());
        environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
        return environment;
    }

    // The isolated environment with a stand-in for FFmpeg first on PATH that never ends on its own: it
    // says the source lasts 30 s and keeps adding to its output.
    QProcessEnvironment environmentWithEndlessConverter() const
    {
        const QString bin = m_home->filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QuenaraTest::writeFakeConverter(bin, QStringLiteral("ffmpeg"),
            QStringLiteral("printf '  Duration: 00:00:30.00, x\\n'\n"
                           "while :; do head -c 1000 /dev/zero >> \"$out\"; sleep 0.1; done"));
        return environmentWithConvertersIn(bin);
    }

    std::unique_ptr<QTemporaryDir> m_home;
};

QProcessEnvironment TestCli::fakeConverterEnvironment(const QString &pause, int meeting)
{
    const QString bin = m_home->filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString meetings = m_home->filePath(QStringLiteral("meetings"));
    QDir().mkpath(meetings);
    QuenaraTest::writeFakeConverter(bin, QStringLiteral("ffmpeg"),
        QStringLiteral("src=; prev=; for a; do [ \"$prev\" = -i ] && src=$a; prev=$a; done\n"
                       "case \"$src\" in *long*) d=40; t=4;; *) d=10; t=5;; esac\n"
                       "printf \"Input #0, wav, from 'in':\\n\"\n"
                       "printf '  Duration: 00:00:%02d.00, start: 0.000000, bitrate: 1 kb/s\\n' $d\n"
                       "printf 'size=       1kB time=00:00:%02d.00 bitrate= 1.0kbits/s speed=1x\\n' $t\n"
                       "touch \"$MEETINGS/$$\"\n"
                       "while [ $(ls \"$MEETINGS\" | wc -l) -lt $MEETING ]; do sleep 0.05; done\n"
                       "sleep %1\n"
                       "printf 'size=       1kB time=00:00:%02d.00 bitrate= 1.0kbits/s speed=1x\\n' $d\n"
                       "head -c 6000 /dev/zero > \"$out\"")
            .arg(pause));
    QProcessEnvironment environment = environmentWithConvertersIn(bin);
    environment.insert(QStringLiteral("MEETINGS"), meetings);
    environment.insert(QStringLiteral("MEETING"), QString::number(meeting));
    return environment;
}

QByteArray TestCli::runOnTerminal(const QStringList &arguments, const QProcessEnvironment &environment,
    const QString &terminal, bool outputToo, QByteArray *standardOutput, int *exitCode)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return {};
    const QString slaveName = QString::fromLocal8Bit(::ptsname(master));
    // Held open so the terminal stays up between the program's writes; raw, so lines arrive as written.
    const int slave = ::open(QFile::encodeName(slaveName).constData(), O_RDWR | O_NOCTTY);
    termios mode {};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::fcntl(master, F_SETFL, O_NONBLOCK);

    QProcess cli;
    QProcessEnvironment withTerminal = environment;
    withTerminal.insert(QStringLiteral("TERM"), terminal);
    cli.setProcessEnvironment(withTerminal);
    cli.setStandardErrorFile(slaveName);
    if (outputToo)
        cli.setStandardOutputFile(slaveName);
    cli.start(QStringLiteral(QUENARA_CLI_PATH), arguments);
    QByteArray received;
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
    };
    QElapsedTimer limit;
    limit.start();
    while (!cli.waitForFinished(50) && limit.elapsed() < 60000)
        drain();
    drain();
    if (standardOutput && !outputToo)
        *standardOutput = cli.readAllStandardOutput();
    if (exitCode)
        *exitCode = cli.exitCode();
    ::close(slave);
    ::close(master);
    return received;
}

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

void TestCli::mainWindowSettingsFillWhatTheOptionsLeaveOpen_data()
{
    QTest::addColumn<QByteArray>("stored"); // the settings file's values; %OUT% is the output folder
    QTest::addColumn<QString>("output"); // the output path printed, below the home folder
    QTest::addColumn<QString>("said"); // on standard error, empty for nothing

    QTest::newRow("profile and folder chosen last")
        << QByteArray("ComboBox1=37\nedOutputDir=\"%OUT%/\"\n") << QStringLiteral("out/a.mp3") << QString();
    QTest::newRow("profile stored as a text")
        << QByteArray("ComboBox1=\"37\"\nedOutputDir=\"%OUT%/\"\n") << QStringLiteral("out/a.mp4")
        << QStringLiteral("'ComboBox1'; using profile 14");
    // The main window does not restore the profile either when the folder before it cannot be read.
    QTest::newRow("folder stored as a number")
        << QByteArray("ComboBox1=37\nedOutputDir=5\n") << QStringLiteral("Documents/Quenara/a.mp4")
        << QStringLiteral("'edOutputDir'; using the default output folder");
}

// What the options leave open comes from the main window's settings; a value that cannot be read is told,
// and the default used.
void TestCli::mainWindowSettingsFillWhatTheOptionsLeaveOpen()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, output);
    QFETCH(QString, said);
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QuenaraTest::writeFile(m_home->filePath(QStringLiteral(".config/Halvex/Quenara.conf")),
        "; Quenara settings\n[Software\\Halvex\\Quenara]\n" + stored.replace("%OUT%", out.toUtf8())));
    const QString source = m_home->filePath(QStringLiteral("a.wav"));
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));

    const auto result = run({QStringLiteral("--dry-run"), source});
    QCOMPARE(result.exitCode, 0);
    const QString errors = QString::fromUtf8(result.standardError);
    if (said.isEmpty())
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    else
        QVERIFY2(errors.contains(said), qPrintable(errors));
    QCOMPARE(QString::fromUtf8(result.standardOutput).section(u'\n', 0, 0), m_home->filePath(output));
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
    QTest::newRow("profile not a number") << QStringList {QStringLiteral("--profile"), QStringLiteral("zq1"),
        QStringLiteral("--dry-run"), QStringLiteral("/etc/hostname")}
                                          << "zq1";
    QTest::newRow("profile too large") << QStringList {QStringLiteral("--profile"), QStringLiteral("57"),
        QStringLiteral("--dry-run"), QStringLiteral("/etc/hostname")}
                                       << "57";
    QTest::newRow("profile negative") << QStringList {QStringLiteral("-p"), QStringLiteral("-1"),
        QStringLiteral("--dry-run"), QStringLiteral("/etc/hostname")}
                                      << "-1";
    QTest::newRow("missing output folder") << QStringList {QStringLiteral("--output"),
        QStringLiteral("/no/such/folder"), QStringLiteral("--dry-run"), QStringLiteral("/etc/hostname")}
                                           << "/no/such/folder";
    QTest::newRow("list of files missing") << QStringList {QStringLiteral("--files-from"),
        QStringLiteral("/no/such/list"), QStringLiteral("--dry-run")}
                                           << "/no/such/list";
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

// --version is answered before Qt's application object exists; the options around it count as for any
// other call.
void TestCli::versionIsReadAsAnyOtherOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");

    const QString version = QStringLiteral("quenara-cli " QUENARA_VERSION_TEXT "\n");
    QTest::newRow("--version") << QStringList {QStringLiteral("--version")} << 0 << version;
    QTest::newRow("-v") << QStringList {QStringLiteral("-v")} << 0 << version;
    QTest::newRow("-v run together with another") << QStringList {QStringLiteral("-0v")} << 0 << version;
    QTest::newRow("among other options and files") << QStringList {QStringLiteral("-p"), QStringLiteral("37"),
        QStringLiteral("nosuch.wav"), QStringLiteral("--version")}
                                                   << 0 << version;
    QTest::newRow("as an option's value")
        << QStringList {QStringLiteral("-o"), QStringLiteral("--version")} << 2 << QString();
    QTest::newRow("a file's name after --") << QStringList {QStringLiteral("--dry-run"), QStringLiteral("--"),
        QStringLiteral("--version")} << 1 << QString();
    QTest::newRow("with an unknown option")
        << QStringList {QStringLiteral("--version"), QStringLiteral("--frobnicate")} << 2 << QString();
    QTest::newRow("with --help") << QStringList {QStringLiteral("--version"), QStringLiteral("--help")} << 0
                                 << QStringLiteral("Usage: ");
    // Qt's application object takes the QML debugger's option out of the arguments, wherever it stands:
    // here -o is left with --version as its value.
    QTest::newRow("after the QML debugger's option as a value") << QStringList {QStringLiteral("-o"),
        QStringLiteral("-qmljsdebugger=port:1"), QStringLiteral("--version")}
                                                                << 2 << QString();
}

void TestCli::versionIsReadAsAnyOtherOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    const auto result = run(arguments);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    const QString output = QString::fromUtf8(result.standardOutput);
    if (printed.isEmpty())
        QVERIFY2(!output.contains(QStringLiteral("quenara-cli ")), qPrintable(output));
    else if (printed.endsWith(u'\n'))
        QCOMPARE(output, printed);
    else
        QVERIFY2(output.startsWith(printed), qPrintable(output));
}

// Scripts read the codes of --json; one the manual page does not name cannot be relied on.
void TestCli::manualNamesEveryReasonCode()
{
    QFile manual(QStringLiteral(QUENARA_CLI_MANUAL));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(manual.readAll());
    // Every reason in turn, up to the first value that is none.
    int reasons = 0;
    for (QString code; !(code = Quenara::failureCode(Quenara::FailureReason(reasons))).isEmpty(); ++reasons) {
        const QString written
            = QStringLiteral("\\fB") + code.replace(u'-', QStringLiteral("\\-")) + QStringLiteral("\\fR");
        QVERIFY2(page.contains(written), qPrintable(written));
    }
    QVERIFY(reasons > 10);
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
            + QStringLiteral("\tError: This file is damaged, or is not a video or sound file\n"));
    QVERIFY(QFileInfo(out + QStringLiteral("/tone.mp3")).size() > 5000);

    result = run({QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), out, tone});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.standardOutput), tone + QStringLiteral("\tCompleted!\n"));

    // Without --output and --profile: the default folder in the documents folder and profile 14.
    result = run({QStringLiteral("--dry-run"), tone});
    QVERIFY(result.standardOutput.startsWith(
        m_home->filePath(QStringLiteral("Documents/Quenara/tone.mp4")).toUtf8()));
}

// Run after run, the check ends its network work before the program exits: in the sanitizer build a
// worker still releasing its TLS state at exit shows as a leak report on standard error.
void TestCli::checkUpdateEndsCleanlyEveryTime()
{
    clearProxyVariables();
    QuenaraTest::ScriptedHttpServer server(answerWithNewerVersion);
    for (int run = 0; run < 25; ++run) {
        QProcess cli;
        cli.setProcessEnvironment(QuenaraTest::isolatedEnvironment(m_home->path()));
        cli.start(QStringLiteral(QUENARA_CLI_PATH), {QStringLiteral("--check-update"), server.url()});
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 60000);
        const QByteArray errors = cli.readAllStandardError();
        QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0,
            qPrintable(QStringLiteral("run %1: exit code %2\n%3")
                           .arg(run)
                           .arg(cli.exitCode())
                           .arg(QString::fromLocal8Bit(errors))));
        QCOMPARE(cli.readAllStandardOutput(), QByteArray("1.0.1.0\n"));
        QVERIFY2(errors.isEmpty(), errors.constData());
    }
}

// The desktop's proxy settings name a proxy script whose server never answers. The check gives the query
// up and answers; the program then ends, though Qt Network would wait for that query at exit for as long
// as it takes.
void TestCli::checkUpdateEndsWhileAProxyScriptNeverComes()
{
    // The desktop's proxy is asked only for an address that is not this machine's loopback: this
    // machine's own address, on a port where nothing listens (nothing leaves the machine).
    QHostAddress ownAddress;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            ownAddress = address;
            break;
        }
    }
    if (ownAddress.isNull())
        QSKIP("this machine has no address of its own besides the loopback");
    QTcpServer closed;
    QVERIFY(closed.listen(ownAddress));
    const quint16 port = closed.serverPort();
    closed.close();

    clearProxyVariables();
    QuenaraTest::ScriptedHttpServer silent([](QTcpSocket *, const QByteArray &) {});
    QProcessEnvironment environment = QuenaraTest::isolatedEnvironment(m_home->path());
    // Read by the desktop's proxy configuration, not by curl.
    environment.insert(
        QStringLiteral("HTTP_PROXY"), QStringLiteral("pac+") + silent.url(QStringLiteral("/proxy.pac")));
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("--check-update"),
            QStringLiteral("http://%1:%2/version.ini").arg(ownAddress.toString()).arg(port)});
    QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 300000);
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.readAllStandardOutput(), QByteArray("error1\n"));
}

void TestCli::checkUpdatePrintsTheResult()
{
    clearProxyVariables();
    QuenaraTest::ScriptedHttpServer server(answerWithNewerVersion);
    // The server runs in this process: the CLI is waited for without blocking its event loop.
    QProcess cli;
    cli.setProcessEnvironment(QuenaraTest::isolatedEnvironment(m_home->path()));
    cli.start(QStringLiteral(QUENARA_CLI_PATH), {QStringLiteral("--check-update"), server.url()});
    QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 60000);
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.readAllStandardOutput(), QByteArray("1.0.1.0\n"));

    // No answer: "error1" and exit status 1, for an https address as for http.
    for (const char *address : {"http://127.0.0.1:1/version.ini", "https://127.0.0.1:1/version.ini"}) {
        const auto refused = run({QStringLiteral("--check-update"), QString::fromLatin1(address)});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.standardOutput, QByteArray("error1\n"));
    }
    // A status other than 200: "error2", exit status 1.
    QuenaraTest::ScriptedHttpServer missing([](QTcpSocket *socket, const QByteArray &) {
        socket->write(QuenaraTest::ScriptedHttpServer::response(404, {}));
        socket->disconnectFromHost();
    });
    cli.start(QStringLiteral(QUENARA_CLI_PATH), {QStringLiteral("--check-update"), missing.url()});
    QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 60000);
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(cli.readAllStandardOutput(), QByteArray("error2\n"));
    QCOMPARE(
        run({QStringLiteral("--check-update"), QStringLiteral("ftp://127.0.0.1/version.ini")}).exitCode, 2);
}

// Only an update file is an answer: any other 200 page is "error2". What the CLI prints of the server's
// text holds no control character, which a terminal would take as a command (ESC ]0; retitles it).
void TestCli::checkUpdateTrustsOnlyAnUpdateFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("captive portal's page")
        << QByteArray("<html><head><title>Sign in to the Wi-Fi</title></head><body>Room:</body></html>")
        << QByteArray("error2\n") << 1;
    QTest::newRow("2 MiB of junk") << QByteArray(2 * 1024 * 1024, '~') << QByteArray("error2\n") << 1;
    QTest::newRow("control characters in the version")
        << QByteArray("Version=1\x1b]0;\x07\x9b\x7f\r\n") << QByteArray("1?]0;??\n") << 0;
}

void TestCli::checkUpdateTrustsOnlyAnUpdateFile()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, printed);
    QFETCH(int, exitCode);
    clearProxyVariables();
    QuenaraTest::ScriptedHttpServer server([body](QTcpSocket *socket, const QByteArray &) {
        socket->write(QuenaraTest::ScriptedHttpServer::response(200, body));
        socket->disconnectFromHost();
    });
    QProcess cli;
    cli.setProcessEnvironment(QuenaraTest::isolatedEnvironment(m_home->path()));
    cli.start(QStringLiteral(QUENARA_CLI_PATH), {QStringLiteral("--check-update"), server.url()});
    QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 60000);
    QCOMPARE(cli.readAllStandardOutput(), printed);
    QCOMPARE(cli.exitCode(), exitCode);
}

// The network libraries (libcurl and what it brings, Qt Network) are mapped only by a call that checks
// for updates; every other call starts without them. The dynamic loader's own account of the files it
// opens (LD_DEBUG=files, one file per process) says what the program itself loaded.
void TestCli::networkCodeLoadsOnlyForACheck_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("network");
    QTest::newRow("--version") << QStringList {QStringLiteral("--version")} << false;
    QTest::newRow("--list-profiles") << QStringList {QStringLiteral("--list-profiles")} << false;
    QTest::newRow("--dry-run") << QStringList {QStringLiteral("--dry-run"), QStringLiteral("-p"),
        QStringLiteral("37"), QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("media/tone.wav")}
                               << false;
    QTest::newRow("conversion") << QStringList {QStringLiteral("-p"), QStringLiteral("37"),
        QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("media/tone.wav")}
                                << false;
    QTest::newRow("--check-update") << QStringList {QStringLiteral("--check-update"),
        QStringLiteral("http://127.0.0.1:1/version.ini")}
                                    << true;
}

void TestCli::networkCodeLoadsOnlyForACheck()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, network);
    if (QuenaraTest::ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    clearProxyVariables();
    QVERIFY(QuenaraTest::generateClip(
        m_home->filePath(QStringLiteral("media/tone.wav")), QuenaraTest::ClipKind::AudioOnly, 1));
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("out"))));
    const QString trace = m_home->filePath(QStringLiteral("loader"));
    QVERIFY(QDir().mkpath(trace));

    QProcess cli;
    QProcessEnvironment environment = QuenaraTest::isolatedEnvironment(m_home->path());
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    environment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), trace + QStringLiteral("/ld"));
    cli.setProcessEnvironment(environment);
    cli.setWorkingDirectory(m_home->path());
    cli.start(QStringLiteral(QUENARA_CLI_PATH), arguments);
    QVERIFY(cli.waitForStarted(60000));
    const qint64 pid = cli.processId();
    QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 60000);
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);

    QFile account(trace + QStringLiteral("/ld.") + QString::number(pid));
    QVERIFY2(account.open(QIODevice::ReadOnly), qPrintable(account.fileName()));
    const QByteArray loaded = account.readAll();
    QVERIFY(loaded.contains("libQt6Core.so"));
    for (const char *library : {"libQt6Network.so", "libcurl", "quenara-updatecheck"})
        QVERIFY2(loaded.contains(library) == network, library);
}

void TestCli::interruptWorksAsStop()
{
    const QString source = m_home->filePath(QStringLiteral("a.wav"));
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));
    const QString never = m_home->filePath(QStringLiteral("b.wav"));
    QVERIFY(QuenaraTest::writeFile(never, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    QProcess cli;
    cli.setProcessEnvironment(environmentWithEndlessConverter());
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("--jobs"), QStringLiteral("1"),
            QStringLiteral("-o"), out, source, never});
    QVERIFY(cli.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!QuenaraTest::partialFilesIn(out).isEmpty(), 30000);
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 130);
    // Every file given gets its line, the one never reached too.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
        source + QStringLiteral("\tStopped\n") + never + QStringLiteral("\tNot started\n"));
    QVERIFY(QuenaraTest::partialFilesIn(out).isEmpty());
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/a.mp3")));
}

// A kill that comes while the program still starts (reading its options and files) is not lost. The
// launcher makes that moment certain: it holds SIGTERM blocked, sends it to itself, and starts the
// program with the signal waiting, which the program lets through first thing.
void TestCli::signalWhileStartingIsNotLost_data()
{
    QTest::addColumn<bool>("converts");
    QTest::newRow("a conversion: each file gets its line") << true;
    QTest::newRow("--version: the signal ends the program") << false;
}

void TestCli::signalWhileStartingIsNotLost()
{
    QFETCH(bool, converts);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    const QString first = m_home->filePath(QStringLiteral("a.wav"));
    const QString second = m_home->filePath(QStringLiteral("b.wav"));
    QVERIFY(QuenaraTest::writeFile(first, "RIFF"));
    QVERIFY(QuenaraTest::writeFile(second, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QStringList arguments = converts
        ? QStringList {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("--jobs"),
            QStringLiteral("1"), QStringLiteral("-o"), out, first, second}
        : QStringList {QStringLiteral("--version")};

    QProcess cli;
    cli.setProcessEnvironment(environmentWithEndlessConverter());
    cli.start(python,
        QStringList {QStringLiteral("-c"),
            QStringLiteral("import os, signal, sys\n"
                           "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})\n"
                           "os.kill(os.getpid(), signal.SIGTERM)\n"
                           "os.execv(sys.argv[1], sys.argv[1:])\n"),
            QStringLiteral(QUENARA_CLI_PATH)}
            + arguments);
    QVERIFY(cli.waitForFinished(60000));
    const QString printed = QString::fromUtf8(cli.readAllStandardOutput());
    if (converts) {
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 128 + SIGTERM);
        const QStringList lines = printed.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(first + u'\t') && lines.at(1).startsWith(second + u'\t'),
            qPrintable(printed));
        QVERIFY2(!printed.contains(QStringLiteral("Completed")), qPrintable(printed));
        QVERIFY(QuenaraTest::partialFilesIn(out).isEmpty());
    } else {
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        QCOMPARE(cli.exitCode(), SIGTERM);
    }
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
        !QuenaraTest::processesMentioning(out).filter(QStringLiteral("ffmpeg")).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!QuenaraTest::partialFilesIn(out).isEmpty(), 30000);
    cli.kill();
    QVERIFY(cli.waitForFinished(60000));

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

void TestCli::unusableNotesFolderIsToldAndRunsCleanUp_data()
{
    QTest::addColumn<QString>("blocked"); // where a file stands in the way, under the data folder
    QTest::addColumn<bool>("stopped");
    QTest::newRow("file in place of the folder, run ends")
        << QStringLiteral("Halvex/Quenara/partial-output") << false;
    QTest::newRow("file in place of a folder above, run stopped") << QStringLiteral("Halvex") << true;
}

// Without a folder for its notes nothing can remove what a killed copy leaves: the user is told once, and
// each run still removes its own unfinished output when it ends or is stopped.
void TestCli::unusableNotesFolderIsToldAndRunsCleanUp()
{
    QFETCH(QString, blocked);
    QFETCH(bool, stopped);
    const QString dataFolder = m_home->filePath(QStringLiteral(".local/share"));
    QVERIFY(QDir().mkpath(QFileInfo(dataFolder + u'/' + blocked).absolutePath()));
    QVERIFY(QuenaraTest::writeFile(dataFolder + u'/' + blocked, "in the way"));
    const QString bin = m_home->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QuenaraTest::writeFakeConverter(bin, QStringLiteral("ffmpeg"),
        QStringLiteral("src=; prev=; for a; do [ \"$prev\" = -i ] && src=$a; prev=$a; done\n"
                       "printf \"Input #0, wav, from 'in':\\n\"\n"
                       "printf '  Duration: 00:00:10.00, start: 0.000000, bitrate: 1 kb/s\\n'\n"
                       "head -c 1000 /dev/zero > \"$out\"\n"
                       "case \"$src\" in *long*) while :; do sleep 0.1; done;; esac\n"
                       "printf 'size=       1kB time=00:00:10.00 bitrate= 1.0kbits/s speed=1x\\n'\n"
                       "head -c 6000 /dev/zero >> \"$out\""));
    const QString source = m_home->filePath(stopped ? QStringLiteral("long.wav") : QStringLiteral("a.wav"));
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    QProcess cli;
    QProcessEnvironment environment = environmentWithConvertersIn(bin);
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out, source});
    QVERIFY(cli.waitForStarted());
    if (stopped) {
        QTRY_VERIFY_WITH_TIMEOUT(!QuenaraTest::partialFilesIn(out).isEmpty(), 120000);
        ::kill(pid_t(cli.processId()), SIGINT);
    }
    QVERIFY(cli.waitForFinished(30000));
    const QByteArray said = cli.readAllStandardOutput();
    QVERIFY2(cli.exitCode() == (stopped ? 130 : 0), said.constData());
    const QStringList errorLines
        = QString::fromUtf8(cli.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList told = errorLines.filter(QStringLiteral("partial-output"));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(QStringLiteral("quenara-cli: The folder ") + dataFolder
                 + QStringLiteral("/Halvex/Quenara/partial-output")),
        qPrintable(told.first()));
    QVERIFY2(told.first().contains(QStringLiteral("a file is in the way")), qPrintable(told.first()));
    QCOMPARE(QuenaraTest::partialFilesIn(out), QStringList());
    QCOMPARE(QFileInfo::exists(out + QStringLiteral("/a.mp3")), !stopped);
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

// Progress goes to standard error, and only when it is a terminal: drawn over itself on a real one, in
// plain lines on a dumb one, and taken away before a result line. Standard output holds the results alone.
void TestCli::progressGoesToATerminalOnStandardError_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<bool>("outputToo");

    QTest::newRow("terminal, results piped") << "xterm" << false;
    QTest::newRow("dumb terminal, results piped") << "dumb" << false;
    QTest::newRow("terminal for both") << "xterm" << true;
    QTest::newRow("dumb terminal for both") << "dumb" << true;
}

void TestCli::progressGoesToATerminalOnStandardError()
{
    QFETCH(QString, terminal);
    QFETCH(bool, outputToo);
    const QString a = m_home->filePath(QStringLiteral("a.wav"));
    const QString b = m_home->filePath(QStringLiteral("b.wav"));
    QVERIFY(QuenaraTest::writeFile(a, "RIFF"));
    QVERIFY(QuenaraTest::writeFile(b, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    QByteArray standardOutput;
    int exitCode = -1;
    const QByteArray shown = runOnTerminal({QStringLiteral("-j"), QStringLiteral("1"), QStringLiteral("-p"),
                                               QStringLiteral("37"), QStringLiteral("-o"), out, a, b},
        fakeConverterEnvironment(QStringLiteral("2")), terminal, outputToo, &standardOutput, &exitCode);
    QCOMPARE(exitCode, 0);
    const QByteArray results
        = (a + QStringLiteral("\tCompleted!\n") + b + QStringLiteral("\tCompleted!\n")).toUtf8();
    QVERIFY2(shown.contains("a.wav 50%"), shown.constData());
    if (terminal == u"dumb") {
        QVERIFY2(!shown.contains('\r') && !shown.contains('\033'), shown.constData());
    } else {
        QVERIFY(shown.contains("\r\033[K"));
        // Nothing is left drawn at the end.
        QVERIFY2(shown.endsWith("\r\033[K") || shown.endsWith('\n'), shown.constData());
    }
    // The run closes with its totals, counted as the window counts them.
    QVERIFY2(shown.endsWith("quenara-cli: 2 completed\n"), shown.constData());
    if (!outputToo) {
        QCOMPARE(standardOutput, results);
        return;
    }
    // On a shared terminal each result line starts on a clean line: no progress text left before it.
    for (const QByteArray &line : shown.split('\n')) {
        if (!line.contains("\tCompleted!"))
            continue;
        // What the terminal shows of the line: what follows the last "erase line".
        const QByteArray text = line.mid(line.contains("\033[K") ? line.lastIndexOf("\033[K") + 3 : 0);
        QVERIFY2(text.startsWith(QFile::encodeName(m_home->path())), line.constData());
    }
    QCOMPARE(shown.count("\tCompleted!\n"), 2);
}

// With two files at once, each running file is named with its own share.
void TestCli::progressShowsEachRunningFileWithItsOwnShare()
{
    const QString shortOne = m_home->filePath(QStringLiteral("short.wav"));
    const QString longOne = m_home->filePath(QStringLiteral("long.wav"));
    QVERIFY(QuenaraTest::writeFile(shortOne, "RIFF"));
    QVERIFY(QuenaraTest::writeFile(longOne, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    const QByteArray shown
        = runOnTerminal({QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("-p"),
                            QStringLiteral("37"), QStringLiteral("-o"), out, longOne, shortOne},
            fakeConverterEnvironment(QStringLiteral("2"), 2), QStringLiteral("dumb"), false);
    // long.wav reports 4 s of 40, short.wav 5 s of 10.
    QVERIFY2(shown.contains("[0/2] long.wav 10%, short.wav 50%"), shown.constData());
    QVERIFY(!shown.contains("long.wav 50%"));
    QVERIFY(!shown.contains("short.wav 10%"));
}

// --json: one object per file and line, with where the output went; "song.wav song.flac" make
// "song.mp3" and "song (2).mp3", and the lines say which is which.
void TestCli::jsonSaysWhereEachOutputWent()
{
    if (QuenaraTest::ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString wav = m_home->filePath(QStringLiteral("media/song.wav"));
    const QString flac = m_home->filePath(QStringLiteral("media/song.flac"));
    const QString junk = m_home->filePath(QStringLiteral("media/junk.avi"));
    const QString missing = m_home->filePath(QStringLiteral("media/nosuch.wav"));
    QVERIFY(QuenaraTest::generateClip(wav, QuenaraTest::ClipKind::AudioOnly, 1));
    QVERIFY(QuenaraTest::generateClip(flac, QuenaraTest::ClipKind::AudioOnly, 2));
    QVERIFY(QuenaraTest::writeFile(junk, QByteArray(20000, '\x5a')));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    const auto result = run({QStringLiteral("--json"), QStringLiteral("-p"), QStringLiteral("37"),
        QStringLiteral("-o"), out, wav, missing, flac, junk});
    QCOMPARE(result.exitCode, 1);
    const QList<QByteArray> lines = result.standardOutput.split('\n');
    QCOMPARE(lines.size(), 5); // four objects and the last line's end
    QHash<QString, QJsonObject> bySource;
    for (const QByteArray &line : lines.first(4)) {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), line.constData());
        const QJsonObject object = document.object();
        QCOMPARE(object.keys().size(), 9);
        bySource.insert(object.value(u"source").toString(), object);
    }
    // The name turned away comes first; the others in the order given.
    QCOMPARE(QJsonDocument::fromJson(lines.at(0)).object().value(u"source").toString(), missing);

    const QJsonObject first = bySource.value(wav);
    QCOMPARE(first.value(u"output").toString(), out + QStringLiteral("/song.mp3"));
    QCOMPARE(first.value(u"status").toString(), QStringLiteral("completed"));
    QVERIFY(first.value(u"reason").isNull());
    QCOMPARE(first.value(u"text").toString(), QStringLiteral("Completed!"));
    QCOMPARE(first.value(u"source_duration").toDouble(), 1.0);
    QVERIFY(qAbs(first.value(u"output_duration").toDouble() - 1.0) < 0.1);
    QVERIFY(first.value(u"seconds").toDouble() >= 0);
    // The profile's line fitted this source as it stands.
    QVERIFY(first.value(u"adapted").isNull());

    const QJsonObject second = bySource.value(flac);
    QCOMPARE(second.value(u"output").toString(), out + QStringLiteral("/song (2).mp3"));
    QCOMPARE(second.value(u"source_duration").toDouble(), 2.0);
    QVERIFY(QFileInfo(out + QStringLiteral("/song (2).mp3")).size() > 5000);

    const QJsonObject failed = bySource.value(junk);
    QCOMPARE(failed.value(u"status").toString(), QStringLiteral("failed"));
    QCOMPARE(failed.value(u"reason").toString(), QStringLiteral("converter-failure"));
    QVERIFY(failed.value(u"output").isNull());
    QCOMPARE(failed.value(u"text").toString(),
        QStringLiteral("Error: This file is damaged, or is not a video or sound file"));

    const QJsonObject turnedAway = bySource.value(missing);
    QCOMPARE(turnedAway.value(u"status").toString(), QStringLiteral("failed"));
    QCOMPARE(turnedAway.value(u"reason").toString(), QStringLiteral("no-such-file"));
    QVERIFY(turnedAway.value(u"seconds").isNull());
}

// A name that cannot be converted gets its own error line; the others are converted and the exit status
// is 1. Only a bad option gives 2.
void TestCli::aNameThatCannotBeConvertedFailsAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");

    QTest::newRow("missing file") << "nosuch.wav"
                                  << "nosuch.wav\tError: No such file or directory";
    QTest::newRow("unmatched glob") << "*.nomatch"
                                    << "*.nomatch\tError: No such file or directory";
    QTest::newRow("missing folder on the way") << "gone/a.wav"
                                               << "gone/a.wav\tError: No such file or directory";
    if (::geteuid() != 0)
        QTest::newRow("unreadable file") << "locked.wav"
                                         << "locked.wav\tError: Permission denied";
}

void TestCli::aNameThatCannotBeConvertedFailsAlone()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    const QString a = m_home->filePath(QStringLiteral("a.wav"));
    const QString b = m_home->filePath(QStringLiteral("b.wav"));
    QVERIFY(QuenaraTest::writeFile(a, "RIFF"));
    QVERIFY(QuenaraTest::writeFile(b, "RIFF"));
    QVERIFY(QuenaraTest::writeFile(m_home->filePath(QStringLiteral("locked.wav")), "RIFF"));
    QVERIFY(QFile::setPermissions(m_home->filePath(QStringLiteral("locked.wav")), {}));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    QProcess cli;
    cli.setProcessEnvironment(fakeConverterEnvironment());
    cli.setWorkingDirectory(m_home->path());
    // One at a time, so that the result lines come in the order given.
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-j"), QStringLiteral("1"),
            QStringLiteral("-o"), out, a, name, b});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
        line + u'\n' + a + QStringLiteral("\tCompleted!\n") + b + QStringLiteral("\tCompleted!\n"));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/a.mp3")));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/b.mp3")));
}

// A folder gives its media files at any depth, as the window takes it; --files-from reads names a line
// each, or NUL-separated with -0, from a file or standard input.
void TestCli::takesFoldersAndListsOfNames_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder") << "folder";
    QTest::newRow("list file") << "list";
    QTest::newRow("standard input, NUL-separated") << "stdin-null";
    QTest::newRow("list file, NUL-separated") << "list-null";
}

void TestCli::takesFoldersAndListsOfNames()
{
    QFETCH(QString, how);
    const QString media = m_home->filePath(QStringLiteral("media"));
    const QStringList wanted {media + QStringLiteral("/a.wav"), media + QStringLiteral("/deep/er/b.MTS"),
        media + QString::fromUtf8("/deep/line\nbreak.m4v"), media + QStringLiteral("/z.ts")};
    for (const QString &file : wanted)
        QVERIFY(QuenaraTest::writeFile(file, "RIFF"));
    QVERIFY(QuenaraTest::writeFile(media + QStringLiteral("/notes.txt"), "x"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    QStringList arguments {
        QStringLiteral("--dry-run"), QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), out};
    QByteArray input;
    const QString list = m_home->filePath(QStringLiteral("list"));
    if (how == u"folder") {
        arguments << media;
    } else {
        const char separator = how.endsWith(QStringLiteral("null")) ? '\0' : '\n';
        QList<QByteArray> names;
        for (const QString &file : wanted) {
            // A line break inside a name only survives a NUL-separated list.
            if (separator == '\n' && file.contains(u'\n'))
                continue;
            names << QFile::encodeName(file);
        }
        input = names.join(separator) + separator;
        if (how.startsWith(QStringLiteral("stdin"))) {
            arguments << QStringLiteral("--files-from") << QStringLiteral("-");
        } else {
            QVERIFY(QuenaraTest::writeFile(list, input));
            arguments << QStringLiteral("--files-from") << list;
            input.clear();
        }
        if (separator == '\0')
            arguments << QStringLiteral("-0");
    }
    QProcess cli;
    cli.setProcessEnvironment(QuenaraTest::isolatedEnvironment(m_home->path()));
    cli.start(QStringLiteral(QUENARA_CLI_PATH), arguments);
    QVERIFY(cli.waitForStarted());
    cli.write(input);
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QString printed = QString::fromUtf8(cli.readAllStandardOutput());
    QStringList outputs;
    for (const QString &file : wanted) {
        if (how == u"list" && file.contains(u'\n'))
            continue;
        outputs << out + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".wav");
    }
    for (const QString &output : std::as_const(outputs))
        QVERIFY2(printed.contains(output + u'\n'), qPrintable(printed));
    QVERIFY(!printed.contains(QStringLiteral("notes")));
}

// AddressSanitizer reserves terabytes of address space at start, so a build with it cannot run under an
// address-space limit; there its own limit on resident memory bounds the program instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool builtWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool builtWithAddressSanitizer = true;
#else
constexpr bool builtWithAddressSanitizer = false;
#endif
#else
constexpr bool builtWithAddressSanitizer = false;
#endif

// A list without end (a device) is read only up to a name no path can have, and the line is named. The
// program runs with its memory bounded, so that a reading without bound ends there.
void TestCli::listOfNamesWithoutEndIsRefused_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("nulSeparated");
    QTest::addColumn<QString>("said");
    QTest::newRow("/dev/zero, a line each") << "/dev/zero" << false << "line 1 is longer than 4095 bytes";
    QTest::newRow("/dev/zero, NUL-separated") << "/dev/zero" << true << "more than 1000000 names";
    QTest::newRow("a long third line") << "long" << false << "line 3 is longer than 4095 bytes";
}

void TestCli::listOfNamesWithoutEndIsRefused()
{
    QFETCH(QString, list);
    QFETCH(bool, nulSeparated);
    QFETCH(QString, said);
    if (list == u"long") {
        list = m_home->filePath(QStringLiteral("list"));
        QVERIFY(QuenaraTest::writeFile(list, "a.wav\n\n" + QByteArray(4096, 'n') + "\nb.wav\n"));
    }
    QStringList arguments {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("--files-from"), list};
    if (nulSeparated)
        arguments << QStringLiteral("-0");
    QProcess cli;
    QProcessEnvironment environment = QuenaraTest::isolatedEnvironment(m_home->path());
    QString memoryBound = QStringLiteral("ulimit -v 2000000; ");
    if (builtWithAddressSanitizer) {
        const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            options + (options.isEmpty() ? QString() : QStringLiteral(":"))
                + QStringLiteral("hard_rss_limit_mb=2000"));
        memoryBound.clear();
    }
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral("/bin/sh"),
        QStringList {QStringLiteral("-c"), memoryBound + QStringLiteral("exec \"$0\" \"$@\""),
            QStringLiteral(QUENARA_CLI_PATH)}
            + arguments);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    const QString error = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(error.contains(said), qPrintable(error));
    QCOMPARE(cli.exitCode(), 2);
}

void TestCli::profileByNumberOrName_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("expected"); // -1: refused

    QTest::newRow("index") << "37" << 37;
    QTest::newRow("whole name") << "Wave Audio (WAV)" << 56;
    QTest::newRow("whole name, other case") << "wave audio (wav)" << 56;
    QTest::newRow("unique part") << "mp3 audio standard" << 37;
    QTest::newRow("unique part, one word") << "iphone (mpeg4" << 14;
    QTest::newRow("part of several") << "mp3" << -1;
    QTest::newRow("no such name") << "betamax" << -1;
    QTest::newRow("index out of range") << "57" << -1;
}

void TestCli::profileByNumberOrName()
{
    QFETCH(QString, profile);
    QFETCH(int, expected);
    const QString source = m_home->filePath(QStringLiteral("a.wav"));
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    const auto result = run({QStringLiteral("--dry-run"), QStringLiteral("-o"), out,
        QStringLiteral("--profile=") + profile, source});
    if (expected < 0) {
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.standardOutput.isEmpty());
        QVERIFY(result.standardError.contains(profile.toUtf8()));
        if (profile == u"mp3") {
            // The candidates are listed, each with its index.
            for (int index = 33; index <= 39; ++index)
                QVERIFY(result.standardError.contains(QByteArray::number(index) + '\t'));
        }
        return;
    }
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = QString::fromUtf8(result.standardOutput).split(u'\n');
    const QString output = outputFilePath(out + u'/', source, expected);
    QCOMPARE(lines.at(0), output);
    QCOMPARE(lines.at(1), converterArguments(expected, source, output));
}

// A failed write to standard output is exit 1 with a message; a closed pipe ends quietly like SIGPIPE.
void TestCli::failedWriteIsAnError_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("full device") << "\"$0\" --list-profiles >/dev/full" << 1 << "No space left on device";
    QTest::newRow("help to a full device") << "\"$0\" --help >/dev/full" << 1 << "No space left on device";
    QTest::newRow("version to a full device")
        << "\"$0\" --version >/dev/full" << 1 << "No space left on device";
    QTest::newRow("closed pipe") << "\"$0\" --list-profiles | true; exit ${PIPESTATUS[0]}" << 141 << "";
}

void TestCli::failedWriteIsAnError()
{
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QProcess shell;
    shell.setProcessEnvironment(QuenaraTest::isolatedEnvironment(m_home->path()));
    shell.start(
        QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command, QStringLiteral(QUENARA_CLI_PATH)});
    QVERIFY(shell.waitForFinished(30000));
    const QString error = QString::fromUtf8(shell.readAllStandardError());
    if (exitCode == 141) {
        // `true` may not have ended before the list was written into the pipe; then all went well.
        QVERIFY2(shell.exitCode() == 141 || shell.exitCode() == 0, qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        return;
    }
    QCOMPARE(shell.exitCode(), exitCode);
    QVERIFY2(error.startsWith(QStringLiteral("quenara-cli: cannot write to standard output: ") + message),
        qPrintable(error));
    QCOMPARE(error.count(u'\n'), 1);
}

// `quenara-cli … | head -1`: once the reader has gone, the batch stops as a signal would stop it, and the
// files after it are not converted for nobody.
void TestCli::closedOutputStopsTheBatch()
{
    QStringList sources;
    for (const char *name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        sources << m_home->filePath(QString::fromLatin1(name));
        QVERIFY(QuenaraTest::writeFile(sources.last(), "RIFF"));
    }
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QProcess shell;
    shell.setProcessEnvironment(fakeConverterEnvironment(QStringLiteral("1")));
    shell.start(QStringLiteral("/bin/bash"),
        QStringList {QStringLiteral("-c"),
            // One at a time: the first line is the first file's.
            QStringLiteral("\"$0\" -p 37 -j 1 -o \"$1\" \"${@:2}\" | head -1; echo \"${PIPESTATUS[0]}\" >&2"),
            QStringLiteral(QUENARA_CLI_PATH), out}
            + sources);
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.readAllStandardOutput(), (sources.at(0) + QStringLiteral("\tCompleted!\n")).toUtf8());
    QCOMPARE(shell.readAllStandardError(), QByteArray("141\n"));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/a.mp3")));
    // Stopped in the second file at the latest: the last ones never start.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/c.mp3")));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/d.mp3")));
    QVERIFY(QuenaraTest::partialFilesIn(out).isEmpty());
}

// A line break, a tab or another control character in a name is escaped as in JSON: it cannot split the
// result line or shift its fields.
void TestCli::controlCharactersInANameAreEscaped()
{
    const QString folder = m_home->filePath(QStringLiteral("odd"));
    const QString source = folder + QString::fromUtf8("/line\nbreak\ttab\\back\x1b.wav");
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QProcess cli;
    cli.setProcessEnvironment(fakeConverterEnvironment());
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out, source});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
        folder + QStringLiteral("/line\\nbreak\\ttab\\\\back\\u001b.wav\tCompleted!\n"));
}

void TestCli::helpAndJobsBound()
{
    const int bound = qMin(64, 4 * qMax(1, QThread::idealThreadCount()));
    for (const char *option : {"--help", "--help-all"}) {
        const auto result = run({QString::fromLatin1(option)});
        QCOMPARE(result.exitCode, 0);
        const QString help = QString::fromUtf8(result.standardOutput);
        for (const char *named : {"--json", "--files-from", "--null", "--version", "--jobs"})
            QVERIFY2(help.contains(QString::fromUtf8(named)), named);
        QVERIFY2(help.contains(QStringLiteral("1 to %1").arg(bound)), qPrintable(help));
    }
    const QString source = m_home->filePath(QStringLiteral("a.wav"));
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // More at once than the processor has cores is allowed, up to the bound.
    QCOMPARE(run({QStringLiteral("--dry-run"), QStringLiteral("-o"), out, QStringLiteral("-j"),
                     QString::number(bound), source})
                 .exitCode,
        0);
    const auto tooMany = run({QStringLiteral("--dry-run"), QStringLiteral("-o"), out, QStringLiteral("-j"),
        QString::number(bound + 1), source});
    QCOMPARE(tooMany.exitCode, 2);
    QVERIFY(tooMany.standardError.contains(QByteArray::number(bound)));
    QCOMPARE(run({QStringLiteral("-0"), source}).exitCode, 2);

    const auto window
        = runProgram(QStringLiteral(QUENARA_APP_PATH), {QStringLiteral("--help")}, m_home->path());
    QCOMPARE(window.exitCode, 0);
    QVERIFY(window.standardOutput.contains("--version"));
}

// The first run with an FFmpeg asks it for its encoders and keeps the answer in the cache folder; the
// next runs with the same executable start at once; a changed executable is asked again.
void TestCli::encoderListingIsAskedOncePerConverter()
{
    const QString bin = m_home->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString asked = m_home->filePath(QStringLiteral("asked"));
    const QString program = QuenaraTest::writeFakeConverter(bin, QStringLiteral("ffmpeg"), QString());
    // Listing encoders it answers like FFmpeg, and notes each time it was asked.
    QByteArray script = QuenaraTest::readFileBytes(program);
    script.replace("[ \"$1\" = -hide_banner ] && exit 0",
        "if [ \"$1\" = -hide_banner ]; then echo x >> '" + QFile::encodeName(asked)
            + "'; printf ' ------\\n A....D aac                  AAC\\n A....D libmp3lame           MP3\\n V....D libx264              H.264\\n'; exit 0; fi");
    QVERIFY(QuenaraTest::writeFile(program, script));
    QProcessEnvironment environment = environmentWithConvertersIn(bin);
    const QString source = m_home->filePath(QStringLiteral("a.wav"));
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));
    const QString out = m_home->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QStringList arguments {QStringLiteral("--dry-run"), QStringLiteral("-p"), QStringLiteral("14"),
        QStringLiteral("-o"), out, source};
    const auto timesAsked = [&] { return QuenaraTest::readFileBytes(asked).count('\n'); };

    for (int run = 0; run < 3; ++run) {
        const auto result
            = runProgram(QStringLiteral(QUENARA_CLI_PATH), arguments, m_home->path(), 60000, environment);
        QCOMPARE(result.exitCode, 0);
        // The kept listing adapts the line as a fresh one does: libvo_aacenc becomes aac.
        QVERIFY(result.standardOutput.contains("\t-acodec\taac\t"));
    }
    QCOMPARE(timesAsked(), 1);
    QCOMPARE(QDir(m_home->filePath(QStringLiteral(".cache/quenara"))).entryList(QDir::Files).size(), 1);

    // Replaced by another build: asked again.
    QVERIFY(QuenaraTest::writeFile(program, script + "\n# another build\n"));
    QVERIFY(
        runProgram(QStringLiteral(QUENARA_CLI_PATH), arguments, m_home->path(), 60000, environment).exitCode
        == 0);
    QCOMPARE(timesAsked(), 2);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
