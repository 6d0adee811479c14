// Holding and letting go of a running batch, stopping it after the current file, the source's date, the
// number of simultaneous conversions chosen for the user, and the list kept across a killed program.
#include "batchfixture.h"
#include "conversion/automaticconversions.h"
#include "conversion/conversionbatch.h"
#include "conversion/liststate.h"
#include "conversion/metadatacarry.h"
#include "conversion/profilecatalogue.h"
#include "isolatedhome.h"
#include "platform/processoruse.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quenara;
using namespace QuenaraTest;

namespace {

// Calls `look` with the process id and the fields after the command's name of every process's
// /proc/PID/stat (state, parent, group, …), and the whole line.
template<typename Look> void forEachProcess(Look look)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!entry.at(0).isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2)
            look(entry.toLongLong(), fields, text);
    }
}

// The FFmpeg processes this test started (children of the test), by process id.
QList<qint64> converterPids(qint64 parent = ::getpid())
{
    QList<qint64> pids;
    forEachProcess([parent, &pids](qint64 pid, const QList<QByteArray> &fields, const QByteArray &text) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The converter itself, not the listing of its encoders, which on a busy machine may use as much
        // processor time before it ends. The arguments are NUL-separated: the view keeps the NULs that a
        // plain string literal would end at.
        static constexpr QByteArrayView InputOption("\0-i\0", 4);
        if (text.contains("(ffmpeg)") && fields.at(1).toLongLong() == parent && fields.at(0) != "Z"
            && commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(InputOption))
            pids.append(pid);
    });
    return pids;
}

// Processor time the process has used, in clock ticks (user + system, /proc/PID/stat fields 14 and 15).
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// The state letters of the live members of a process group (/proc/PID/stat: state, parent, group).
QByteArray groupStates(qint64 group)
{
    QByteArray states;
    forEachProcess([group, &states](qint64, const QList<QByteArray> &fields, const QByteArray &) {
        if (fields.at(2).toLongLong() == group && fields.at(0) != "Z" && fields.at(0) != "X")
            states.append(fields.at(0).at(0));
    });
    return states;
}

// Whether a SIGSTOP holds the whole group: every member has stopped, except one the kernel holds
// uninterruptibly ('D'), as it holds a process in vfork() until its child runs a program; that one
// cannot stop, but it cannot go on either while its child stands stopped.
bool groupHeld(qint64 group)
{
    const QByteArray states = groupStates(group);
    return states.contains('T') && std::all_of(states.cbegin(), states.cend(), [](char state) {
        return state == 'T' || state == 'D';
    });
}

char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    return text.at(text.lastIndexOf(')') + 2);
}

} // namespace

class TestBatchControl final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void automaticChoice_data();
    void automaticChoice();
    void anotherConversionOnlyForIdleCores_data();
    void anotherConversionOnlyForIdleCores();
    void processorUseIsMeasured();
    void automaticBatchGrowsOnlyWhileCoresStandIdle();
    void tagsCarriedOnlyWhereLost();
    void pauseHoldsTheConverterAndResumeLetsItGoOn();
    void stopWorksWhilePaused();
    void stopAfterCurrentLetsRunningRowsFinish();
    void readBackLetsTheEventLoopGoOn_data();
    void readBackLetsTheEventLoopGoOn();
    void endingTheReadBack_data();
    void endingTheReadBack();
    void someRowsOnly();
    void keepsTheSourceDate_data();
    void keepsTheSourceDate();
    void listStateRestores_data();
    void listStateRestores();
    void listStateWritesOnlyChanges();
    void damagedListIsSetAsideOnce();
    void listSurvivesAKilledWindow();
    void cliSuspendsWithItsConverter();

private:
    QString out() const { return (m_home->path() + QStringLiteral("/out")); }
    // A stand-in converter whose read-back of a.wav's output notes its process id in the file "reading",
    // then waits for the file "release" and answers with what it holds; other outputs hold packets.
    // `inVfork`: the noted process waits inside vfork() for a child that does the waiting.
    QString waitingReadBackConverter(bool inVfork = false) const;
    // The process id the waiting read-back noted, 0 until it has.
    qint64 readBackPid() const;
    // A clip whose conversion with the slow 1080p H.264 profile takes minutes.
    QString longVideo();

    std::unique_ptr<IsolatedHome> m_home;
};

