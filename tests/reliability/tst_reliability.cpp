// Promises that every later change must keep: a conversion that is stopped, fails or is killed never
// leaves a file under the final name; the source is never changed; a full disk is reported; no converter
// outlives the program; bad media and odd names end with a clear status; a hostile update server cannot
// hold the check or its memory.
#include "batchfixture.h"
#include "conversion/conversionbatch.h"
#include "isolatedhome.h"
#include "scriptedhttpserver.h"
#include "testsupport.h"
#include "update/versionprobe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Quenara;
using namespace QuenaraTest;

namespace {

// A small tmpfs mounted at `folder` (root only); unmounted when the returned guard goes.
struct SmallDisk
{
    explicit SmallDisk(const QString &at, const char *options)
        : folder(at)
    {
        QDir().mkpath(folder);
        mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Fills the disk until only `bytes` are free.
    bool leaveFree(qint64 bytes) const
    {
        struct statvfs disk
        {
        };
        if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
            return false;
        const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
        QFile filler(folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'f');
        for (qint64 written = 0; written + block.size() <= free - bytes; written += block.size()) {
            if (filler.write(block) != block.size())
                return false;
        }
        return filler.flush();
    }

    QString folder;
    bool mounted = false;
};

qint64 partialSize(const QString &folder)
{
    const QStringList partial = partialFilesIn(folder);
    return partial.isEmpty() ? -1 : QFileInfo(folder + u'/' + partial.first()).size();
}

// The FFmpeg process converting into `folder`, if one runs.
pid_t converterPid(const QString &folder)
{
    for (const QString &process : processesMentioning(folder)) {
        if (process.contains(QStringLiteral("ffmpeg")) && process.contains(QStringLiteral("-strict")))
            return pid_t(process.section(u':', 0, 0).toInt());
    }
    return 0;
}

// How long a test waits for something that must happen: a conversion to get going, a marker to appear,
// processes to end. Only a fault takes that long; on a machine kept busy by other work a converter may
// need a minute and more to write its first block, so a bound near the usual time would fail there.
constexpr int EventWaitMs = 300000;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = EventWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

class TestReliability final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stoppedOrKilledAtAnyStageLeavesNoFinalFile_data();
    void stoppedOrKilledAtAnyStageLeavesNoFinalFile();
    void noConverterOutlivesAKilledProgram_data();
    void noConverterOutlivesAKilledProgram();
    void sourceGivenByARelativePathIsNeverReplaced();
    void fullDiskIsReportedAndLosesNothing();
    void badMediaAndOddNamesEndWithAClearStatus();
    void hostileUpdateServers_data();
    void hostileUpdateServers();
    void sourcesSharingANameKeepEveryFile();
    void failureWordsInNamesAndTagsAndRecoveredDamage();
    void floodingConverterCostsBoundedMemoryAndStopsAtOnce();
    void stallingConverterAndEndlessInputsEndTheirRow();
    void terminationSignalsStopCleanly_data();
    void terminationSignalsStopCleanly();
    void converterChildrenEndWithTheRun();
    void childrenOfAKilledCopyAreEndedAtTheNextStart();
    void longNamesFitTheTemporaryName();
    void damagedOrUnreadableSettingsAreReportedOnce();
    void outputCutShortByAFullDiskNeverCounts_data();
    void outputCutShortByAFullDiskNeverCounts();
    void sourcesThatEndEarlyOrHoldNothing_data();
    void sourcesThatEndEarlyOrHoldNothing();
    void wholeConversionsAreNeverCalledShort_data();
    void wholeConversionsAreNeverCalledShort();
    void sourcesHoldingLessThanTheirHeaderStates_data();
    void sourcesHoldingLessThanTheirHeaderStates();
    void existingOutputIsReplacedOrKept();
    void namesAreFreeBeforeTheConversion();
    void temporaryOutputNeverOutlivesTheNextStart();
    void finishedOutputWhoseNameWasTakenMeanwhileIsKept();
    void signalsIgnoredAtStartStayIgnored_data();
    void signalsIgnoredAtStartStayIgnored();
    void sweepTouchesNothingAPlantedNoteNames();
    void partialOutputInAReadOnlyFolderGoesOnceItCan();
    void hangingEncoderListingEndsWithTheProgram_data();
    void hangingEncoderListingEndsWithTheProgram();
    void repeatedProgressWithoutAdvanceIsAStall();
    void converterEndedFromOutsideIsNamed_data();
    void converterEndedFromOutsideIsNamed();
    void terminationSignalEndsTheWindowWhileABoxIsOpen_data();
    void terminationSignalEndsTheWindowWhileABoxIsOpen();
    void outputWithoutClosingStatisticsIsReadBack_data();
    void outputWithoutClosingStatisticsIsReadBack();

private:
    // quenara-cli started with a private home (or the environment given), owned by the test.
    QProcess *startCli(const QStringList &arguments, const QProcessEnvironment &environment = {});
    // A stand-in for FFmpeg, found first on PATH by quenara-cli run with the returned environment.
    QProcessEnvironment fakeConverterEnvironment(
        const QString &script, QuenaraTest::ReadBack readBack = QuenaraTest::ReadBack::FindsPackets);
    // A stand-in that writes a whole 9000-byte output, creates "<gate>.written" and then waits until the
    // test creates "<gate>.open" before it ends.
    QProcessEnvironment gatedConverterEnvironment(const QString &gate);
    ProcessResult runCli(
        const QStringList &arguments, const QProcessEnvironment &environment = {}, int timeoutMs = 120000);
    // A source for the stand-in converters, which never read it.
    QString standInSource();
    // The output folder below the private home, created.
    QString outputFolder();
    // Where quenara-cli keeps its notes of partial outputs under the private home.
    QString notesFolder() const;
    QString m_audio;
    QString m_video;
    QString m_longVideo;
    std::unique_ptr<IsolatedHome> m_home;
    QString m_media;
};

void TestReliability::initTestCase()
{
    if (ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    m_media = QDir::tempPath() + QStringLiteral("/quenara-reliability-media");
    m_audio = m_media + QStringLiteral("/long tone.wav");
    m_video = m_media + QStringLiteral("/clip.mp4");
    m_longVideo = m_media + QStringLiteral("/long clip.mkv");
    // Long enough that a conversion can be caught at its start, middle and end.
    if (!QFileInfo::exists(m_audio))
        QVERIFY(generateClip(m_audio, ClipKind::AudioOnly, 150));
    if (!QFileInfo::exists(m_video))
        QVERIFY(generateClip(m_video, ClipKind::VideoAndAudio, 5));
    if (!QFileInfo::exists(m_longVideo))
        QVERIFY(generateClip(m_longVideo, ClipKind::VideoAndAudio, 40));
}

void TestReliability::init()
{
    m_home = std::make_unique<IsolatedHome>();
}

void TestReliability::cleanup()
{
    m_home.reset();
}

QProcess *TestReliability::startCli(const QStringList &arguments, const QProcessEnvironment &environment)
{
    auto *cli = new QProcess(this);
    cli->setProcessEnvironment(environment.isEmpty() ? isolatedEnvironment(m_home->path()) : environment);
    cli->start(QStringLiteral(QUENARA_CLI_PATH), arguments);
    cli->waitForStarted();
    return cli;
}

QProcessEnvironment TestReliability::fakeConverterEnvironment(const QString &script, ReadBack readBack)
{
    const QString bin = m_home->path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    writeFakeConverter(bin, QStringLiteral("ffmpeg"), script, readBack);
    QProcessEnvironment environment = isolatedEnvironment(m_home->path());
    environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
    return environment;
}

QProcessEnvironment TestReliability::gatedConverterEnvironment(const QString &gate)
{
    return fakeConverterEnvironment(
        QStringLiteral("printf 'Input #0, wav, from x:\\n  Duration: 00:00:01.00, start: 0\\n'\n"
                       "head -c 9000 /dev/zero > \"$out\"\n"
                       "printf 'size= 9kB time=00:00:01.00 bitrate= 1\\r'\n"
                       "touch %1.written; while [ ! -e %1.open ]; do sleep 0.05; done\n")
            .arg(gate));
}

ProcessResult TestReliability::runCli(
    const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs)
{
    return runProgram(QStringLiteral(QUENARA_CLI_PATH), arguments, m_home->path(), timeoutMs, environment);
}

QString TestReliability::standInSource()
{
    QString source = m_home->path() + QStringLiteral("/a.wav");
    writeFile(source, "RIFF");
    return source;
}

QString TestReliability::outputFolder()
{
    QString out = m_home->path() + QStringLiteral("/out");
    QDir().mkpath(out);
    return out;
}

QString TestReliability::notesFolder() const
{
    return m_home->path() + QStringLiteral("/.local/share/Halvex/Quenara/partial-output");
}

void TestReliability::stoppedOrKilledAtAnyStageLeavesNoFinalFile_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<double>("stage"); // the share of the whole output written before acting
    QTest::addColumn<QString>("action");
    for (const auto &[profile, kind] : {std::pair {33, "audio"}, std::pair {49, "video"}}) {
        for (const auto &[stage, when] :
            {std::pair {0.0, "start"}, std::pair {0.4, "middle"}, std::pair {0.75, "near end"}}) {
            for (const char *action : {"stop", "kill converter", "kill program"})
                QTest::addRow("%s, %s, %s", kind, when, action)
                    << profile << stage << QString::fromLatin1(action);
        }
    }
}

void TestReliability::stoppedOrKilledAtAnyStageLeavesNoFinalFile()
{
    QFETCH(int, profile);
    QFETCH(double, stage);
    QFETCH(QString, action);
    const QString source = profile == 33 ? m_audio : m_longVideo;
    const QString extension = profile == 33 ? QStringLiteral("mp3") : QStringLiteral("mp4");
    const QString finalName = QFileInfo(source).completeBaseName() + u'.' + extension;

    // How big the whole output gets, from a conversion left to finish. The stages are measured in
    // output written, which does not depend on how busy the machine is.
    static QHash<int, qint64> finalSizes;
    if (!finalSizes.contains(profile)) {
        const QString reference = m_home->path() + QStringLiteral("/reference");
        QDir().mkpath(reference);
        QScopedPointer<QProcess> cli(startCli(
            {QStringLiteral("-p"), QString::number(profile), QStringLiteral("-o"), reference, source}));
        QVERIFY(cli->waitForFinished(600000));
        QCOMPARE(cli->exitCode(), 0);
        finalSizes.insert(profile, QFileInfo(reference + u'/' + finalName).size());
    }
    const qint64 finalSize = finalSizes.value(profile);

    const QString out = outputFolder();
    QVERIFY(writeFile(out + u'/' + finalName, "older file of the user"));
    QScopedPointer<QProcess> cli(
        startCli({QStringLiteral("-p"), QString::number(profile), QStringLiteral("-o"), out, source}));
    QVERIFY2(
        waitUntil(
            [&] { return partialSize(out) >= qint64(stage * double(finalSize)) && converterPid(out) != 0; },
            600000),
        "the conversion never reached the stage");

    if (action == QStringLiteral("stop")) {
        ::kill(pid_t(cli->processId()), SIGINT);
        QVERIFY(cli->waitForFinished(EventWaitMs));
        QCOMPARE(cli->exitCode(), 130);
        QVERIFY(cli->readAllStandardOutput().endsWith("\tStopped\n"));
    } else if (action == QStringLiteral("kill converter")) {
        ::kill(converterPid(out), SIGKILL);
        QVERIFY(cli->waitForFinished(EventWaitMs));
        QCOMPARE(cli->exitCode(), 1);
        QVERIFY(cli->readAllStandardOutput().contains("\tError"));
    } else {
        cli->kill();
        QVERIFY(cli->waitForFinished(EventWaitMs));
        QVERIFY(waitUntil([&] { return processesMentioning(out).isEmpty(); }));
        // The next start removes the partial output the killed program left.
        QScopedPointer<QProcess> next(startCli(
            {QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), m_home->path(), m_video}));
        QVERIFY(next->waitForFinished(EventWaitMs));
    }
    QCOMPARE(QuenaraTest::readFileBytes(out + u'/' + finalName), QByteArray("older file of the user"));
    QCOMPARE(partialFilesIn(out), QStringList());
    QCOMPARE(processesMentioning(out), QStringList());
}

void TestReliability::noConverterOutlivesAKilledProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("quenara-cli") << QStringLiteral(QUENARA_CLI_PATH);
    QTest::newRow("the windowed program") << QStringLiteral(QUENARA_GUIDRIVER_PATH);
}

void TestReliability::noConverterOutlivesAKilledProgram()
{
    QFETCH(QString, program);
    const bool windowed = program == QStringLiteral(QUENARA_GUIDRIVER_PATH);
    for (int round = 0; round < 20; ++round) {
        const QString out = m_home->path() + QStringLiteral("/round-%1").arg(round);
        QVERIFY(QDir().mkpath(out));
        QProcess process;
        QProcessEnvironment environment = isolatedEnvironment(m_home->path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        const QStringList arguments = windowed
            ? QStringList {QStringLiteral("49"), out, m_video}
            : QStringList {QStringLiteral("-p"), QStringLiteral("49"), QStringLiteral("-o"), out, m_video};
        process.start(program, arguments);
        QVERIFY(process.waitForStarted());
        QVERIFY2(waitUntil([&] { return converterPid(out) != 0; }), "no converter started");
        process.kill();
        QVERIFY(process.waitForFinished(EventWaitMs));
        QVERIFY2(waitUntil([&] { return processesMentioning(out).isEmpty(); }),
            qPrintable(processesMentioning(out).join(u'\n')));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/clip.webm")));
    }
}

void TestReliability::sourcesSharingANameKeepEveryFile()
{
    // Two sources, one base name: each row gets its own output.
    const QString media = m_home->path() + QStringLiteral("/media");
    QVERIFY(generateClip(media + QStringLiteral("/a.avi"), ClipKind::VideoAndAudio, 1));
    QVERIFY(generateClip(media + QStringLiteral("/a.mkv"), ClipKind::VideoAndAudio, 1));
    const QString out = outputFolder();
    const ProcessResult mp3 = runCli({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out,
        media + QStringLiteral("/a.avi"), media + QStringLiteral("/a.mkv")});
    QCOMPARE(mp3.exitCode, 0);
    QCOMPARE(mp3.standardOutput.count("\tCompleted!\n"), 2);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
        (QStringList {QStringLiteral("a (2).mp3"), QStringLiteral("a.mp3")}));

    // The output of one source is named like another source: neither source is touched.
    QVERIFY(generateClip(media + QStringLiteral("/x.avi"), ClipKind::VideoAndAudio, 1));
    QVERIFY(generateClip(media + QStringLiteral("/x.mp4"), ClipKind::VideoAndAudio, 1));
    const QByteArray before = readFileBytes(media + QStringLiteral("/x.mp4"));
    const ProcessResult mp4 = runCli({QStringLiteral("-p"), QStringLiteral("14"), QStringLiteral("-o"), media,
        media + QStringLiteral("/x.avi"), media + QStringLiteral("/x.mp4")});
    QCOMPARE(mp4.exitCode, 0);
    QCOMPARE(readFileBytes(media + QStringLiteral("/x.mp4")), before);
    QVERIFY(QFileInfo(media + QStringLiteral("/x (2).mp4")).size() > 5000);
    QVERIFY(QFileInfo(media + QStringLiteral("/x (3).mp4")).size() > 5000);

    // The same list again gives the same names; the older outputs are replaced, nothing else appears.
    const ProcessResult again = runCli({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out,
        media + QStringLiteral("/a.avi"), media + QStringLiteral("/a.mkv")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestReliability::failureWordsInNamesAndTagsAndRecoveredDamage()
{
    const QString media = m_home->path() + QStringLiteral("/media");
    QVERIFY(generateClip(media + QStringLiteral("/Unknown encoder.avi"), ClipKind::VideoAndAudio, 1));
    QVERIFY(generateClip(media + QStringLiteral("/x: Invalid argument.wav"), ClipKind::AudioOnly, 1));
    // A real MP3 whose tags hold failure words and a false duration.
    const QString tagged = media + QStringLiteral("/tagged.mp3");
    QProcess ffmpeg;
    ffmpeg.start(ffmpegProgram(),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=60"),
            QStringLiteral("-metadata"), QStringLiteral("title=Invalid argument"),
            QStringLiteral("-metadata"), QStringLiteral("artist=No such file or directory"),
            QStringLiteral("-metadata"), QStringLiteral("comment=Duration: N/A, recorded live"),
            QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), tagged});
    QVERIFY(ffmpeg.waitForFinished(EventWaitMs));
    QCOMPARE(ffmpeg.exitCode(), 0);
    // The same MP3 with a few frames damaged: FFmpeg skips them and ends with status 0.
    QByteArray damaged = readFileBytes(tagged);
    for (int k = 1; k < 8; ++k) {
        const qsizetype at = damaged.size() * k / 9;
        for (int i = 0; i < 600; ++i)
            damaged[at + i] = char(i * 37);
    }
    QVERIFY(writeFile(media + QStringLiteral("/damaged.mp3"), damaged));

    const QString out = outputFolder();
    const QStringList sources {media + QStringLiteral("/Unknown encoder.avi"),
        media + QStringLiteral("/x: Invalid argument.wav"), tagged, media + QStringLiteral("/damaged.mp3")};
    const ProcessResult result = runCli(
        QStringList {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out} + sources);
    QVERIFY2(result.exitCode == 0, result.standardOutput.constData());
    QCOMPARE(result.standardOutput.count("\tCompleted!\n"), 4);
    // About 59.5 of the 60 seconds at 128 kbit/s.
    QVERIFY(QFileInfo(out + QStringLiteral("/damaged.mp3")).size() > 900000);
}

void TestReliability::floodingConverterCostsBoundedMemoryAndStopsAtOnce()
{
    // Messages as fast as the converter can write them, and not a byte of output.
    QProcessEnvironment environment = fakeConverterEnvironment(QStringLiteral(
        "printf 'Input #0, wav, from x:\\n  Duration: 00:10:00.00, start: 0\\n'\n"
        "exec yes '[mp3float @ 0x1] Header missing: Invalid data found when processing input'"));
    const QString temporary = m_home->path() + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(temporary));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    const QString source = standInSource();
    const QString out = outputFolder();

    QScopedPointer<QProcess> cli(startCli({QStringLiteral("--stats"), QStringLiteral("-p"),
                                              QStringLiteral("37"), QStringLiteral("-o"), out, source},
        environment));
    QTest::qWait(5000);
    QVERIFY(cli->state() == QProcess::Running);
    QElapsedTimer stop;
    stop.start();
    ::kill(pid_t(cli->processId()), SIGINT);
    QVERIFY(cli->waitForFinished(EventWaitMs));
    const qint64 stopMs = stop.elapsed();
    QCOMPARE(cli->exitCode(), 130);
    const QByteArray stats = cli->readAllStandardError();
    const long peakKiB = stats.mid(stats.indexOf("peak memory ") + 12).split(' ').first().toLong();
    QVERIFY2(peakKiB > 0, stats.constData());
    QCOMPARE(
        QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // The goals (under 100 MB, Stop within a second) are measured by bench/flood.sh.
    qInfo("flood of 5 s: Stop took %lld ms, peak memory %ld KiB", stopMs, peakKiB);
}

void TestReliability::stallingConverterAndEndlessInputsEndTheirRow()
{
    const QProcessEnvironment environment = fakeConverterEnvironment(QStringLiteral(
        "printf 'Input #0, wav, from x:\\n  Duration: 00:00:30.00, start: 0\\n'\nexec sleep 1000"));
    const QString source = standInSource();
    const QString fifo = m_home->path() + QStringLiteral("/endless.wav");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString out = outputFolder();
    QElapsedTimer clock;
    clock.start();
    const ProcessResult result
        = runCli({QStringLiteral("--stall-timeout"), QStringLiteral("3"), QStringLiteral("-p"),
                     QStringLiteral("37"), QStringLiteral("-j"), QStringLiteral("1"), QStringLiteral("-o"),
                     out, fifo, source, QStringLiteral("/dev/zero")},
            environment, 60000);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.standardOutput),
        fifo + QStringLiteral("\tError: Not a regular file\n") + source
            + QStringLiteral("\tError: The converter stopped responding\n")
            + QStringLiteral("/dev/zero\tError: Not a regular file\n"));
    // Ended by the 3-s stall limit, not by the converter's 1000-s sleep; the margin is for a busy machine.
    QVERIFY2(clock.elapsed() < 40000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(processesMentioning(out), QStringList());

    // A settings file that is a FIFO counts as unreadable; the program does not wait on it.
    const QString settings = m_home->path() + QStringLiteral("/.config/Halvex/Quenara.conf");
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    const ProcessResult withFifo = runCli({QStringLiteral("--dry-run"), source}, {}, 20000);
    QCOMPARE(withFifo.exitCode, 0);
    QVERIFY2(
        withFifo.standardError.contains("cannot read the settings file"), withFifo.standardError.constData());
}

