#include "conversion/mediaprobe.h"
#include "isolatedhome.h"
#include "platform/processreaper.h"
#include "testsupport.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace Quenara;

// The background look at the sources: what it finds in real clips, what it says of a file that is none,
// and how it holds its processes: in list order, a bounded number at once, within a time limit, each
// ended when its request goes, and none started for a file it knows already.
class TestMediaProbe final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void findsLengthSizeAndPicture_data();
    void findsLengthSizeAndPicture();
    void fileFfmpegCannotReadIsUnreadable();
    void goneFileIsUnknownWithoutAProcess();
    void knownFileStartsNoProcess();
    void cancelledLookEndsItsProcess();
    void slowLookIsEndedAsUnknown();
    void neverMoreProcessesThanTheBound_data();
    void neverMoreProcessesThanTheBound();
    void picturePoint_data();
    void picturePoint();

private:
    // A stand-in converter running `body` as a shell script.
    QString writeScript(const QString &name, const QByteArray &body);
    // Waits for the answer to `ticket` among those `spy` has recorded; its facts.
    static std::optional<MediaFacts> answerFor(QSignalSpy &spy, MediaProbe::Ticket ticket);

    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
    QString m_clips;
};

namespace {

// How long a test waits for an event that must come: only a fault takes that long.
constexpr int EventWaitMs = 300000;

// The width and height a PNG's header states; nothing when the bytes are no PNG.
std::optional<QSize> pngSize(const QByteArray &bytes)
{
    if (bytes.size() < 24 || !bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.mid(12, 4) != "IHDR")
        return std::nullopt;
    const auto *header = reinterpret_cast<const uchar *>(bytes.constData());
    return QSize(int(qFromBigEndian<quint32>(header + 16)), int(qFromBigEndian<quint32>(header + 20)));
}

} // namespace

void TestMediaProbe::initTestCase()
{
    if (QuenaraTest::ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    m_home = std::make_unique<QuenaraTest::IsolatedHome>();
    QVERIFY(m_home->isValid());
    m_clips = m_home->path() + QStringLiteral("/clips");
    using QuenaraTest::ClipKind;
    QVERIFY(QuenaraTest::generateClip(m_clips + QStringLiteral("/both.mp4"), ClipKind::VideoAndAudio, 2.0));
    QVERIFY(QuenaraTest::generateClip(m_clips + QStringLiteral("/picture.mkv"), ClipKind::VideoOnly, 2.0));
    QVERIFY(QuenaraTest::generateClip(m_clips + QStringLiteral("/tone.wav"), ClipKind::AudioOnly, 2.0));
    QVERIFY(QuenaraTest::generateClip(m_clips + QStringLiteral("/blink.mp4"), ClipKind::VideoOnly, 0.2));
}

void TestMediaProbe::cleanupTestCase()
{
    // Whatever a failed test left running is ended with it.
    ProcessReaper::waitForPending(EventWaitMs);
}

QString TestMediaProbe::writeScript(const QString &name, const QByteArray &body)
{
    QString path = m_home->path() + QStringLiteral("/bin/") + name;
    QuenaraTest::writeFile(path, "#!/bin/sh\n" + body + '\n');
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

std::optional<MediaFacts> TestMediaProbe::answerFor(QSignalSpy &spy, MediaProbe::Ticket ticket)
{
    const auto find = [&]() -> std::optional<MediaFacts> {
        for (const QList<QVariant> &answer : std::as_const(spy)) {
            if (answer.at(0).value<MediaProbe::Ticket>() == ticket)
                return answer.at(1).value<MediaFacts>();
        }
        return std::nullopt;
    };
    if (!QTest::qWaitFor([&] { return find().has_value(); }, EventWaitMs))
        return std::nullopt;
    return find();
}

void TestMediaProbe::findsLengthSizeAndPicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSize>("thumbnailSize");

    const QSize testPattern(160, 120);
    // 96 pixels wide, the pattern's 4:3 kept.
    const QSize thumbnail(96, 72);
    QTest::newRow("video with sound")
        << "both.mp4" << int(MediaFacts::Kind::Video) << qint64(2000) << testPattern << thumbnail;
    QTest::newRow("video alone") << "picture.mkv" << int(MediaFacts::Kind::Video) << qint64(2000)
                                 << testPattern << thumbnail;
    QTest::newRow("sound") << "tone.wav" << int(MediaFacts::Kind::Sound) << qint64(2000) << QSize()
                           << QSize();
    // Too short to look into: its first picture.
    QTest::newRow("a fifth of a second")
        << "blink.mp4" << int(MediaFacts::Kind::Video) << qint64(200) << testPattern << thumbnail;
}

void TestMediaProbe::findsLengthSizeAndPicture()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(qint64, durationMs);
    QFETCH(QSize, pictureSize);
    QFETCH(QSize, thumbnailSize);

    MediaProbe probe;
    QSignalSpy answers(&probe, &MediaProbe::probed);
    probe.enqueue(7, m_clips + u'/' + file);
    // Nothing is looked at before the event loop runs: adding rows never waits for FFmpeg.
    QCOMPARE(probe.processesStarted(), 0);
    const std::optional<MediaFacts> facts = answerFor(answers, 7);
    QVERIFY(facts);
    QCOMPARE(int(facts->kind), kind);
    QVERIFY(facts->durationMs);
    // A container rounds its length to its own time base.
    QVERIFY2(qAbs(*facts->durationMs - durationMs) <= 100, qPrintable(QString::number(*facts->durationMs)));
    QCOMPARE(facts->pictureSize, pictureSize);
    if (thumbnailSize.isValid()) {
        const std::optional<QSize> shown = pngSize(facts->thumbnail);
        QVERIFY2(shown, facts->thumbnail.left(16).toHex().constData());
        QCOMPARE(*shown, thumbnailSize);
    } else {
        QVERIFY(facts->thumbnail.isEmpty());
    }
    QCOMPARE(answers.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ProcessReaper::pending(), 0, EventWaitMs);
}