void TestBatchControl::init()
{
    m_home = std::make_unique<IsolatedHome>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir().mkpath(out()));
}

void TestBatchControl::cleanup()
{
    m_home.reset();
}

QString TestBatchControl::longVideo()
{
    QString path = m_home->path() + QStringLiteral("/media/long.mkv");
    if (!QFileInfo::exists(path) && !generateClip(path, ClipKind::VideoAndAudio, 300))
        return {};
    return path;
}

void TestBatchControl::automaticChoice_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("expected");
    // Sound only: one conversion per core.
    QTest::newRow("MP3, 1 core") << 37 << 1 << 1;
    QTest::newRow("MP3, 2 cores") << 37 << 2 << 2;
    QTest::newRow("MP3, 16 cores") << 37 << 16 << 16;
    QTest::newRow("AAC, 4 cores") << 0 << 4 << 4;
    QTest::newRow("WMA (no -vn), 4 cores") << 51 << 4 << 4;
    QTest::newRow("WAV, 2 cores") << 56 << 2 << 2;
    QTest::newRow("Vorbis, 8 cores") << 53 << 8 << 8;
    // Picture encoders on one thread: one per core too.
    QTest::newRow("H.263 3GP, 4 cores") << 22 << 4 << 4;
    QTest::newRow("FLV, 2 cores") << 28 << 2 << 2;
    QTest::newRow("WMV, 2 cores") << 52 << 2 << 2;
    // Encoders that spread over every core by themselves: two to start with (the batch adds more when
    // cores stand idle).
    QTest::newRow("x264, 1 core") << 14 << 1 << 1;
    QTest::newRow("x264, 2 cores") << 14 << 2 << 2;
    QTest::newRow("x264, 4 cores") << 14 << 4 << 2;
    QTest::newRow("x264, 16 cores") << 14 << 16 << 2;
    QTest::newRow("PSP (x264 by its format), 4 cores") << 43 << 4 << 2;
    QTest::newRow("DVD (MPEG-2 by its target), 8 cores") << 26 << 8 << 2;
    QTest::newRow("VP8, 4 cores") << 49 << 4 << 2;
    QTest::newRow("no cores reported") << 37 << 0 << 1;
}

void TestBatchControl::automaticChoice()
{
    QFETCH(int, profile);
    QFETCH(int, cores);
    QFETCH(int, expected);
    QCOMPARE(automaticSimultaneousConversions(profile, cores), expected);
}

void TestBatchControl::anotherConversionOnlyForIdleCores_data()
{
    QTest::addColumn<int>("running");
    QTest::addColumn<int>("allowed");
    QTest::addColumn<double>("idleCores");
    QTest::addColumn<bool>("added");
    const int cap = automaticConversionsCap(2);
    QTest::newRow("every slot taken, a core idle") << 2 << 2 << 1.0 << true;
    QTest::newRow("every slot taken, half a core idle") << 2 << 2 << 0.5 << true;
    QTest::newRow("every slot taken, the cores busy") << 2 << 2 << 0.3 << false;
    QTest::newRow("a slot free (a row is starting)") << 1 << 2 << 2.0 << false;
    QTest::newRow("at the cap") << cap << cap << 2.0 << false;
}

void TestBatchControl::anotherConversionOnlyForIdleCores()
{
    QFETCH(int, running);
    QFETCH(int, allowed);
    QFETCH(double, idleCores);
    QFETCH(bool, added);
    QCOMPARE(automaticConversionsCap(2), 4);
    QCOMPARE(shouldAddConversion(running, allowed, automaticConversionsCap(2), idleCores), added);
}

void TestBatchControl::processorUseIsMeasured()
{
#ifndef Q_OS_LINUX
    QSKIP("the processor's use is read on Linux only");
#endif
    ProcessorUse use;
    std::optional<double> idle;
    // A look needs at least one clock tick to have passed.
    for (int tries = 0; tries < 200 && !idle; ++tries) {
        QThread::msleep(50);
        idle = use.idleCoresSinceLastLook();
    }
    QVERIFY(idle.has_value());
    QVERIFY2(*idle >= 0 && *idle <= QThread::idealThreadCount() + 0.01, qPrintable(QString::number(*idle)));
}