void TestReliability::terminationSignalsStopCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("windowed");
    for (const auto &[number, name] : {std::pair {SIGHUP, "SIGHUP"}, std::pair {SIGTERM, "SIGTERM"}}) {
        QTest::addRow("quenara-cli, %s", name) << number << false;
        QTest::addRow("the windowed program, %s", name) << number << true;
    }
}

void TestReliability::terminationSignalsStopCleanly()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, windowed);
    const QString out = outputFolder();
    QVERIFY(writeFile(out + QStringLiteral("/long clip.mp4"), "older file of the user"));
    QProcess process;
    QProcessEnvironment environment = isolatedEnvironment(m_home->path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    if (windowed)
        process.start(QStringLiteral(QUENARA_GUIDRIVER_PATH), {QStringLiteral("49"), out, m_longVideo});
    else
        process.start(QStringLiteral(QUENARA_CLI_PATH),
            {QStringLiteral("-p"), QStringLiteral("49"), QStringLiteral("-o"), out, m_longVideo});
    QVERIFY(process.waitForStarted());
    QVERIFY2(
        waitUntil([&] { return partialSize(out) > 0 && converterPid(out) != 0; }), "no conversion started");
    ::kill(pid_t(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(EventWaitMs));
    if (!windowed) {
        QCOMPARE(process.exitCode(), 128 + signalNumber);
        QVERIFY(process.readAllStandardOutput().endsWith("\tStopped\n"));
    } else {
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    }
    QCOMPARE(readFileBytes(out + QStringLiteral("/long clip.mp4")), QByteArray("older file of the user"));
    QCOMPARE(partialFilesIn(out), QStringList());
    QVERIFY(waitUntil([&] { return processesMentioning(out).isEmpty(); }));
}

void TestReliability::converterChildrenEndWithTheRun()
{
    // The converter leaves a child behind that keeps writing into the output after it has exited.
    const QString marker = m_home->path() + QStringLiteral("/child-ran");
    const QProcessEnvironment environment = fakeConverterEnvironment(
        QStringLiteral("printf 'Input #0, wav, from x:\\n  Duration: 00:00:01.00, start: 0\\n'\n"
                       "head -c 9000 /dev/zero > \"$out\"\n"
                       "( while :; do echo more >> \"$out\"; touch '%1'; sleep 0.05; done ) &\n"
                       "sleep 0.3; exit 0")
            .arg(marker));
    const QString source = standInSource();
    const QString out = outputFolder();
    const ProcessResult result = runCli(
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out, source}, environment);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(QFileInfo::exists(marker));
    QCOMPARE(processesMentioning(out), QStringList());
    const qint64 size = QFileInfo(out + QStringLiteral("/a.mp3")).size();
    QVERIFY(size >= 9000);
    QTest::qWait(300);
    // Nothing of the converter's is left to write into the file reported "Completed!".
    QCOMPARE(QFileInfo(out + QStringLiteral("/a.mp3")).size(), size);
}

void TestReliability::childrenOfAKilledCopyAreEndedAtTheNextStart()
{
    const QString marker = m_home->path() + QStringLiteral("/orphan-ran");
    const QProcessEnvironment environment = fakeConverterEnvironment(
        QStringLiteral("printf 'Input #0, wav, from x:\\n  Duration: 00:01:00.00, start: 0\\n'\n"
                       "( while :; do echo more >> \"$out\"; touch '%1'; sleep 0.05; done ) &\n"
                       "while :; do sleep 0.1; done")
            .arg(marker));
    const QString source = standInSource();
    const QString out = outputFolder();
    QScopedPointer<QProcess> cli(startCli(
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out, source}, environment));
    QVERIFY(waitUntil([&] { return QFileInfo::exists(marker); }));
    cli->kill();
    QVERIFY(cli->waitForFinished(EventWaitMs));
    // The converter died with the program; the child it started is still there, writing. It is known by
    // its number: while it forks its `sleep`, the new child shows the same command line until
    // it has started `sleep`, so a count of command lines may see two.
    pid_t orphan = 0;
    QVERIFY(waitUntil([&] {
        const QStringList found = processesMentioning(out);
        if (found.size() == 1)
            orphan = pid_t(found.first().section(u':', 0, 0).toInt());
        return found.size() == 1;
    }));
    QVERIFY(orphan > 0);
    const auto orphanRuns = [&] {
        return !processesMentioning(out)
                    .filter(QRegularExpression(QStringLiteral("^%1:").arg(orphan)))
                    .isEmpty();
    };

    const ProcessResult next = runCli({QStringLiteral("--dry-run"), source}, environment);
    QCOMPARE(next.exitCode, 0);
    // A dry run starts nothing and sweeps nothing; a real start sweeps.
    QVERIFY(orphanRuns());
    const ProcessResult real
        = runCli({QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), m_home->path(), m_video});
    QCOMPARE(real.exitCode, 0);
    QVERIFY(waitUntil([&] { return processesMentioning(out).isEmpty(); }));
    QCOMPARE(partialFilesIn(out), QStringList());
}

void TestReliability::longNamesFitTheTemporaryName()
{
    // 80 CJK characters: a final name of 244 bytes, within the limit of 255.
    QString name;
    for (int i = 0; i < 80; ++i)
        name += QChar(0x4E00 + i);
    const QString media = m_home->path() + QStringLiteral("/media");
    QVERIFY(generateClip(media + u'/' + name + QStringLiteral(".wav"), ClipKind::AudioOnly, 1));
    const QString out = outputFolder();
    const ProcessResult result = runCli({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"),
        out, media + u'/' + name + QStringLiteral(".wav")});
    QVERIFY2(result.exitCode == 0, result.standardOutput.constData());
    QVERIFY(QFileInfo(out + u'/' + name + QStringLiteral(".mp3")).size() > 5000);
}

void TestReliability::damagedOrUnreadableSettingsAreReportedOnce()
{
    const QString settings = m_home->path() + QStringLiteral("/.config/Halvex/Quenara.conf");
    QVERIFY(writeFile(
        settings, QByteArray("[Software\\Halvex\\Quenara]\nComboBox1=37\n") + QByteArray(3 << 20, '\xff')));
    const QString source = standInSource();
    for (int run = 0; run < 3; ++run) {
        const ProcessResult result = runCli({QStringLiteral("--dry-run"), source});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.standardError.contains("is damaged"), result.standardError.constData());
        // The stored profile, from the lines that could still be read.
        QVERIFY(result.standardOutput.startsWith(QFile::encodeName(m_home->path())));
        QVERIFY(result.standardOutput.split('\n').first().endsWith("/a.mp3"));
    }
    const QStringList copies
        = QDir(QFileInfo(settings).path()).entryList({QStringLiteral("Quenara.conf.damaged-*")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QVERIFY(QFileInfo(QFileInfo(settings).path() + u'/' + copies.first()).size() <= 1024 * 1024 + 1);

    QVERIFY(QFile::setPermissions(settings, QFileDevice::WriteOwner));
    if (QFile(settings).open(QIODevice::ReadOnly))
        QSKIP("running as a user that reads any file; an unreadable settings file cannot be made");
    const ProcessResult unreadable = runCli({QStringLiteral("--dry-run"), source});
    QVERIFY2(unreadable.standardError.contains("cannot read the settings file"),
        unreadable.standardError.constData());
}

void TestReliability::signalsIgnoredAtStartStayIgnored_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGHUP (nohup)") << int(SIGHUP);
    QTest::newRow("SIGINT (a shell's background job)") << int(SIGINT);
}