void TestMediaProbe::fileFfmpegCannotReadIsUnreadable()
{
    const QString text = m_home->path() + QStringLiteral("/notes.mp4");
    QVERIFY(QuenaraTest::writeFile(text, "Shopping list: milk, bread, a video converter.\n"));
    MediaProbe probe;
    QSignalSpy answers(&probe, &MediaProbe::probed);
    probe.enqueue(1, text);
    const std::optional<MediaFacts> facts = answerFor(answers, 1);
    QVERIFY(facts);
    QCOMPARE(facts->kind, MediaFacts::Kind::Unreadable);
    QVERIFY(!facts->durationMs);
    QVERIFY(facts->thumbnail.isEmpty());
}

void TestMediaProbe::goneFileIsUnknownWithoutAProcess()
{
    MediaProbe probe;
    QSignalSpy answers(&probe, &MediaProbe::probed);
    probe.enqueue(1, m_home->path() + QStringLiteral("/gone.mp4"));
    const std::optional<MediaFacts> facts = answerFor(answers, 1);
    QVERIFY(facts);
    QCOMPARE(facts->kind, MediaFacts::Kind::Unknown);
    QCOMPARE(probe.processesStarted(), 0);
}

void TestMediaProbe::knownFileStartsNoProcess()
{
    const QString clip = m_home->path() + QStringLiteral("/again.mp4");
    QVERIFY(QFile::copy(m_clips + QStringLiteral("/both.mp4"), clip));
    MediaProbe probe;
    QSignalSpy answers(&probe, &MediaProbe::probed);
    probe.enqueue(1, clip);
    const std::optional<MediaFacts> first = answerFor(answers, 1);
    QVERIFY(first);
    QCOMPARE(first->kind, MediaFacts::Kind::Video);
    const int started = probe.processesStarted();
    QVERIFY(started >= 2);

    // Added again (a row removed and added, a kept list restored): the same answer, no process.
    probe.enqueue(2, clip);
    const std::optional<MediaFacts> second = answerFor(answers, 2);
    QVERIFY(second);
    QCOMPARE(*second, *first);
    QCOMPARE(probe.processesStarted(), started);

    // A file changed since is looked at again.
    QFile file(clip);
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.write(QByteArray(4096, '\0')) == 4096);
    file.close();
    probe.enqueue(3, clip);
    QVERIFY(answerFor(answers, 3));
    QVERIFY(probe.processesStarted() > started);
}