// Wired to the batch: with cores standing idle it adds rows up to its cap, one look at a time; with busy
// cores it keeps the number it started with. The converters wait at a gate, so every row started is
// still running when the test counts.
void TestBatchControl::automaticBatchGrowsOnlyWhileCoresStandIdle()
{
    const int cores = idealConversionCores();
    for (const bool idle : {true, false}) {
        const QString gate = m_home->path() + QStringLiteral("/gate");
        QFile::remove(gate);
        const QString converter = writeFakeConverter(m_home->path(), QStringLiteral("gated-ffmpeg"),
            QStringLiteral("printf 'Input #0, wav, from x:\\n  Duration: 00:00:01.00, start: 0\\n'\n"
                           "head -c 9000 /dev/zero > \"$out\"\n"
                           "while [ ! -e '%1' ]; do sleep 0.05; done\n"
                           "printf 'size= 9kB time=00:00:01.00 bitrate= 1\\n'")
                .arg(gate));
        QStringList sources;
        for (int i = 0; i < 2 * cores + 2; ++i) {
            sources << m_home->path() + QStringLiteral("/in%1.wav").arg(i);
            QVERIFY(writeFile(sources.last(), "RIFF"));
        }
        BatchOptions options = mp3Options();
        options.outputFolder = out();
        options.simultaneousConversions = AutomaticConversions;
        options.profile = 37;
        ConversionBatch batch(nullptr);
        batch.setConverterTool({converter, m_home->path()});
        int looks = 0;
        batch.setIdleCoresLook([&] {
            ++looks;
            return std::optional<double>(idle ? double(cores) : 0.1);
        });
        QSet<int> running;
        qsizetype mostRunning = 0;
        connect(&batch, &ConversionBatch::rowStateChanged, this, [&](int row, const RowState &state) {
            if (state.kind == RowState::Kind::Converting)
                running.insert(row);
            else if (state.kind != RowState::Kind::Waiting)
                running.remove(row);
            mostRunning = qMax(mostRunning, running.size());
        });
        QSignalSpy finished(&batch, &ConversionBatch::finished);
        QCOMPARE(batch.start(sources, options), ConversionBatch::StartResult::Started);
        const int expected = idle ? automaticConversionsCap(cores) : cores;
        QTRY_COMPARE_WITH_TIMEOUT(running.size(), qsizetype(expected), 60000);
        if (!idle) {
            // Several more looks at busy cores change nothing.
            const int looksThen = looks;
            QTRY_VERIFY_WITH_TIMEOUT(looks >= looksThen + 4, 60000);
            QCOMPARE(running.size(), qsizetype(expected));
        }
        QVERIFY(writeFile(gate, ""));
        QVERIFY(finished.wait(120000));
        // Never more than the cap, nor more than the cores while they were busy.
        QCOMPARE(mostRunning, qsizetype(expected));
        QCOMPARE(running.size(), 0);
    }
}

void TestBatchControl::tagsCarriedOnlyWhereLost()
{
    const QStringList line = {QStringLiteral("-i"), QStringLiteral("in"), QStringLiteral("out")};
    for (int profile = 0; profile < ProfileCount; ++profile) {
        const QStringList carried = withSourceTagsCarried(line, profile);
        if (profileNeedsTagsCarried(profile))
            QCOMPARE(carried,
                QStringList({QStringLiteral("-i"), QStringLiteral("in"), QStringLiteral("-map_metadata"),
                    QStringLiteral("0"), QStringLiteral("out")}));
        else
            QCOMPARE(carried, line);
    }
}