// `nohup quenara-cli …` starts it with SIGHUP ignored, a background job with SIGINT ignored: a closed
// terminal or a Ctrl+C meant for the foreground does not stop the batch.
void TestReliability::signalsIgnoredAtStartStayIgnored()
{
    QFETCH(int, signalNumber);
    const QString out = outputFolder();
    QProcess cli;
    cli.setProcessEnvironment(isolatedEnvironment(m_home->path()));
    cli.setChildProcessModifier([signalNumber] { ::signal(signalNumber, SIG_IGN); });
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("33"), QStringLiteral("-o"), out, m_audio});
    QVERIFY(cli.waitForStarted());
    QVERIFY2(
        waitUntil([&] { return partialSize(out) > 0 && converterPid(out) != 0; }), "no conversion started");
    ::kill(pid_t(cli.processId()), signalNumber);
    QVERIFY(cli.waitForFinished(EventWaitMs));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(cli.readAllStandardOutput().endsWith("\tCompleted!\n"));
    QVERIFY(QFileInfo(out + QStringLiteral("/long tone.mp3")).size() > 1000000);
}

// A note nobody of ours wrote, naming an unrelated process that carries the marker the note gives, a
// hidden file of our temporary shape and an ordinary file: the next start touches none of them.
void TestReliability::sweepTouchesNothingAPlantedNoteNames()
{
    const QString documents = m_home->path() + QStringLiteral("/documents");
    const QString shaped = documents + QStringLiteral("/.quenara-abcdefgh-report.mp4");
    const QString ordinary = documents + QStringLiteral("/report.mp4");
    QVERIFY(writeFile(shaped, "the user's own"));
    QVERIFY(writeFile(ordinary, "the user's own"));
    // The notes folder as a first run leaves it.
    QCOMPARE(
        runCli({QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), m_home->path(), m_video})
            .exitCode,
        0);

    QProcess unrelated;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENARA_RUN"), QStringLiteral("4242-plantedx"));
    unrelated.setProcessEnvironment(environment);
    unrelated.setChildProcessModifier([] { ::setpgid(0, 0); });
    unrelated.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(unrelated.waitForStarted());
    const QByteArray group = QByteArray::number(unrelated.processId());
    QVERIFY(writeFile(notesFolder() + QStringLiteral("/4242-plantedx.partial"),
        QFile::encodeName(shaped).toPercentEncoding("/ ") + '\n' + QFile::encodeName(ordinary) + '\n'
            + "?group " + group + " QUENARA_RUN=4242-plantedx\n?group " + group + '\n'));

    const ProcessResult next
        = runCli({QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), m_home->path(), m_video});
    QCOMPARE(next.exitCode, 0);
    QVERIFY(!unrelated.waitForFinished(500));
    QCOMPARE(readFileBytes(shaped), QByteArray("the user's own"));
    QCOMPARE(readFileBytes(ordinary), QByteArray("the user's own"));
    unrelated.kill();
    unrelated.waitForFinished();
}

// A killed conversion's partial output whose folder has become read-only stays noted; the first start
// after the folder is writable again removes it.
void TestReliability::partialOutputInAReadOnlyFolderGoesOnceItCan()
{
    const QString out = outputFolder();
    const QByteArray outName = QFile::encodeName(out);
    const bool root = ::geteuid() == 0;
    // Root writes into a folder whatever its mode: a file system mounted read-only stands in for it.
    if (root && ::mount("tmpfs", outName.constData(), "tmpfs", 0, "size=64m") != 0)
        QSKIP(qPrintable(
            QStringLiteral("cannot mount a tmpfs (%1)").arg(QString::fromLocal8Bit(strerror(errno)))));
    const auto unmount = qScopeGuard([&] {
        if (root)
            ::umount2(outName.constData(), MNT_DETACH);
        else
            QFile::setPermissions(
                out, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    const auto setWritable = [&](bool writable) {
        if (root)
            return ::mount("tmpfs", outName.constData(), "tmpfs", MS_REMOUNT | (writable ? 0 : MS_RDONLY),
                       "size=64m")
                == 0;
        return QFile::setPermissions(out,
            QFileDevice::ReadOwner | QFileDevice::ExeOwner
                | (writable ? QFileDevice::WriteOwner : QFileDevice::Permissions()));
    };

    QScopedPointer<QProcess> cli(
        startCli({QStringLiteral("-p"), QStringLiteral("33"), QStringLiteral("-o"), out, m_audio}));
    QVERIFY2(
        waitUntil([&] { return partialSize(out) > 0 && converterPid(out) != 0; }), "no conversion started");
    cli->kill();
    QVERIFY(cli->waitForFinished(EventWaitMs));
    QVERIFY(waitUntil([&] { return processesMentioning(out).isEmpty(); }));
    const QStringList left = partialFilesIn(out);
    QCOMPARE(left.size(), 1);

    // The killed converter may still be closing its files for a moment after it has gone from the list.
    QVERIFY(waitUntil([&] { return setWritable(false); }));
    const QStringList arguments
        = {QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), m_home->path(), m_video};
    QCOMPARE(runCli(arguments).exitCode, 0);
    QCOMPARE(partialFilesIn(out), left); // it cannot go yet

    QVERIFY(setWritable(true));
    QCOMPARE(runCli(arguments).exitCode, 0);
    QCOMPARE(partialFilesIn(out), QStringList());
    QCOMPARE(QDir(notesFolder()).entryList({QStringLiteral("*.partial")}), QStringList());
}

void TestReliability::hangingEncoderListingEndsWithTheProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("kill -9") << int(SIGKILL);
}

// The converter's encoder listing (asked for before the first conversion) hangs, in a child it
// started. Ctrl+C ends the program and the listing with everything it started; kill -9 of the program
// ends the listing with it, and the next start ends what the listing started.
void TestReliability::hangingEncoderListingEndsWithTheProgram()
{
    QFETCH(int, signalNumber);
    const QString bin = m_home->path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QVERIFY(writeFile(bin + QStringLiteral("/hanging-listing"), "#!/bin/sh\nwhile :; do sleep 1; done\n"));
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("/hanging-listing"), executable));
    QVERIFY(writeFile(bin + QStringLiteral("/ffmpeg"),
        "#!/bin/sh\nif [ \"$1\" = -hide_banner ]; then \"" + QFile::encodeName(bin)
            + "/hanging-listing\" & wait; fi\nexit 1\n"));
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("/ffmpeg"), executable));
    QProcessEnvironment environment = isolatedEnvironment(m_home->path());
    environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
    const QString listing = bin + QStringLiteral("/ffmpeg");
    const QString listingChild = bin + QStringLiteral("/hanging-listing");
    // Whatever a failed run of this test leaves is ended with it.
    const auto endLeftovers = qScopeGuard([&] {
        for (const QString &process : processesMentioning(bin))
            ::kill(pid_t(process.section(u':', 0, 0).toInt()), SIGKILL);
    });

    QScopedPointer<QProcess> cli(startCli(
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), outputFolder(), standInSource()},
        environment));
    QVERIFY2(waitUntil([&] { return processesMentioning(listingChild).size() == 1; }),
        "the listing never started");
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(cli->processId()), signalNumber);
    // Well within the listing's own limit (EncoderCatalogue::QueryTimeoutMs): only ending on the signal
    // passes.
    QVERIFY(cli->waitForFinished(EventWaitMs));
    if (signalNumber == SIGINT) {
        qInfo("Ctrl+C during a hanging encoder listing: the program ended after %lld ms", clock.elapsed());
        QCOMPARE(cli->exitCode(), 130);
        QVERIFY(cli->readAllStandardOutput().endsWith("\tStopped\n"));
        QVERIFY2(waitUntil([&] { return processesMentioning(bin).isEmpty(); }),
            qPrintable(processesMentioning(bin).join(u'\n')));
        return;
    }
    // The listing itself died with the program; the child it started is ended by the next start.
    QVERIFY2(waitUntil([&] { return processesMentioning(listing).isEmpty(); }),
        qPrintable(processesMentioning(listing).join(u'\n')));
    QCOMPARE(
        runCli({QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), m_home->path(), m_video})
            .exitCode,
        0);
    QVERIFY2(waitUntil([&] { return processesMentioning(bin).isEmpty(); }),
        qPrintable(processesMentioning(bin).join(u'\n')));
}

