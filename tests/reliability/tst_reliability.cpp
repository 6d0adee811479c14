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
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Quenara;
using namespace QuenaraTest;

namespace {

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

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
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

private:
    QProcess *startCli(const QStringList &arguments);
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

QProcess *TestReliability::startCli(const QStringList &arguments)
{
    auto *cli = new QProcess(this);
    cli->setProcessEnvironment(isolatedEnvironment(m_home->path()));
    cli->start(QStringLiteral(QUENARA_CLI_PATH), arguments);
    cli->waitForStarted();
    return cli;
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
        QVERIFY(cli->waitForFinished(120000));
        QCOMPARE(cli->exitCode(), 0);
        finalSizes.insert(profile, QFileInfo(reference + u'/' + finalName).size());
    }
    const qint64 finalSize = finalSizes.value(profile);

    const QString out = m_home->path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    QVERIFY(writeFile(out + u'/' + finalName, "older file of the user"));
    QScopedPointer<QProcess> cli(
        startCli({QStringLiteral("-p"), QString::number(profile), QStringLiteral("-o"), out, source}));
    QVERIFY2(
        waitUntil(
            [&] { return partialSize(out) >= qint64(stage * double(finalSize)) && converterPid(out) != 0; },
            120000),
        "the conversion never reached the stage");

    if (action == QStringLiteral("stop")) {
        ::kill(pid_t(cli->processId()), SIGINT);
        QVERIFY(cli->waitForFinished(10000));
        QCOMPARE(cli->exitCode(), 130);
        QVERIFY(cli->readAllStandardOutput().endsWith("\tStopped\n"));
    } else if (action == QStringLiteral("kill converter")) {
        ::kill(converterPid(out), SIGKILL);
        QVERIFY(cli->waitForFinished(10000));
        QCOMPARE(cli->exitCode(), 1);
        QVERIFY(cli->readAllStandardOutput().contains("\tError"));
    } else {
        cli->kill();
        QVERIFY(cli->waitForFinished(10000));
        QVERIFY(waitUntil([&] { return processesMentioning(out).isEmpty(); }, 2000));
        // The next start removes the partial output the killed program left.
        QScopedPointer<QProcess> next(startCli(
            {QStringLiteral("-p"), QStringLiteral("56"), QStringLiteral("-o"), m_home->path(), m_video}));
        QVERIFY(next->waitForFinished(60000));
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
        QVERIFY2(waitUntil([&] { return converterPid(out) != 0; }, 20000), "no converter started");
        process.kill();
        QVERIFY(process.waitForFinished(5000));
        QVERIFY2(waitUntil([&] { return processesMentioning(out).isEmpty(); }, 2000),
            qPrintable(processesMentioning(out).join(u'\n')));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/clip.webm")));
    }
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
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(cli.readAllStandardOutput().count("\tError: Output file would replace the source file\n"), 2);
    QCOMPARE(QuenaraTest::readFileBytes(folder + QStringLiteral("/song.mp3")), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("song.mp3")});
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
        process.waitForFinished(30000);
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
    QVERIFY(cli.waitForFinished(60000));
    const QByteArray report = cli.readAllStandardOutput();
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY2(report.contains("\tError: No space left on device\n"), report.constData());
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

    TestHost host;
    host.folder = m_home->path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(host.folder));
    // Audio sources go to a video profile, everything else to an audio one.
    ConversionBatch batch(host, nullptr);
    connect(&batch, &ConversionBatch::rowStatusChanged, this, [&](int row, const QString &status) {
        if (status == QStringLiteral("Converting..."))
            host.profile = sources.at(row).endsWith(QStringLiteral("sound.wav")) ? 14 : 37;
    });
    host.profile = 37;
    const BatchRecord record = runBatch(batch, sources, 300000);

    QHash<QString, QString> expected {
        {QStringLiteral("empty.mp4"), QStringLiteral("Error: Invalid data found when processing input")},
        {QStringLiteral("random.avi"), QStringLiteral("Error: Invalid data found when processing input")},
        {QStringLiteral("truncated.mp4"), QStringLiteral("Error: Invalid data found when processing input")},
        {QStringLiteral("notes.avi"), QStringLiteral("Error: Invalid data found when processing input")},
        {QStringLiteral("only sound.wav"), QStringLiteral("Completed!")},
        {QStringLiteral("only picture.mp4"),
            QStringLiteral("Error: Output file #0 does not contain any stream")},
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
    QCOMPARE(partialFilesIn(host.folder), QStringList());
}

void TestReliability::hostileUpdateServers_data()
{
    QTest::addColumn<QString>("behaviour");
    for (const char *behaviour : {"a gigabyte", "one byte a second", "redirect loop",
             "redirect to another scheme", "binary junk", "HTTP/0.9"})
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

    const long before = residentKiB();
    VersionProbe probe;
    QSignalSpy finished(&probe, &VersionProbe::finished);
    QElapsedTimer clock;
    clock.start();
    probe.check(QUrl(server->url()));
    QVERIFY(finished.wait(12000));
    QVERIFY2(clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
    const QString result = finished.first().first().toString();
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

QTEST_GUILESS_MAIN(TestReliability)
#include "tst_reliability.moc"