void TestBatchControl::pauseHoldsTheConverterAndResumeLetsItGoOn()
{
    if (ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString source = longVideo();
    QVERIFY(!source.isEmpty());
    BatchOptions options = mp3Options();
    options.outputFolder = out();
    options.profile = 11; // 1080p H.264, preset slow
    ConversionBatch batch(nullptr);
    BatchRecord record;
    recordBatch(batch, record);
    QSignalSpy finished(&batch, &ConversionBatch::finished);
    QCOMPARE(batch.start({source}, options), ConversionBatch::StartResult::Started);
    qint64 pid = 0;
    const auto converting = [&pid] {
        const QList<qint64> pids = converterPids();
        pid = pids.isEmpty() ? 0 : pids.first();
        return pid != 0 && cpuTicks(pid) > 20;
    };
    QTRY_VERIFY_WITH_TIMEOUT(converting(), 60000);

    batch.pause();
    QVERIFY(batch.isPaused());
    QCOMPARE(record.states.last().second.kind, RowState::Kind::Paused);
    QVERIFY(record.commands.last().resume && !record.commands.last().pause);
    QTRY_COMPARE_WITH_TIMEOUT(processState(pid), 'T', 30000);
    const qint64 held = cpuTicks(pid);
    // The converter's processor time stands still while it is held.
    QTest::qWait(1500);
    QCOMPARE(cpuTicks(pid), held);
    QCOMPARE(finished.count(), 0);

    batch.resume();
    QCOMPARE(record.states.last().second.kind, RowState::Kind::Converting);
    QTRY_VERIFY_WITH_TIMEOUT(cpuTicks(pid) > held, 30000);
    QCOMPARE(processState(pid) == 'T', false);
    QCOMPARE(finished.count(), 0);
    batch.stop();
    QVERIFY(finished.wait(60000));
    QCOMPARE(record.finalStatus(0), QStringLiteral("Stopped"));
}

void TestBatchControl::stopWorksWhilePaused()
{
    if (ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString source = longVideo();
    QVERIFY(!source.isEmpty());
    BatchOptions options = mp3Options();
    options.outputFolder = out();
    options.profile = 11;
    ConversionBatch batch(nullptr);
    BatchRecord record;
    recordBatch(batch, record);
    QSignalSpy finished(&batch, &ConversionBatch::finished);
    QCOMPARE(batch.start({source, source}, options), ConversionBatch::StartResult::Started);
    QTRY_VERIFY_WITH_TIMEOUT(!converterPids().isEmpty(), 60000);
    const qint64 pid = converterPids().value(0);
    batch.pause();
    QTRY_COMPARE_WITH_TIMEOUT(processState(pid), 'T', 30000);
    batch.stop();
    QVERIFY(finished.wait(60000));
    QCOMPARE(record.finalStatus(0), QStringLiteral("Stopped"));
    QCOMPARE(record.finalStatus(1), QStringLiteral("Not started"));
    QVERIFY(!batch.ranToEnd());
    QTRY_VERIFY_WITH_TIMEOUT(converterPids().isEmpty(), 30000);
    QCOMPARE(partialFilesIn(out()), QStringList());
}

void TestBatchControl::stopAfterCurrentLetsRunningRowsFinish()
{
    if (ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    QStringList sources;
    for (const QString &name : {QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")}) {
        sources.append((m_home->path() + QStringLiteral("/media/") + name));
        QVERIFY(generateClip(sources.last(), ClipKind::AudioOnly, 3));
    }
    BatchOptions options = mp3Options();
    options.outputFolder = out();
    RecordingActions actions;
    options.shutdownWhenDone = true;
    ConversionBatch batch(&actions);
    BatchRecord record;
    recordBatch(batch, record);
    connect(&batch, &ConversionBatch::rowStateChanged, this, [&batch](int row, const RowState &state) {
        if (row == 0 && state.kind == RowState::Kind::Converting)
            batch.stopAfterCurrent();
    });
    QSignalSpy finished(&batch, &ConversionBatch::finished);
    QCOMPARE(batch.start(sources, options), ConversionBatch::StartResult::Started);
    QVERIFY(finished.wait(60000));
    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));
    QCOMPARE(record.finalStatus(1), QStringLiteral("Not started"));
    QCOMPARE(record.finalStatus(2), QStringLiteral("Not started"));
    QVERIFY(QFileInfo::exists(out() + QStringLiteral("/a.mp3")));
    QVERIFY(!QFileInfo::exists(out() + QStringLiteral("/b.mp3")));
    // Not every row had its turn: the machine stays on.
    QVERIFY(!batch.ranToEnd());
    QVERIFY(!actions.calls.contains(QStringLiteral("shutdown")));
}

QString TestBatchControl::waitingReadBackConverter(bool inVfork) const
{
    const QString home = m_home->path();
    const QString waiting = inVfork
        ? QStringLiteral("    exec '%1' '%2' ;;\n").arg(QStringLiteral(QUENARA_VFORK_READBACK), home)
        : QStringLiteral("    echo $$ > '%1/reading.new' && mv '%1/reading.new' '%1/reading'\n"
                         "    while [ ! -e '%1/release' ]; do sleep 0.05; done\n"
                         "    cat '%1/release' ;;\n")
              .arg(home);
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "[ \"$1\" = -hide_banner ] && exit 0\n"
                                          "for out; do :; done\n"
                                          "if [ \"$out\" = - ]; then\n"
                                          "  case \"$*\" in\n"
                                          "  *-a.mp3\\ *)\n")
        + waiting
        + QStringLiteral("  *) echo '  Input stream #0:0 (audio): 1 packets read (9 bytes);' ;;\n"
                         "  esac\n"
                         "  exit 0\n"
                         "fi\n"
                         "printf 'Input #0\\n  Duration: 00:00:02.00, start: 0\\n'\n"
                         "head -c 9000 /dev/zero > \"$out\"\n");
    QString path = home + QStringLiteral("/bin/reading-ffmpeg");
    if (!writeFile(path, script.toUtf8()))
        return {};
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

qint64 TestBatchControl::readBackPid() const
{
    QFile noted(m_home->path() + QStringLiteral("/reading"));
    return noted.open(QIODevice::ReadOnly) ? noted.readAll().trimmed().toLongLong() : 0;
}

void TestBatchControl::readBackLetsTheEventLoopGoOn_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("inVfork");
    QTest::addColumn<QString>("status");

    const QByteArray packets("  Input stream #0:0 (audio): 1 packets read (9 bytes);\n");
    QTest::newRow("packets found") << packets << false << false << QStringLiteral("Completed!");
    QTest::newRow("no packet") << QByteArray() << false << false
                               << QStringLiteral("Error: The converted file came out empty or unreadable");
    QTest::newRow("held meanwhile") << packets << true << false << QStringLiteral("Completed!");
    // The read-back's first process waits in vfork() for a child that has not yet run its program (a
    // shell starting a command): the hold stops the child, and the group stands still all the same.
    QTest::newRow("held meanwhile, its first process in vfork")
        << packets << true << true << QStringLiteral("Completed!");
}

// A finished output read back by the converter does not hold the batch's thread: the row stays as it was,
// the other row finishes, a pause holds the read-back, and the answer, given only once the test's own
// event handling has let it go, decides the row.
void TestBatchControl::readBackLetsTheEventLoopGoOn()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, held);
    QFETCH(bool, inVfork);
    QFETCH(QString, status);
    const QStringList sources {
        m_home->path() + QStringLiteral("/media/a.wav"), m_home->path() + QStringLiteral("/media/b.wav")};
    for (const QString &source : sources)
        QVERIFY(writeFile(source, "RIFF"));
    BatchOptions options = mp3Options();
    options.outputFolder = out();
    options.simultaneousConversions = 2;
    ConversionBatch batch(nullptr);
    batch.setConverterTool({waitingReadBackConverter(inVfork), m_home->path()});
    // The read-back waits for the test, however long a busy machine takes.
    batch.setReadBackLimit(300000);
    BatchRecord record;
    recordBatch(batch, record);
    QSignalSpy finished(&batch, &ConversionBatch::finished);
    QCOMPARE(batch.start(sources, options), ConversionBatch::StartResult::Started);
    QTRY_VERIFY_WITH_TIMEOUT(readBackPid() > 0 && record.finalStatus(1) == u"Completed!", 300000);
    const qint64 pid = readBackPid();
    const auto lastStateOfA = [&record] {
        RowState::Kind kind = RowState::Kind::Waiting;
        for (const auto &[row, state] : std::as_const(record.states)) {
            if (row == 0)
                kind = state.kind;
        }
        return kind;
    };
    // The row reads as it did while its converter ran; no new state.
    QCOMPARE(lastStateOfA(), RowState::Kind::Converting);
    QCOMPARE(finished.count(), 0);
    if (held) {
        batch.pause();
        QCOMPARE(lastStateOfA(), RowState::Kind::Paused);
        // The whole group, not only the noted process: a shell caught starting a command waits in the
        // kernel for its child, and only the child stops.
        QTRY_VERIFY_WITH_TIMEOUT(groupHeld(pid), 300000);
        batch.resume();
        QCOMPARE(lastStateOfA(), RowState::Kind::Converting);
        QTRY_VERIFY_WITH_TIMEOUT(!groupStates(pid).contains('T'), 300000);
    }
    // Let go from a timer: only an event loop that runs while the read-back waits gets there.
    // The answer appears whole: a stand-in that sees the file while it is still being written would
    // read it empty.
    QTimer::singleShot(0, this, [this, answer] {
        const QString release = m_home->path() + QStringLiteral("/release");
        QVERIFY(writeFile(release + QStringLiteral(".new"), answer));
        QVERIFY(QFile::rename(release + QStringLiteral(".new"), release));
    });
    QVERIFY(finished.wait(300000));
    QCOMPARE(record.finalStatus(0), status);
    QCOMPARE(QFileInfo::exists(out() + QStringLiteral("/a.mp3")), status == u"Completed!");
    QVERIFY(QFileInfo::exists(out() + QStringLiteral("/b.mp3")));
    QCOMPARE(partialFilesIn(out()), QStringList());
}