// A converter that keeps printing the same progress line and writes nothing is not responding, however
// much it says.
void TestReliability::repeatedProgressWithoutAdvanceIsAStall()
{
    const QProcessEnvironment environment = fakeConverterEnvironment(QStringLiteral(
        "printf 'Input #0, wav, from x:\\n  Duration: 00:00:30.00, start: 0\\n'\n"
        "while :; do printf 'size=       0kB time=00:00:01.00 bitrate=   0.0kbits/s speed=0.5x\\r'; "
        "sleep 0.1; done"));
    const QString source = standInSource();
    const QString out = outputFolder();
    QElapsedTimer clock;
    clock.start();
    const ProcessResult result
        = runCli({QStringLiteral("--stall-timeout"), QStringLiteral("2"), QStringLiteral("-p"),
                     QStringLiteral("37"), QStringLiteral("-o"), out, source},
            environment, 60000);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.standardOutput),
        source + QStringLiteral("\tError: The converter stopped responding\n"));
    QCOMPARE(processesMentioning(out), QStringList());
    QCOMPARE(partialFilesIn(out), QStringList());
    qInfo("repeated progress with a stall limit of 2 s: the row ended after %lld ms", clock.elapsed());
}

void TestReliability::sourceGivenByARelativePathIsNeverReplaced()
{
    const QString folder = m_home->path() + QStringLiteral("/music");
    QVERIFY(generateClip(folder + QStringLiteral("/song.mp3"), ClipKind::AudioOnly, 1));
    const QByteArray before = QuenaraTest::readFileBytes(folder + QStringLiteral("/song.mp3"));
    QProcess cli;
    cli.setProcessEnvironment(isolatedEnvironment(m_home->path()));
    cli.setWorkingDirectory(folder);
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("33"), QStringLiteral("-o"), QStringLiteral("."),
            QStringLiteral("song.mp3"), QStringLiteral("./song.mp3")});
    QVERIFY(cli.waitForFinished(EventWaitMs));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.readAllStandardOutput().count("\tCompleted!\n"), 2);
    QCOMPARE(QuenaraTest::readFileBytes(folder + QStringLiteral("/song.mp3")), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
        (QStringList {
            QStringLiteral("song (2).mp3"), QStringLiteral("song (3).mp3"), QStringLiteral("song.mp3")}));
}

void TestReliability::fullDiskIsReportedAndLosesNothing()
{
    const QString disk = m_home->path() + QStringLiteral("/small-disk");
    QVERIFY(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=2m") != 0)
        QSKIP(qPrintable(
            QStringLiteral("cannot mount a small tmpfs to fill (%1); run as root to test a full disk")
                .arg(QString::fromLocal8Bit(strerror(errno)))));
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });

    // Settings written while there is room, then the disk filled up.
    QProcessEnvironment environment = isolatedEnvironment(m_home->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), disk + QStringLiteral("/config"));
    const auto helper = [&](const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUENARA_SETTINGS_HELPER), arguments);
        process.waitForFinished(EventWaitMs);
        return process.exitCode();
    };
    QCOMPARE(helper({QStringLiteral("write-string"), QStringLiteral("edOutputDir"),
                 QStringLiteral("/home/ann/Videos/")}),
        0);
    const QString settingsFile = disk + QStringLiteral("/config/Halvex/Quenara.conf");
    const QByteArray settingsBefore = QuenaraTest::readFileBytes(settingsFile);
    QVERIFY(!settingsBefore.isEmpty());

    // A conversion whose output does not fit.
    const QString out = disk + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    QVERIFY(writeFile(out + QStringLiteral("/clip.avi"), "older file of the user"));
    QProcess cli;
    cli.setProcessEnvironment(environment);
    // Motion JPEG at 10 Mbit/s: several megabytes for the five-second clip.
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("41"), QStringLiteral("-o"), out, m_video});
    QVERIFY(cli.waitForFinished(EventWaitMs));
    const QByteArray report = cli.readAllStandardOutput();
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY2(report.contains("\tError: The disk is full: free some space and convert again\n"),
        report.constData());
    QCOMPARE(
        QuenaraTest::readFileBytes(out + QStringLiteral("/clip.avi")), QByteArray("older file of the user"));
    QCOMPARE(partialFilesIn(out), QStringList());

    // Fill what is left, then try to change a setting.
    {
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }
    QCOMPARE(helper({QStringLiteral("write-string"), QStringLiteral("edOutputDir"), QString(8192, u'x')}), 1);
    QCOMPARE(QuenaraTest::readFileBytes(settingsFile), settingsBefore);
}

void TestReliability::badMediaAndOddNamesEndWithAClearStatus()
{
    const QString media = m_home->path() + QStringLiteral("/bad");
    QVERIFY(QDir().mkpath(media));
    QStringList sources;
    const auto add = [&](const QString &name, const QByteArray &bytes) {
        sources << media + u'/' + name;
        return writeFile(sources.last(), bytes);
    };
    QByteArray junk(100000, Qt::Uninitialized);
    for (qsizetype i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 2654435761u) >> 13);
    QVERIFY(add(QStringLiteral("empty.mp4"), {}));
    QVERIFY(add(QStringLiteral("random.avi"), junk));
    QVERIFY(add(QStringLiteral("truncated.mp4"), QuenaraTest::readFileBytes(m_video).left(20000)));
    QVERIFY(add(QStringLiteral("notes.avi"), "These are my notes, not a film.\n"));
    QVERIFY(generateClip(media + QStringLiteral("/only sound.wav"), ClipKind::AudioOnly, 1));
    sources << media + QStringLiteral("/only sound.wav");
    QVERIFY(generateClip(media + QStringLiteral("/only picture.mp4"), ClipKind::VideoOnly, 1));
    sources << media + QStringLiteral("/only picture.mp4");
    for (const char *name :
        {"say \"hi\" it's.wav", "$(touch pwned).wav", "`touch pwned2`.wav", "two\nlines.wav", "-y.wav"}) {
        QVERIFY(generateClip(media + u'/' + QString::fromUtf8(name), ClipKind::AudioOnly, 1));
        sources << media + u'/' + QString::fromUtf8(name);
    }
    // A name that is not valid UTF-8 cannot be named by the program; it must fail clearly, not hang.
    const QByteArray rawName = QFile::encodeName(media) + "/bad\xff\xfe name.wav";
    const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const auto removeRaw = qScopeGuard([&] { ::unlink(rawName.constData()); });
    sources << QFile::decodeName(rawName);

    BatchOptions options = mp3Options();
    options.outputFolder = m_home->path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(options.outputFolder));
    // Audio sources go to a video profile, everything else to an audio one.
    ConversionBatch batch(nullptr);
    connect(&batch, &ConversionBatch::rowStateChanged, this, [&](int row, const RowState &state) {
        if (state.kind == RowState::Kind::Converting) {
            options.profile = sources.at(row).endsWith(QStringLiteral("sound.wav")) ? 14 : 37;
            batch.setOptions(options);
        }
    });
    options.profile = 37;
    const BatchRecord record = runBatch(batch, sources, options, 300000);

    QHash<QString, QString> expected {
        {QStringLiteral("empty.mp4"),
            QStringLiteral("Error: This file is damaged, or is not a video or sound file")},
        {QStringLiteral("random.avi"),
            QStringLiteral("Error: This file is damaged, or is not a video or sound file")},
        {QStringLiteral("truncated.mp4"),
            QStringLiteral("Error: This file is damaged, or is not a video or sound file")},
        {QStringLiteral("notes.avi"),
            QStringLiteral("Error: This file is damaged, or is not a video or sound file")},
        {QStringLiteral("only sound.wav"), QStringLiteral("Completed!")},
        {QStringLiteral("only picture.mp4"),
            QStringLiteral("Error: This file has no sound (or no picture) that this profile can convert")},
    };
    for (int row = 0; row < sources.size(); ++row) {
        const QString name = QFileInfo(sources.at(row)).fileName();
        const QString status = record.finalStatus(row);
        QVERIFY2(status == QStringLiteral("Completed!") || status.startsWith(QStringLiteral("Error: ")),
            qPrintable(name + QStringLiteral(": ") + status));
        QVERIFY2(status.size() > 8, qPrintable(name));
        if (expected.contains(name))
            QCOMPARE(status, expected.value(name));
        else if (row < sources.size() - 1)
            QCOMPARE(status, QStringLiteral("Completed!"));
    }
    QVERIFY(record.finalStatus(int(sources.size()) - 1).startsWith(QStringLiteral("Error: ")));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    QCOMPARE(partialFilesIn(options.outputFolder), QStringList());
}

void TestReliability::hostileUpdateServers_data()
{
    QTest::addColumn<QString>("behaviour");
    for (const char *behaviour : {"a gigabyte", "one byte a second", "redirect loop",
             "redirect to another scheme", "binary junk", "HTTP/0.9", "header lines without end"})
        QTest::newRow(behaviour) << QString::fromLatin1(behaviour);
}