void TestMediaProbe::cancelledLookEndsItsProcess()
{
    // A converter that hangs on every file, and says so in a file when it starts.
    const QString started = m_home->path() + QStringLiteral("/hang-started");
    const QString hang = writeScript(QStringLiteral("hanging-look"),
        "echo started >> '" + QFile::encodeName(started) + "'\nexec sleep 600");
    MediaProbe probe;
    probe.setConverterTool({hang, m_home->path()});
    QSignalSpy answers(&probe, &MediaProbe::probed);
    const QString clip = m_clips + QStringLiteral("/both.mp4");
    probe.enqueue(1, clip);
    probe.enqueue(2, clip);
    probe.enqueue(3, m_clips + QStringLiteral("/tone.wav"));
    QTRY_VERIFY_WITH_TIMEOUT(QuenaraTest::readFileBytes(started).count('\n') == 2, EventWaitMs);
    QCOMPARE(probe.runningCount(), 2);
    QCOMPARE(probe.waitingCount(), 1);

    // The running ones and the waiting one go: nothing answers, nothing is left running.
    probe.cancel(1);
    probe.cancel(3);
    QCOMPARE(probe.runningCount(), 1);
    QCOMPARE(probe.waitingCount(), 0);
    probe.cancelAll();
    QCOMPARE(probe.runningCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ProcessReaper::pending(), 0, EventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(QuenaraTest::processesMentioning(hang).isEmpty(), EventWaitMs);
    // A request after them is answered; theirs never are.
    probe.setConverterTool({QuenaraTest::ffmpegProgram(), m_home->path()});
    probe.enqueue(4, m_clips + QStringLiteral("/tone.wav"));
    QVERIFY(answerFor(answers, 4));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(QuenaraTest::readFileBytes(started).count('\n'), 2);
}

void TestMediaProbe::slowLookIsEndedAsUnknown()
{
    const QString hang = writeScript(QStringLiteral("slow-look"), "exec sleep 600");
    MediaProbe probe;
    probe.setConverterTool({hang, m_home->path()});
    probe.setTimeLimit(200);
    QSignalSpy answers(&probe, &MediaProbe::probed);
    probe.enqueue(1, m_clips + QStringLiteral("/both.mp4"));
    const std::optional<MediaFacts> facts = answerFor(answers, 1);
    QVERIFY(facts);
    QCOMPARE(facts->kind, MediaFacts::Kind::Unknown);
    QTRY_COMPARE_WITH_TIMEOUT(ProcessReaper::pending(), 0, EventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(QuenaraTest::processesMentioning(hang).isEmpty(), EventWaitMs);
    // An unknown answer is not kept: the next look tries again.
    probe.enqueue(2, m_clips + QStringLiteral("/both.mp4"));
    QVERIFY(answerFor(answers, 2));
    QCOMPARE(probe.processesStarted(), 2);
}

void TestMediaProbe::neverMoreProcessesThanTheBound_data()
{
    QTest::addColumn<int>("bound");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("two at once") << 2;
}

void TestMediaProbe::neverMoreProcessesThanTheBound()
{
    QFETCH(int, bound);
    // Each look notes its start and its end in one file: the notes show how many ran at once, whatever
    // the order the machine runs them in.
    const QString notes = m_home->path() + QStringLiteral("/overlap%1").arg(bound);
    const QByteArray file = "'" + QFile::encodeName(notes) + "'";
    const QString look = writeScript(
        QStringLiteral("noting-look"), "echo + >> " + file + "\nsleep 0.2\necho - >> " + file + "\nexit 1");
    MediaProbe probe;
    probe.setConverterTool({look, m_home->path()});
    probe.setSimultaneousLimit(bound);
    QSignalSpy answers(&probe, &MediaProbe::probed);
    QSignalSpy idle(&probe, &MediaProbe::idle);
    constexpr int Files = 7;
    for (int ticket = 1; ticket <= Files; ++ticket) {
        const QString source = m_home->path() + QStringLiteral("/bound%1/%2.mp4").arg(bound).arg(ticket);
        QVERIFY(QuenaraTest::writeFile(source, "x"));
        probe.enqueue(ticket, source);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), Files, EventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(idle.size() > 0, EventWaitMs);
    // Each answered once; one at a time, in the order asked (with more at once, the one that ends first
    // answers first).
    QSet<MediaProbe::Ticket> answered;
    for (int answer = 0; answer < Files; ++answer) {
        const auto ticket = answers.at(answer).at(0).value<MediaProbe::Ticket>();
        answered.insert(ticket);
        if (bound == 1)
            QCOMPARE(ticket, MediaProbe::Ticket(answer + 1));
        // It said nothing about any stream: not a file FFmpeg can read.
        QCOMPARE(answers.at(answer).at(1).value<MediaFacts>().kind, MediaFacts::Kind::Unreadable);
    }
    QCOMPARE(answered.size(), Files);
    int running = 0;
    int most = 0;
    const QByteArray record = QuenaraTest::readFileBytes(notes);
    for (const QByteArray &line : record.split('\n')) {
        running += line == "+" ? 1 : line == "-" ? -1 : 0;
        most = qMax(most, running);
    }
    QCOMPARE(record.count('+'), Files);
    QVERIFY2(most <= bound, record.constData());
}

void TestMediaProbe::picturePoint_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("seconds");
    QTest::newRow("unknown length") << -1.0 << 0.0;
    QTest::newRow("shorter than a second") << 0.5 << 0.0;
    QTest::newRow("a tenth in") << 10.0 << 1.0;
    QTest::newRow("never far in") << 3600.0 << MediaProbe::LatestPictureSeconds;
}

void TestMediaProbe::picturePoint()
{
    QFETCH(double, duration);
    QFETCH(double, seconds);
    QCOMPARE(MediaProbe::pictureSeconds(duration), seconds);
}

QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"