void TestBatchControl::endingTheReadBack_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("status");

    QTest::newRow("Stop") << "stop" << QStringLiteral("Stopped");
    QTest::newRow("window closed") << "close" << QStringLiteral("Stopped");
    // A read-back without an answer vouches for nothing, and the stand-in wrote no statistics.
    QTest::newRow("out of time") << "time"
                                 << QStringLiteral("Error: The converted file came out empty or unreadable");
}

// Stop, the window's close and the time limit end a read-back at once: its process is killed (with
// whatever it started), and a stopped row keeps no output, not even a partial one.
void TestBatchControl::endingTheReadBack()
{
    QFETCH(QString, end);
    QFETCH(QString, status);
    const QString source = m_home->path() + QStringLiteral("/media/a.wav");
    QVERIFY(writeFile(source, "RIFF"));
    BatchOptions options = mp3Options();
    options.outputFolder = out();
    ConversionBatch batch(nullptr);
    batch.setConverterTool({waitingReadBackConverter(), m_home->path()});
    batch.setReadBackLimit(end == u"time" ? 1 : 300000);
    BatchRecord record;
    recordBatch(batch, record);
    QSignalSpy finished(&batch, &ConversionBatch::finished);
    QCOMPARE(batch.start({source}, options), ConversionBatch::StartResult::Started);
    if (end != u"time") {
        QTRY_VERIFY_WITH_TIMEOUT(readBackPid() > 0, 300000);
        QCOMPARE(finished.count(), 0);
        if (end == u"stop")
            batch.stop();
        else
            batch.requestClose();
    }
    QVERIFY(finished.wait(300000));
    QCOMPARE(record.finalStatus(0), status);
    QCOMPARE(QFileInfo::exists(out() + QStringLiteral("/a.mp3")), status == u"Completed!");
    QCOMPARE(partialFilesIn(out()), QStringList());
    // The read-back (when it got as far as noting itself) is gone, and reaped.
    if (const qint64 pid = readBackPid())
        QTRY_COMPARE_WITH_TIMEOUT(processState(pid), char(0), 300000);
    QVERIFY(!QFileInfo::exists(m_home->path() + QStringLiteral("/release")));
}