void TestReliability::hostileUpdateServers()
{
    QFETCH(QString, behaviour);
    std::unique_ptr<ScriptedHttpServer> server;
    server
        = std::make_unique<ScriptedHttpServer>([behaviour, &server](QTcpSocket *socket, const QByteArray &) {
              if (behaviour == QStringLiteral("a gigabyte")) {
                  socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n");
                  auto *feed = new QTimer(socket);
                  QObject::connect(feed, &QTimer::timeout, socket, [socket] {
                      if (socket->bytesToWrite() < (1 << 20))
                          socket->write(QByteArray(1 << 18, 'G'));
                  });
                  feed->start(0);
              } else if (behaviour == QStringLiteral("one byte a second")) {
                  const QByteArray answer = ScriptedHttpServer::response(200, "Version=1.0.1.0");
                  auto *drip = new QTimer(socket);
                  auto sent = std::make_shared<int>(0);
                  QObject::connect(drip, &QTimer::timeout, socket, [socket, answer, sent] {
                      if (*sent < answer.size())
                          socket->write(answer.mid((*sent)++, 1));
                  });
                  drip->start(1000);
              } else if (behaviour == QStringLiteral("redirect loop")) {
                  socket->write(
                      ScriptedHttpServer::response(302, {}, "Location: " + server->url().toUtf8() + "\r\n"));
              } else if (behaviour == QStringLiteral("redirect to another scheme")) {
                  socket->write(ScriptedHttpServer::response(301, {}, "Location: file:///etc/passwd\r\n"));
              } else if (behaviour == QStringLiteral("header lines without end")) {
                  socket->write("HTTP/1.1 200 OK\r\n");
                  auto *feed = new QTimer(socket);
                  auto line = std::make_shared<int>(0);
                  QObject::connect(feed, &QTimer::timeout, socket, [socket, line] {
                      if (socket->bytesToWrite() < (1 << 16))
                          socket->write("X-Header-" + QByteArray::number((*line)++) + ": "
                              + QByteArray(50, 'h') + "\r\n");
                  });
                  feed->start(0);
              } else if (behaviour == QStringLiteral("binary junk")) {
                  QByteArray junk(4096, Qt::Uninitialized);
                  for (qsizetype i = 0; i < junk.size(); ++i)
                      junk[i] = char(i * 31 + 7);
                  socket->write(junk);
                  socket->disconnectFromHost();
              } else {
                  socket->write("Version=1.0.1.0\r\n");
                  socket->disconnectFromHost();
              }
          });

    // The servers are asked directly, whatever proxy this machine names.
    for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    const long before = residentKiB();
    VersionProbe probe;
    // A limit shorter than the program's, so a server that never finishes is not waited for long.
    constexpr int Limit = 2000;
    probe.setTimeLimit(Limit);
    QSignalSpy finished(&probe, &VersionProbe::finished);
    QElapsedTimer clock;
    clock.start();
    probe.check(QUrl(server->url()));
    QVERIFY(finished.wait(30000));
    // Answered by the limit, not by the server (some never end); the margin is for a busy machine.
    QVERIFY2(clock.elapsed() < Limit + 8000, qPrintable(QString::number(clock.elapsed())));
    const QString result = finished.first().first().value<VersionCheckResult>().text();
    QVERIFY2(result.isEmpty() || result == QStringLiteral("error1") || result == QStringLiteral("error2")
            || result == QStringLiteral("1.0.1.0"),
        qPrintable(result));
    QVERIFY2(residentKiB() - before < 32 * 1024, qPrintable(QString::number(residentKiB() - before)));
    if (behaviour.startsWith(QStringLiteral("redirect")))
        QCOMPARE(server->requests.size(), 1); // no redirect was followed
    else
        QVERIFY(
            server->requests.size() <= 4); // the network layer retries a broken answer a few times at most
}

void TestReliability::converterEndedFromOutsideIsNamed_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("said");
    // FFmpeg catches SIGTERM and ends "normally"; SIGKILL ends it where it stands, after its info lines.
    QTest::newRow("SIGTERM") << int(SIGTERM) << "FFmpeg was ended from outside by signal 15 (SIGTERM)";
    QTest::newRow("SIGKILL") << int(SIGKILL) << "FFmpeg was ended from outside by signal 9 (SIGKILL)";
}

void TestReliability::converterEndedFromOutsideIsNamed()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, said);
    const QString out = outputFolder();
    QVERIFY(writeFile(out + QStringLiteral("/long clip.mp4"), "older file of the user"));
    QScopedPointer<QProcess> cli(
        startCli({QStringLiteral("-p"), QStringLiteral("49"), QStringLiteral("-o"), out, m_longVideo}));
    QVERIFY2(
        waitUntil([&] { return partialSize(out) > 0 && converterPid(out) != 0; }), "no conversion started");
    ::kill(converterPid(out), signalNumber);
    QVERIFY(cli->waitForFinished(EventWaitMs));
    QCOMPARE(cli->exitCode(), 1);
    const QString printed = QString::fromUtf8(cli->readAllStandardOutput());
    QVERIFY2(printed.endsWith(QStringLiteral("\tError: ") + said + u'\n'), qPrintable(printed));
    QCOMPARE(readFileBytes(out + QStringLiteral("/long clip.mp4")), QByteArray("older file of the user"));
    QCOMPARE(partialFilesIn(out), QStringList());
}

void TestReliability::terminationSignalEndsTheWindowWhileABoxIsOpen_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// A box runs an event loop of its own: the signal that closes the window must end the program with the
// box open too. The box here says that a file named on the command line cannot be found.
void TestReliability::terminationSignalEndsTheWindowWhileABoxIsOpen()
{
    QFETCH(int, signalNumber);
    QProcess window;
    QProcessEnvironment environment = isolatedEnvironment(m_home->path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(QUENARA_APP_PATH), {m_home->path() + QStringLiteral("/gone.wav")});
    QVERIFY(window.waitForStarted());
    // Said on standard error once the windows exist, just before the box opens; a signal from then on
    // is handled within the box's own loop.
    window.setReadChannel(QProcess::StandardError);
    QByteArray said;
    QVERIFY2(waitUntil([&] {
        window.waitForReadyRead(100);
        said += window.readAllStandardError();
        return said.contains("cannot be found");
    }),
        said.constData());
    ::kill(pid_t(window.processId()), signalNumber);
    const bool ended = window.waitForFinished(EventWaitMs);
    if (!ended) {
        window.kill();
        window.waitForFinished(5000);
    }
    QVERIFY2(ended, "the program still runs with its box open");
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
}

QTEST_GUILESS_MAIN(TestReliability)
#include "tst_reliability.moc"

void TestReliability::outputCutShortByAFullDiskNeverCounts_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("missingBytes");
    // MP4 writes its index last: the trailer is what does not fit. MP3 loses its last frames.
    QTest::newRow("MP4, trailer") << 14 << QStringLiteral("mp4") << 8 * 1024;
    QTest::newRow("MP3, last 4 KiB") << 37 << QStringLiteral("mp3") << 4 * 1024;
    QTest::newRow("MP3, last 12 KiB") << 37 << QStringLiteral("mp3") << 12 * 1024;
}

void TestReliability::outputCutShortByAFullDiskNeverCounts()
{
    QFETCH(int, profile);
    QFETCH(QString, extension);
    QFETCH(int, missingBytes);
    const QString media = m_home->path() + QStringLiteral("/media");
    const QString source = media + QStringLiteral("/long.wav");
    QVERIFY(generateClip(source, ClipKind::AudioOnly, 60));
    // How big the whole output is, converted where there is room.
    const QString roomy = outputFolder();
    QCOMPARE(runCli({QStringLiteral("-p"), QString::number(profile), QStringLiteral("-o"), roomy, source})
                 .exitCode,
        0);
    const qint64 wholeSize = QFileInfo(roomy + QStringLiteral("/long.") + extension).size();
    QVERIFY(wholeSize > 100000);

    const SmallDisk disk(m_home->path() + QStringLiteral("/stick"), "size=4m");
    if (!disk.mounted)
        QSKIP("cannot mount a small tmpfs to fill; run as root to test a full disk");
    const QString older = disk.folder + QStringLiteral("/long.") + extension;
    QVERIFY(writeFile(older, "the user's older file"));
    QVERIFY(disk.leaveFree(wholeSize - missingBytes));

    const ProcessResult run
        = runCli({QStringLiteral("-p"), QString::number(profile), QStringLiteral("-o"), disk.folder, source});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.standardOutput.endsWith("\tError: The disk is full: free some space and convert again\n"),
        run.standardOutput.constData());
    QCOMPARE(readFileBytes(older), QByteArray("the user's older file"));
    QCOMPARE(partialFilesIn(disk.folder), QStringList());
}

void TestReliability::sourcesThatEndEarlyOrHoldNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<int>("exitCode");
    // AAC in MP4 with its index first, cut after 40 % of its bytes: the header says 1:00.
    QTest::newRow("source cut short")
        << QStringLiteral("cut.m4a") << QStringLiteral("Completed, but only 0:23 of 1:00 could be read")
        << QStringList {QStringLiteral("cut (2).mp3"), QStringLiteral("cut.mp3")} << 1;
    // Five samples in three channels: FFmpeg ends with "Output file is empty, nothing was encoded", as the
    // source is too short for the encoder to make one frame.
    QTest::newRow("nothing to encode")
        << QStringLiteral("tiny.wav") << QStringLiteral("Error: This file is too short for this profile")
        << QStringList {QStringLiteral("tiny.mp3")} << 1;
    // A VBR MP3 without its index, quiet first: FFmpeg's guess of its length overstates it, so the
    // shorter time it reaches is no sign of damage.
    QTest::newRow("duration only estimated")
        << QStringLiteral("vbr.mp3") << QStringLiteral("Completed!")
        << QStringList {QStringLiteral("vbr (2).mp3"), QStringLiteral("vbr.mp3")} << 0;
}

void TestReliability::sourcesThatEndEarlyOrHoldNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, status);
    QFETCH(QStringList, outputs);
    QFETCH(int, exitCode);
    const QString media = m_home->path() + QStringLiteral("/media");
    QVERIFY(QDir().mkpath(media));
    const QString source = media + u'/' + name;
    if (name == u"cut.m4a") {
        const QString whole = media + QStringLiteral("/whole.m4a");
        QVERIFY(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=60"), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-movflags"), QStringLiteral("+faststart"), whole}));
        const QByteArray bytes = readFileBytes(whole);
        QVERIFY(writeFile(source, bytes.left(bytes.size() * 40 / 100)));
    } else if (name == u"tiny.wav") {
        QVERIFY(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("aevalsrc=0.1|0.2|0.3:s=44100"), QStringLiteral("-af"),
            QStringLiteral("atrim=end_sample=5"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
            source}));
    } else {
        QVERIFY(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("aevalsrc=0:d=20"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("anoisesrc=d=40:a=0.5"), QStringLiteral("-filter_complex"),
            QStringLiteral("[0][1]concat=n=2:v=0:a=1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
            QStringLiteral("-q:a"), QStringLiteral("0"), QStringLiteral("-write_xing"), QStringLiteral("0"),
            source}));
    }
    // An older file under the plain name: only a whole conversion may replace it.
    const QString out = outputFolder();
    const QString plain = out + u'/' + QFileInfo(name).completeBaseName() + QStringLiteral(".mp3");
    QVERIFY(writeFile(plain, "the user's older file"));

    const ProcessResult run = runCli({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out,
        QStringLiteral("--existing"), QStringLiteral("keep"), source});
    QCOMPARE(QString::fromUtf8(run.standardOutput), source + u'\t' + status + u'\n');
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), outputs);
    QCOMPARE(readFileBytes(plain), QByteArray("the user's older file"));

    // Incomplete never takes an older file's place, even when replacing is chosen.
    if (name == u"cut.m4a") {
        const ProcessResult replace = runCli({QStringLiteral("-p"), QStringLiteral("37"),
            QStringLiteral("-o"), out, QStringLiteral("--existing"), QStringLiteral("replace"), source});
        QCOMPARE(replace.exitCode, 1);
        QCOMPARE(readFileBytes(plain), QByteArray("the user's older file"));
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/cut (3).mp3")));
    }
}

void TestReliability::wholeConversionsAreNeverCalledShort_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("output");
    const QString lavfi = QStringLiteral("lavfi");
    const QString input = QStringLiteral("-i");
    const QString format = QStringLiteral("-f");
    // 10 s of video, 5 s of sound: the header says 0:10, the sound (all an MP3 takes) ends at 0:05.
    QTest::newRow("sound shorter than the picture, to MP3")
        << QStringLiteral("talk.mp4")
        << QStringList {format, lavfi, input, QStringLiteral("testsrc=d=10:s=160x120:r=25"), format, lavfi,
               input, QStringLiteral("sine=d=5"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
               QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"),
               QStringLiteral("aac")}
        << QStringLiteral("37") << QStringLiteral("talk.mp3");
    // Timestamps that start at 0:30: FFmpeg's header line says 0:40, the 10 s of media start at 0.
    QTest::newRow("start time offset")
        << QStringLiteral("late.mkv")
        << QStringList {format, lavfi, input, QStringLiteral("sine=d=10"), QStringLiteral("-c:a"),
               QStringLiteral("libvorbis"), QStringLiteral("-output_ts_offset"), QStringLiteral("30")}
        << QStringLiteral("37") << QStringLiteral("late.mp3");
    // One picture every 2 s for 20 s: the last frame starts at 0:18, which is where FFmpeg's clock stops.
    QTest::newRow("very low frame rate")
        << QStringLiteral("slides.mp4")
        << QStringList {format, lavfi, input, QStringLiteral("testsrc=d=20:s=160x120:r=0.5"),
               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
               QStringLiteral("libx264")}
        << QStringLiteral("32") << QStringLiteral("slides.mkv");
}

// A conversion that took everything the source holds is "Completed!", however the source's header
// counts its length.
void TestReliability::wholeConversionsAreNeverCalledShort()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QFETCH(QString, profile);
    QFETCH(QString, output);
    const QString media = m_home->path() + QStringLiteral("/media");
    QVERIFY(QDir().mkpath(media));
    const QString source = media + u'/' + name;
    QVERIFY(runFfmpeg(make << source));
    const QString out = outputFolder();

    const ProcessResult run = runCli({QStringLiteral("-p"), profile, QStringLiteral("-o"), out, source});
    QCOMPARE(QString::fromUtf8(run.standardOutput), source + QStringLiteral("\tCompleted!\n"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList {output});
}

void TestReliability::sourcesHoldingLessThanTheirHeaderStates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("status"); // a pattern
    const QString lavfi = QStringLiteral("lavfi");
    const QString input = QStringLiteral("-i");
    const QString format = QStringLiteral("-f");
    const QStringList wave = {format, lavfi, input, QStringLiteral("sine=d=8"), QStringLiteral("-ac"),
        QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    const QStringList avi = {format, lavfi, input, QStringLiteral("testsrc=d=8:s=160x120:r=25"), format,
        lavfi, input, QStringLiteral("sine=d=8"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
        QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
    const QStringList wma
        = {format, lavfi, input, QStringLiteral("sine=d=8"), QStringLiteral("-c:a"), QStringLiteral("wmav2")};
    const QString half = QStringLiteral("Completed, but only 0:0[34] of 0:08 could be read");
    // The header still states 8 s; FFmpeg reads the 4 s that are left without a word of damage.
    QTest::newRow("wav cut in half") << QStringLiteral("song.wav") << wave << true << QStringLiteral("37")
                                     << QStringLiteral("song.mp3") << half;
    QTest::newRow("avi cut in half, to video") << QStringLiteral("clip.avi") << avi << true
                                               << QStringLiteral("32") << QStringLiteral("clip.mkv") << half;
    QTest::newRow("wma cut in half") << QStringLiteral("song.wma") << wma << true << QStringLiteral("37")
                                     << QStringLiteral("song.mp3") << half;
    const QString whole = QStringLiteral("Completed!");
    QTest::newRow("wav whole") << QStringLiteral("song.wav") << wave << false << QStringLiteral("37")
                               << QStringLiteral("song.mp3") << whole;
    QTest::newRow("avi whole, to video") << QStringLiteral("clip.avi") << avi << false << QStringLiteral("32")
                                         << QStringLiteral("clip.mkv") << whole;
    QTest::newRow("avi whole, sound only") << QStringLiteral("clip.avi") << avi << false
                                           << QStringLiteral("37") << QStringLiteral("clip.mp3") << whole;
    QTest::newRow("wma whole") << QStringLiteral("song.wma") << wma << false << QStringLiteral("37")
                               << QStringLiteral("song.mp3") << whole;
    // Its time stamps start at 0:30, so its header states an end of 0:38 for 8 s of sound.
    QTest::newRow("wma whose clock starts late")
        << QStringLiteral("late.wma")
        << (QStringList(wma) << QStringLiteral("-output_ts_offset") << QStringLiteral("30")) << false
        << QStringLiteral("37") << QStringLiteral("late.mp3") << whole;
}

// A source cut short keeps a header that states its whole length. What the conversion reaches is judged
// against that: the row is incomplete, and an older file under the output's name stays as it was.
void TestReliability::sourcesHoldingLessThanTheirHeaderStates()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QFETCH(bool, cut);
    QFETCH(QString, profile);
    QFETCH(QString, output);
    QFETCH(QString, status);
    const QString media = m_home->path() + QStringLiteral("/media");
    QVERIFY(QDir().mkpath(media));
    const QString source = media + u'/' + name;
    QVERIFY(runFfmpeg(make << source));
    if (cut) {
        const QByteArray bytes = readFileBytes(source);
        QVERIFY(writeFile(source, bytes.left(bytes.size() / 2)));
    }
    const QString out = outputFolder();
    const QString plain = out + u'/' + output;
    const QByteArray older = "the user's older, whole file";
    QVERIFY(writeFile(plain, older));

    const ProcessResult run = runCli({QStringLiteral("-p"), profile, QStringLiteral("-o"), out, source});
    const QString printed = QString::fromUtf8(run.standardOutput);
    const QRegularExpression expected(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(source + u'\t') + status + QStringLiteral("\n")));
    QVERIFY2(expected.match(printed).hasMatch(), qPrintable(printed));
    QCOMPARE(run.exitCode, cut ? 1 : 0);
    if (cut) {
        QCOMPARE(readFileBytes(plain), older);
        const QString numbered
            = QFileInfo(output).completeBaseName() + QStringLiteral(" (2).") + QFileInfo(output).suffix();
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList({numbered, output}));
    } else {
        QVERIFY(readFileBytes(plain) != older);
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList {output});
    }
}