void TestBatchControl::someRowsOnly()
{
    if (ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    QStringList sources;
    for (const QString &name : {QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")}) {
        sources.append((m_home->path() + QStringLiteral("/media/") + name));
        QVERIFY(generateClip(sources.last(), ClipKind::AudioOnly, 1));
    }
    BatchOptions options = mp3Options();
    options.outputFolder = out();
    ConversionBatch batch(nullptr);
    BatchRecord record;
    recordBatch(batch, record);
    QSignalSpy finished(&batch, &ConversionBatch::finished);
    QCOMPARE(batch.startRows(sources, {1}, options), ConversionBatch::StartResult::Started);
    QVERIFY(finished.wait(60000));
    for (const auto &[row, state] : std::as_const(record.states))
        QCOMPARE(row, 1);
    QCOMPARE(record.finalStatus(1), QStringLiteral("Completed!"));
    QVERIFY(QFileInfo::exists(out() + QStringLiteral("/b.mp3")));
    QVERIFY(!QFileInfo::exists(out() + QStringLiteral("/a.mp3")));
    QVERIFY(batch.ranToEnd());
    QCOMPARE(batch.startRows(sources, {}, options), ConversionBatch::StartResult::NoFiles);
}

void TestBatchControl::keepsTheSourceDate_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept") << true;
    QTest::newRow("not kept (the default)") << false;
}

void TestBatchControl::keepsTheSourceDate()
{
    if (ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    QFETCH(bool, keep);
    const QString source = (m_home->path() + QStringLiteral("/media/old tune.wav"));
    QVERIFY(generateClip(source, ClipKind::AudioOnly, 1));
    // 2001-09-09 01:46:40.123456789 UTC.
    struct timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);
    BatchOptions options = mp3Options();
    options.outputFolder = out();
    options.keepSourceDate = keep;
    ConversionBatch batch(nullptr);
    const BatchRecord record = runBatch(batch, {source}, options);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));
    struct stat output
    {
    };
    QCOMPARE(::stat(QFile::encodeName(out() + QStringLiteral("/old tune.mp3")).constData(), &output), 0);
    if (keep) {
        QCOMPARE(qint64(output.st_mtim.tv_sec), qint64(1000000000));
        QCOMPARE(qint64(output.st_mtim.tv_nsec), qint64(123456789));
    } else {
        QVERIFY(output.st_mtim.tv_sec > 1000000000);
    }
}