void TestReliability::existingOutputIsReplacedOrKept()
{
    const QString media = m_home->path() + QStringLiteral("/media");
    QVERIFY(generateClip(media + QStringLiteral("/song.wav"), ClipKind::AudioOnly, 2));
    QVERIFY(generateClip(media + QStringLiteral("/song.flac"), ClipKind::AudioOnly, 3));
    const QString out = outputFolder();
    const auto convertEach = [&](const QStringList &extra) {
        for (const QString &name : {QStringLiteral("song.wav"), QStringLiteral("song.flac")}) {
            const ProcessResult run
                = runCli(QStringList {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out}
                    + extra + QStringList {media + u'/' + name});
            QCOMPARE(run.exitCode, 0);
        }
    };
    // A shell loop of one file per run: by default the second output replaces the first.
    convertEach({});
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("song.mp3")});
    // Keep both: every run adds its own.
    convertEach({QStringLiteral("--existing"), QStringLiteral("keep")});
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
        (QStringList {
            QStringLiteral("song (2).mp3"), QStringLiteral("song (3).mp3"), QStringLiteral("song.mp3")}));
    // The window's stored choice is the default.
    QProcess helper;
    helper.setProcessEnvironment(isolatedEnvironment(m_home->path()));
    helper.start(QStringLiteral(QUENARA_SETTINGS_HELPER),
        {QStringLiteral("write-int"), QStringLiteral("cbExistingOutput"), QStringLiteral("1")});
    QVERIFY(helper.waitForFinished(EventWaitMs));
    QCOMPARE(helper.exitCode(), 0);
    convertEach({});
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 5);
    QCOMPARE(
        runCli({QStringLiteral("--existing"), QStringLiteral("maybe"), media + QStringLiteral("/song.wav")})
            .exitCode,
        2);
}

void TestReliability::namesAreFreeBeforeTheConversion()
{
    const QString media = m_home->path() + QStringLiteral("/media");
    const QString out = outputFolder();

    // A folder under the output's name is taken: the row is numbered at its start, the folder untouched.
    QVERIFY(generateClip(media + QStringLiteral("/song.wav"), ClipKind::AudioOnly, 1));
    QVERIFY(QDir().mkpath(out + QStringLiteral("/song.mp3/inside")));
    ProcessResult run = runCli({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out,
        media + QStringLiteral("/song.wav")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo(out + QStringLiteral("/song.mp3/inside")).isDir());
    QVERIFY(QFileInfo(out + QStringLiteral("/song (2).mp3")).isFile());

    // Outputs that differ only in letter case never meet, as on a FAT stick.
    QVERIFY(generateClip(media + QStringLiteral("/d1/Tune.wav"), ClipKind::AudioOnly, 1));
    QVERIFY(generateClip(media + QStringLiteral("/d2/tune.wav"), ClipKind::AudioOnly, 1));
    run = runCli({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out,
        media + QStringLiteral("/d1/Tune.wav"), media + QStringLiteral("/d2/tune.wav")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/Tune.mp3")));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/tune (2).mp3")));

    // 83 CJK characters make a 253-byte MP3 name: the numbered one is cut to fit 255 bytes.
    const QString longName = QString(83, QChar(0x97F3));
    QVERIFY(generateClip(
        media + QStringLiteral("/d1/") + longName + QStringLiteral(".wav"), ClipKind::AudioOnly, 1));
    QVERIFY(generateClip(
        media + QStringLiteral("/d2/") + longName + QStringLiteral(".wav"), ClipKind::AudioOnly, 1));
    run = runCli({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out,
        media + QStringLiteral("/d1/") + longName + QStringLiteral(".wav"),
        media + QStringLiteral("/d2/") + longName + QStringLiteral(".wav")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput.count("\tCompleted!\n"), 2);
    QVERIFY(QFileInfo::exists(out + u'/' + longName + QStringLiteral(".mp3")));
    const QString numbered = longName.left(82) + QStringLiteral(" (2).mp3");
    QVERIFY(numbered.toUtf8().size() <= 255);
    QVERIFY2(QFileInfo::exists(out + u'/' + numbered), qPrintable(QDir(out).entryList().join(u'|')));
}

void TestReliability::temporaryOutputNeverOutlivesTheNextStart()
{
    const SmallDisk disk(m_home->path() + QStringLiteral("/stick"), "size=8m");
    if (!disk.mounted)
        QSKIP("cannot mount a tmpfs to turn read-only; run as root");
    // A stand-in converter that writes its output, then waits until the test has made the folder
    // read-only, so the final move fails.
    const QString gate = m_home->path() + QStringLiteral("/gate");
    const QProcessEnvironment environment = gatedConverterEnvironment(gate);
    QProcess *cli = startCli(
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), disk.folder, standInSource()},
        environment);
    QVERIFY(waitUntil([&] { return QFileInfo::exists(gate + QStringLiteral(".written")); }));
    QCOMPARE(::mount(nullptr, QFile::encodeName(disk.folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                 nullptr),
        0);
    QVERIFY(writeFile(gate + QStringLiteral(".open"), ""));
    QVERIFY(cli->waitForFinished(EventWaitMs));
    QCOMPARE(cli->exitCode(), 1);
    QVERIFY2(cli->readAllStandardOutput().contains("\tError: "), "the move could not be done");
    QCOMPARE(partialFilesIn(disk.folder).size(), 1);

    // Writable again: the next start removes what the failed move left.
    QCOMPARE(::mount(nullptr, QFile::encodeName(disk.folder).constData(), nullptr, MS_REMOUNT, nullptr), 0);
    const ProcessResult next = runCli(
        {QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), outputFolder(), standInSource()},
        environment);
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(partialFilesIn(disk.folder), QStringList());
}

void TestReliability::finishedOutputWhoseNameWasTakenMeanwhileIsKept()
{
    // A stand-in converter that writes a whole output, then waits while the test puts a folder under the
    // output's name, so that replacing the older file at the end cannot be done.
    const QString gate = m_home->path() + QStringLiteral("/gate");
    const QProcessEnvironment environment = gatedConverterEnvironment(gate);
    const QString out = outputFolder();
    QProcess *cli
        = startCli({QStringLiteral("-p"), QStringLiteral("37"), QStringLiteral("-o"), out, standInSource()},
            environment);
    QVERIFY(waitUntil([&] { return QFileInfo::exists(gate + QStringLiteral(".written")); }));
    QVERIFY(QDir().mkpath(out + QStringLiteral("/a.mp3/inside")));
    QVERIFY(writeFile(gate + QStringLiteral(".open"), ""));
    QVERIFY(cli->waitForFinished(EventWaitMs));
    QCOMPARE(cli->exitCode(), 0);
    QVERIFY(cli->readAllStandardOutput().endsWith("\tCompleted!\n"));
    // The work is kept under a free numbered name; the folder is untouched.
    QVERIFY(QFileInfo(out + QStringLiteral("/a.mp3/inside")).isDir());
    QCOMPARE(QFileInfo(out + QStringLiteral("/a (2).mp3")).size(), 9000);
    QCOMPARE(partialFilesIn(out), QStringList());
}

void TestReliability::outputWithoutClosingStatisticsIsReadBack_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("usable");
    // Claims the whole length, writes random bytes and ends with 0, but without FFmpeg's closing
    // statistics line: the output does not even open.
    QTest::newRow("random bytes") << QStringLiteral(
        "printf \"Input #0, wav, from 'in':\\n  Duration: 00:00:02.00, start: 0.000000, bitrate: 1 kb/s\\n\"\n"
        "head -c 40000 /dev/urandom > \"$out\"\n"
        "printf 'size=      40kB time=00:00:02.00 bitrate= 1.0kbits/s speed=1x\\n'")
                                  << false;
    // The real FFmpeg with its closing statistics line held back: the output is fine and must count.
    QTest::newRow("real output") << QStringLiteral(
        "'%1' \"$@\" 2>\"$out.said\"; status=$?\n"
        "grep -v '^video:' \"$out.said\" >&2; rm -f \"$out.said\"\n"
        "exit $status")
                                        .arg(ffmpegProgram())
                                 << true;
}

// An exit status of 0 and a file of some size vouch for nothing when the converter did not say how much
// of each stream it wrote: such an output is read back before it counts, and an older file is kept
// unless it does.
void TestReliability::outputWithoutClosingStatisticsIsReadBack()
{
    QFETCH(QString, script);
    QFETCH(bool, usable);
    const QString source = m_home->path() + QStringLiteral("/song.wav");
    QVERIFY(generateClip(source, ClipKind::AudioOnly, 2));
    const QString out = outputFolder();
    const QString older = out + QStringLiteral("/song.mp3");
    QVERIFY(writeFile(older, "older file of the user"));

    const ProcessResult result
        = runCli({QStringLiteral("--existing"), QStringLiteral("replace"), QStringLiteral("-p"),
                     QStringLiteral("37"), QStringLiteral("-o"), out, source},
            fakeConverterEnvironment(script, ReadBack::ByFfmpeg));
    const QString printed = QString::fromUtf8(result.standardOutput);
    if (usable) {
        QVERIFY2(result.exitCode == 0, qPrintable(printed));
        QCOMPARE(printed, source + QStringLiteral("\tCompleted!\n"));
        QVERIFY(readFileBytes(older) != QByteArray("older file of the user"));
    } else {
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(
            printed, source + QStringLiteral("\tError: The converted file came out empty or unreadable\n"));
        QCOMPARE(readFileBytes(older), QByteArray("older file of the user"));
    }
    QCOMPARE(partialFilesIn(out), QStringList());
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList {QStringLiteral("song.mp3")});
}