void TestBatchControl::listStateRestores_data()
{
    QTest::addColumn<RowState>("saved");
    QTest::addColumn<RowState>("restored");
    using Kind = RowState::Kind;
    QTest::newRow("ready") << RowState(Kind::Ready) << RowState(Kind::Ready);
    QTest::newRow("waiting") << RowState(Kind::Waiting) << RowState(Kind::NotStarted);
    QTest::newRow("converting") << RowState(Kind::Converting) << RowState(Kind::Interrupted);
    QTest::newRow("paused") << RowState(Kind::Paused) << RowState(Kind::Interrupted);
    QTest::newRow("completed") << RowState(Kind::Completed) << RowState(Kind::Completed);
    QTest::newRow("incomplete") << RowState::incomplete(12.5, 60) << RowState::incomplete(12.5, 60);
    QTest::newRow("stopped") << RowState(Kind::Stopped) << RowState(Kind::Stopped);
    QTest::newRow("not started") << RowState(Kind::NotStarted) << RowState(Kind::NotStarted);
    QTest::newRow("failed with its reason")
        << RowState::failed(FailureReason::KnownFailure, QStringLiteral("Invalid data found"))
        << RowState::failed(FailureReason::KnownFailure, QStringLiteral("Invalid data found"));
}

void TestBatchControl::listStateRestores()
{
    QFETCH(RowState, saved);
    QFETCH(RowState, restored);
    const QString folder = (m_home->path() + QStringLiteral("/state"));
    const QString path = QStringLiteral("/media/ünïcode \"quoted\"\n name.mkv");
    QVERIFY(ListState(folder).save({{path, saved}, {QStringLiteral("/b.wav"), RowState()}}));
    const QList<ListState::Row> rows = ListState(folder).load();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).path, path);
    QCOMPARE(rows.at(0).state, restored);
    QCOMPARE(QFileInfo(ListState(folder).filePath()).permissions() & QFileDevice::ReadOther,
        QFileDevice::Permissions());
}

void TestBatchControl::listStateWritesOnlyChanges()
{
    const QString folder = (m_home->path() + QStringLiteral("/state"));
    ListState state(folder);
    const QList<ListState::Row> rows = {{QStringLiteral("/a.wav"), RowState(RowState::Kind::Completed)}};
    QVERIFY(state.save(rows));
    QFile::remove(state.filePath());
    // The same list again: nothing is written.
    QVERIFY(state.save(rows));
    QVERIFY(!QFileInfo::exists(state.filePath()));
    // A cleared list stays cleared: an empty file, an empty list at the next start.
    QVERIFY(state.save({}));
    QVERIFY(QFileInfo::exists(state.filePath()));
    QCOMPARE(ListState(folder).load(), QList<ListState::Row>());
    // No file at all is an empty list too, and nothing is set aside.
    QFile::remove(state.filePath());
    QCOMPARE(ListState(folder).load(), QList<ListState::Row>());
    QVERIFY(!QFileInfo::exists(state.damagedFilePath()));
}

void TestBatchControl::damagedListIsSetAsideOnce()
{
    const QString folder = (m_home->path() + QStringLiteral("/state"));
    ListState state(folder);
    const QList<QByteArray> damages {QByteArray("{\"version\":1,\"rows\":[{\"path\":"),
        QByteArray("\x00\xff garbage", 10),
        QByteArray("{\"version\":1,\"rows\":[{\"path\":\"/a\",\"state\":\"exploded\"}]}")};
    for (qsizetype i = 0; i < damages.size(); ++i) {
        const QByteArray &damage = damages.at(i);
        QVERIFY(writeFile(state.filePath(), damage));
        // A row whose state this version does not know is kept as Ready; nothing else can be kept.
        const QList<ListState::Row> expected = i == 2
            ? QList<ListState::Row> {{QStringLiteral("/a"), RowState(RowState::Kind::Ready)}}
            : QList<ListState::Row>();
        QCOMPARE(state.load(), expected);
        QVERIFY(!QFileInfo::exists(state.filePath()));
        // Set aside once, as it was, readable by its owner only; earlier copies stay.
        QCOMPARE(readFileBytes(state.damagedFilePath(int(i) + 1)), damage);
        QCOMPARE(QFileInfo(state.damagedFilePath(int(i) + 1)).permissions() & 0x7077,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), i + 1);
    }
}

void TestBatchControl::listSurvivesAKilledWindow()
{
    if (ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString shortClip = (m_home->path() + QStringLiteral("/media/short.wav"));
    QVERIFY(generateClip(shortClip, ClipKind::AudioOnly, 1));
    const QString source = longVideo();
    QVERIFY(!source.isEmpty());
    const QString folder = (m_home->path() + QStringLiteral("/state"));

    // The windowed program converts the short clip, then the long one, and is killed in the middle of it.
    QProcess window;
    QProcessEnvironment environment = isolatedEnvironment(m_home->path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUENARA_TEST_LIST_FOLDER"), folder);
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(QUENARA_GUIDRIVER_PATH), {QStringLiteral("11"), out(), shortClip, source});
    QVERIFY(window.waitForStarted());
    const QString file = ListState(folder).filePath();
    QTRY_VERIFY_WITH_TIMEOUT(
        readFileBytes(file).contains("\"completed\"") && readFileBytes(file).contains("\"converting\""),
        120000);
    window.kill();
    QVERIFY(window.waitForFinished(60000));

    const QList<ListState::Row> rows = ListState(folder).load();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).path, shortClip);
    QCOMPARE(rows.at(0).state, RowState(RowState::Kind::Completed));
    QCOMPARE(rows.at(1).path, source);
    // Cut off with the program: it says so, and Convert remaining takes it again.
    QCOMPARE(rows.at(1).state, RowState(RowState::Kind::Interrupted));
    QVERIFY(ListState::isRemaining(rows.at(1).state));
    QVERIFY(!ListState::isRemaining(rows.at(0).state));
}

void TestBatchControl::cliSuspendsWithItsConverter()
{
    if (ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString source = longVideo();
    QVERIFY(!source.isEmpty());
    QProcess cli;
    cli.setProcessEnvironment(isolatedEnvironment(m_home->path()));
    // A job of its own, as a shell starts it. The kernel discards a stop signal sent to a process group
    // that no job-control parent watches (an orphaned one, as a test run from a script may be): there the
    // program rightly goes on, and nothing here could be shown.
    cli.setChildProcessModifier([] { ::setpgid(0, 0); });
    cli.start(QStringLiteral(QUENARA_CLI_PATH),
        {QStringLiteral("-p"), QStringLiteral("11"), QStringLiteral("-o"), out(), source});
    QVERIFY(cli.waitForStarted());
    qint64 pid = 0;
    const auto converting = [&] {
        pid = converterPids(cli.processId()).value(0);
        return pid != 0 && cpuTicks(pid) > 20;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(converting(), qPrintable(QString::fromUtf8(cli.readAllStandardError())), 60000);

    // Ctrl+Z: the converter is held, then the program stops itself.
    ::kill(pid_t(cli.processId()), SIGTSTP);
    QTRY_COMPARE_WITH_TIMEOUT(processState(cli.processId()), 'T', 30000);
    QTRY_COMPARE_WITH_TIMEOUT(processState(pid), 'T', 30000);
    const qint64 held = cpuTicks(pid);
    QTest::qWait(1500);
    QCOMPARE(cpuTicks(pid), held);

    // fg: both go on.
    ::kill(pid_t(cli.processId()), SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(cpuTicks(pid) > held, 30000);
    QVERIFY(processState(cli.processId()) != 'T');
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 130);
    QVERIFY(cli.readAllStandardOutput().endsWith("\tStopped\n"));
}

QTEST_GUILESS_MAIN(TestBatchControl)
#include "tst_batchcontrol.moc"
