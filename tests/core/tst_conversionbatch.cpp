/*
 * Runs whole batches through ConversionBatch, some with the installed FFmpeg and some with shell
 * scripts standing in for it, and judges them by what is left behind: row statuses, files in the
 * output folder, commands offered and end actions called. Each test gets a fresh home folder and
 * fresh options, creates its sources there, connects its handlers and only then calls runBatch,
 * whose BatchRecord holds what the rows reported. Handlers connected before the run act in the
 * middle of it, to stop the batch, change its options or delete its folder. Most tests also check
 * that no partial output stays on disk.
 */
#include "batchfixture.h"
#include "conversion/conversionbatch.h"
#include "conversion/encoderadaptation.h"
#include "conversion/encoderlistingcache.h"
#include "conversion/partialoutput.h"
#include "conversion/profilecatalogue.h"
#include "isolatedhome.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif

using namespace Quenara;
using namespace QuenaraTest;

namespace {

// A converter that takes its time: three seconds of progress, writing its output as it goes.
const QString SlowConverter = QStringLiteral("printf 'Input #0\\n  Duration: 00:00:03.00, start: 0\\n'\n"
                                             "i=0\n"
                                             "while [ $i -lt 30 ]; do\n"
                                             "  printf 'size= 1kB time=00:00:0%d.00 bitrate=1\\r' $((i/10))\n"
                                             "  head -c 1000 /dev/zero >> \"$out\"\n"
                                             "  sleep 0.1\n"
                                             "  i=$((i+1))\n"
                                             "done\n");

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test function and again
// around each of its data rows. A test may therefore change m_options or fill m_home freely, as
// nothing of it reaches the next row.
class TestConversionBatch final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void convertsAudioAndVideoReadingTheProfileForEachRow();
    void unreadableSourcesFailAndKeepOlderOutput_data();
    void unreadableSourcesFailAndKeepOlderOutput();
    void oddNamesConvert();
    void outputNamedLikeTheSourceGetsANumber_data();
    void outputNamedLikeTheSourceGetsANumber();
    void shortSoundsKeepTheirCompleteOutput_data();
    void shortSoundsKeepTheirCompleteOutput();
    void judgedByLogExitAndSize_data();
    void judgedByLogExitAndSize();
    void outputGoesToDiskWhileTheConverterCloses();
    void converterThatCannotStartFailsAtOnce_data();
    void converterThatCannotStartFailsAtOnce();
    void stopDuringTheSecondOfThree();
    void twoAtOnceConvertEveryFile();
    void stopWithTwoRunningLeavesNothing();
    void outputFolderRemovedDuringTheBatch();
    void closeRequestEndsLikeStop();
    void refusesToStartWithoutFilesOrFolder();
    void refusedEncoderIsListedAgain();

private:
    // Joins a name to the current home folder, so it can be called only between init and cleanup,
    // while m_home is set. It creates nothing: folders have to be made by the caller or by the
    // helper that writes the file.
    QString path(const QString &name) const { return m_home->path() + u'/' + name; }
    std::unique_ptr<ConversionBatch> makeBatch();

    // Replaced for each test and data row. Paths kept from an earlier home are useless afterwards,
    // which is why m_out is computed again in init.
    std::unique_ptr<IsolatedHome> m_home;
    // The starting options of the current test. Tests edit them before runBatch, and some handlers
    // read or edit them during the run through the captured this.
    BatchOptions m_options;
    // Batches hold a pointer to this object, so it has to outlive them. It does, because makeBatch
    // hands each batch to a local variable of the test while this is a member. It is shared by all
    // tests, hence the clearing of its calls in init.
    RecordingActions m_actions;
    QString m_out;
};

void TestConversionBatch::initTestCase()
{
    // A skip in initTestCase skips the whole class, including the tests that would need only a
    // scripted converter.
    if (ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
}

void TestConversionBatch::init()
{
    m_home = std::make_unique<IsolatedHome>();
    // A failed check in init makes Qt Test pass over the test function itself, so no test runs
    // against a home that could not be made.
    QVERIFY(m_home->isValid());
    m_out = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(m_out));
    // Starting again from mp3Options undoes a profile, a shutdown flag or a number of simultaneous
    // conversions set by the test before. The output folder has to be filled in after it, since
    // this assignment replaces the whole structure.
    m_options = mp3Options();
    m_options.outputFolder = m_out;
    m_actions.calls.clear();
}

void TestConversionBatch::cleanup()
{
    // Gives the home up at the end of each test, the last one included, instead of leaving it
    // until the next init replaces it.
    m_home.reset();
}

std::unique_ptr<ConversionBatch> TestConversionBatch::makeBatch()
{
    // Gives the batch the recording actions, so asking for a shutdown adds an entry to a list that
    // the test can read.
    return std::make_unique<ConversionBatch>(&m_actions);
}

void TestConversionBatch::convertsAudioAndVideoReadingTheProfileForEachRow()
{
    QVERIFY(generateClip(path(QStringLiteral("media/tone.wav")), ClipKind::AudioOnly, 2));
    QVERIFY(generateClip(path(QStringLiteral("media/clip.mp4")), ClipKind::VideoAndAudio, 2));
    auto batch = makeBatch();
    // A profile chosen while the batch runs applies from the next row on.
    connect(batch.get(), &ConversionBatch::rowStateChanged, this,
        [this, running = batch.get()](int row, const RowState &state) {
            // Row 1 has already announced that it is converting when the profile changes, and the
            // test still expects clip.avi from it. The batch must therefore read the profile after
            // this signal: choosing it earlier would give row 1 the MP3 profile that row 0 had.
            if (row == 1 && state.kind == RowState::Kind::Converting) {
                m_options.profile = 23;
                running->setOptions(m_options);
            }
        });
    const BatchRecord record = runBatch(
        *batch, {path(QStringLiteral("media/tone.wav")), path(QStringLiteral("media/clip.mp4"))}, m_options);

    QCOMPARE(
        record.statusesOf(0), (QStringList {QStringLiteral("Converting..."), QStringLiteral("Completed!")}));
    QCOMPARE(
        record.statusesOf(1), (QStringList {QStringLiteral("Converting..."), QStringLiteral("Completed!")}));
    QVERIFY(QFileInfo(m_out + QStringLiteral("/tone.mp3")).size() > 5000);
    QVERIFY(QFileInfo(m_out + QStringLiteral("/clip.avi")).size() > 5000);
    // Counts hidden files too, so a partial output left beside the two results would make it
    // three.
    QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QVERIFY(record.maximums.contains(2));

    // The first set of commands must belong to the running batch and the last to the idle one, so
    // at least two announcements are needed for the comparison to mean anything.
    QVERIFY(record.commands.size() >= 2);
    const BatchCommands running = record.commands.first();
    QVERIFY(!running.add && !running.remove && !running.clear && !running.convert && running.stop);
    const BatchCommands idle = record.commands.last();
    QVERIFY(idle.add && idle.remove && idle.clear && idle.convert && !idle.stop);
    QVERIFY(m_actions.calls.isEmpty());
    QVERIFY(batch->ranToEnd());

    // A batch that gave every row its turn switches the machine off when asked to.
    m_options.shutdownWhenDone = true;
    // The same batch object is started a second time, which also shows that a finished batch can
    // be reused. The actions were still empty just before, so the single shutdown entry comes from
    // this run.
    runBatch(*batch, {path(QStringLiteral("media/tone.wav"))}, m_options);
    QCOMPARE(m_actions.calls, QStringList {QStringLiteral("shutdown")});
}

void TestConversionBatch::unreadableSourcesFailAndKeepOlderOutput_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("status");
    QByteArray junk(64 * 1024, Qt::Uninitialized);
    // Fills the buffer, which starts uninitialised, with the same bytes on each run. The values
    // step by 138 modulo 251: 13, 151, then 289 - 251 = 38, and the pattern repeats after 251
    // bytes.
    for (qsizetype i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("random bytes") << junk << true
                                  << "Error: This file is damaged, or is not a video or sound file";
    QTest::newRow("empty file") << QByteArray() << true
                                << "Error: This file is damaged, or is not a video or sound file";
    // The contents are not used here: with exists false the source is never written, and the row
    // has to fail for a missing file instead of an unreadable one.
    QTest::newRow("deleted since it was listed")
        << QByteArray() << false << "Error: The file or the output folder no longer exists";
}

void TestConversionBatch::unreadableSourcesFailAndKeepOlderOutput()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, exists);
    QFETCH(QString, status);
    const QString source = path(QStringLiteral("media/song.wav"));
    if (exists)
        QVERIFY(writeFile(source, contents));
    // The user's older file under the final name is not touched by a failed conversion.
    QVERIFY(writeFile(m_out + QStringLiteral("/song.mp3"), "precious"));

    auto batch = makeBatch();
    const BatchRecord record = runBatch(*batch, {source}, m_options);
    QCOMPARE(record.finalStatus(0), status);
    // song.wav converts to song.mp3, the very name the older file has. Finding its bytes unchanged
    // shows that a failing row neither empties nor replaces the file at the final name.
    QCOMPARE(QuenaraTest::readFileBytes(m_out + QStringLiteral("/song.mp3")), QByteArray("precious"));
    QVERIFY(partialFilesIn(m_out).isEmpty());
}

void TestConversionBatch::oddNamesConvert()
{
    // One name with several traps: a leading hyphen that could be taken for an option, quotes, two
    // forms of command substitution, a semicolon, a non-ASCII letter and a line break.
    const QString name = QString::fromUtf8("-it's \"$(touch x)\" `id`; été\nnew.wav");
    const QString folder = path(QString::fromUtf8("my media/dossier été"));
    QVERIFY(generateClip(folder + u'/' + name, ClipKind::AudioOnly, 1));
    // The folder is really called this, with the dollar sign in it. If the variable were expanded
    // on the way to the converter, the output would not be found under the literal name below.
    m_options.outputFolder = path(QStringLiteral("out folder $HOME"));
    QVERIFY(QDir().mkpath(m_options.outputFolder));

    auto batch = makeBatch();
    const BatchRecord record = runBatch(*batch, {folder + u'/' + name}, m_options);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));
    QVERIFY(QFileInfo(m_options.outputFolder + QString::fromUtf8("/-it's \"$(touch x)\" `id`; été\nnew.mp3"))
                .size()
        > 5000);
    // A shell that expanded the source's name would run touch and leave a file called x. This
    // looks for it in the home folder.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("x"))));
}

void TestConversionBatch::outputNamedLikeTheSourceGetsANumber_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("same folder, same extension") << "same";
    QTest::newRow("through a linked folder") << "symlink";
    QTest::newRow("through a hard link") << "hardlink";
}

void TestConversionBatch::outputNamedLikeTheSourceGetsANumber()
{
    QFETCH(QString, how);
    const QString media = path(QStringLiteral("media"));
    const QString source = media + QStringLiteral("/song.mp3");
    QVERIFY(generateClip(source, ClipKind::AudioOnly, 1));
    const QByteArray before = QuenaraTest::readFileBytes(source);
    if (how == QStringLiteral("same")) {
        // The added slash makes the folder's text differ from the source's own folder, so
        // comparing the two as plain strings would not show that they are the same place.
        m_options.outputFolder = media + u'/';
    } else if (how == QStringLiteral("symlink")) {
        m_options.outputFolder = path(QStringLiteral("linked"));
        QVERIFY(QFile::link(media, m_options.outputFolder));
    } else {
        // Both names now lead to the same file data although their paths have nothing in common.
        // Writing to song.mp3 in the output folder would destroy the source, and comparing
        // resolved paths would not reveal it.
        QVERIFY(::link(QFile::encodeName(source).constData(),
                    QFile::encodeName(m_out + QStringLiteral("/song.mp3")).constData())
            == 0);
    }

    auto batch = makeBatch();
    QStringList outputs;
    connect(batch.get(), &ConversionBatch::rowOutputChosen, this,
        [&outputs](int, const QString &output) { outputs << output; });
    const BatchRecord record = runBatch(*batch, {source}, m_options);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));
    // The main point in all three cases: the source still has its exact bytes after a conversion
    // whose natural output name leads back to it.
    QCOMPARE(QuenaraTest::readFileBytes(source), before);
    // The output is announced once, already with its number. The path in that signal is the real
    // one, as the size check below reads the file through it.
    QCOMPARE(outputs.size(), 1);
    QCOMPARE(QFileInfo(outputs.first()).fileName(), QStringLiteral("song (2).mp3"));
    QVERIFY(QFileInfo(outputs.first()).size() > 5000);
    QVERIFY(partialFilesIn(media).isEmpty());
    QVERIFY(partialFilesIn(m_out).isEmpty());
}

void TestConversionBatch::shortSoundsKeepTheirCompleteOutput_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<QString>("extension");
    QTest::newRow("MP3, 128 kbit/s") << 37 << "mp3";
    QTest::newRow("3GP for phones") << 22 << "3gp";
    QTest::newRow("AAC") << 0 << "aac";
    QTest::newRow("WMA") << 51 << "wma";
}

// A notification sound of a tenth of a second makes a complete file of a few kilobytes.
void TestConversionBatch::shortSoundsKeepTheirCompleteOutput()
{
    QFETCH(int, profile);
    QFETCH(QString, extension);
    const QString source = path(QStringLiteral("media/bell.oga"));
    // FFmpeg does not create missing folders for its output, so media has to exist before the
    // sound is made.
    QVERIFY(QDir().mkpath(path(QStringLiteral("media"))));
    QProcess ffmpeg;
    ffmpeg.start(ffmpegProgram(),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=880:duration=0.1"),
            QStringLiteral("-c:a"), QStringLiteral("libvorbis"), source});
    // Also false if the program could not be started, so the exit code below is read only from a
    // process that ran and ended.
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    // The numbers in the data rows are tied to the profile table only by this check. If a number
    // comes to mean another format, the row is skipped instead of looking for a file with the
    // wrong extension.
    if (outputExtension(profile) != extension)
        QSKIP("the profile table changed");
    m_options.profile = profile;
    auto batch = makeBatch();
    const BatchRecord record = runBatch(*batch, {source}, m_options);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));
    const qint64 size = QFileInfo(m_out + QStringLiteral("/bell.") + extension).size();
    // The upper bound is part of the test: only an output no larger than the minimum size shows
    // that a small file is kept when it is complete. A larger one would pass without touching that
    // rule.
    QVERIFY2(size > 0 && size <= ConversionBatch::MinimumOutputSize, qPrintable(QString::number(size)));
}

void TestConversionBatch::judgedByLogExitAndSize_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("output");

    // Header shared by most of the scripts, announcing a source of two seconds. The progress times
    // in the rows below are judged against it. The doubled backslashes leave the escapes for the
    // shell's printf to turn into line breaks.
    const QString duration = QStringLiteral("printf 'Input #0\\n  Duration: 00:00:02.00, start: 0\\n'\n");
    // The size limit is exclusive. Without any progress line to show that the end was reached,
    // 5000 bytes are still too few and 5001 are enough, as the next row shows.
    QTest::newRow("exactly 5000 bytes") << duration + QStringLiteral("head -c 5000 /dev/zero > \"$out\"")
                                        << "Error: Cannot convert this file" << false;
    QTest::newRow("5001 bytes") << duration + QStringLiteral("head -c 5001 /dev/zero > \"$out\"")
                                << "Completed!" << true;
    // The unreadable length decides the status here, ahead of both the failure words and the 9000
    // bytes written. The script stays for about five seconds more, 50 sleeps of 0.1 s, well inside
    // the 30 s the test allows.
    QTest::newRow("unknown duration")
        << "printf 'Input #0, wav, from x:\\n  Duration: N/A, bitrate: N/A\\n: Invalid argument\\n'; "
           "head -c 9000 /dev/zero > \"$out\"; "
           "i=0; while [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done"
        << "Error: The length of this file cannot be read" << false;
    QTest::newRow("no duration line") << "printf 'hello\\n'; head -c 9000 /dev/zero > \"$out\""
                                      << "Error: The length of this file cannot be read" << false;
    // The exit code outranks the log: the same words and the same 9000 bytes give a completed row
    // with exit code 0 and a failed one with exit code 1 in the next row.
    QTest::newRow("failure words, then a clean end")
        << duration + QStringLiteral("printf 'x: Invalid argument\\n'; head -c 9000 /dev/zero > \"$out\"")
        << "Completed!" << true;
    QTest::newRow("failure words, then a failed end")
        << duration
            + QStringLiteral("printf 'x: Invalid argument\\n'; head -c 9000 /dev/zero > \"$out\"; exit 1")
        << "Error: This profile's settings do not fit this file: try another profile" << false;
    // Stops at 1.20 s of 2.00 s, so the small file counts as cut short. The next row has fewer
    // bytes, 3000, but gets to 1.90 s and completes: reaching the end does not need the exact
    // duration, and it makes up for the size.
    QTest::newRow("short output, source's end not reached") << duration
            + QStringLiteral(
                "printf 'size= 4kB time=00:00:01.20 bitrate= 1\\r'; head -c 4999 /dev/zero > \"$out\"")
                                                            << "Error: Cannot convert this file" << false;
    QTest::newRow("short output, source's end reached") << duration
            + QStringLiteral(
                "printf 'size= 4kB time=00:00:01.90 bitrate= 1\\r'; head -c 3000 /dev/zero > \"$out\"")
                                                        << "Completed!" << true;
    // The message contains the output's path, and a general failure line follows it. The status
    // must still come from the specific cause in the middle, and the 9000 bytes already written
    // must not be kept.
    QTest::newRow("non-zero exit after writing output")
        << duration
            + QStringLiteral(
                "head -c 9000 /dev/zero > \"$out\"; printf 'Error writing trailer of %s: No space left on device\\nConversion failed!\\n' \"$out\"; exit 1")
        << "Error: The disk is full: free some space and convert again" << false;
    QTest::newRow("an FFmpeg sentence no one can act on")
        << duration + QStringLiteral("printf 'Output file #0 does not contain any stream\\n'; exit 1")
        << "Error: This file has no sound (or no picture) that this profile can convert" << false;
    // Shows what happens to a cause with no wording of its own: the part after the colon is passed
    // on as it stands, without the text before it.
    QTest::newRow("an FFmpeg sentence without a translation")
        << duration + QStringLiteral("printf 'Something unusual happened: Odd frame size\\n'; exit 1")
        << "Error: Odd frame size" << false;
    // The shell kills itself with a signal, so there is no ordinary exit code to judge. More than
    // 5000 bytes are there, yet a crash must not count as completed.
    QTest::newRow("crash after writing output")
        << duration + QStringLiteral("head -c 9000 /dev/zero > \"$out\"; kill -SEGV $$")
        << "Error: Cannot convert this file" << false;
}

void TestConversionBatch::judgedByLogExitAndSize()
{
    QFETCH(QString, script);
    QFETCH(QString, status);
    QFETCH(bool, output);
    const QString source = path(QStringLiteral("media/in.wav"));
    // None of the scripts reads the source, so a few bytes are enough. The file only has to exist,
    // since a missing source ends with a different error.
    QVERIFY(writeFile(source, "RIFF"));
    auto batch = makeBatch();
    batch->setConverterTool(
        {writeFakeConverter(m_home->path(), QStringLiteral("fake-ffmpeg"), script), m_home->path()});

    const BatchRecord record = runBatch(*batch, {source}, m_options, 30000);
    QCOMPARE(record.finalStatus(0), status);
    QCOMPARE(QFileInfo::exists(m_out + QStringLiteral("/in.mp3")), output);
    QVERIFY(partialFilesIn(m_out).isEmpty());
}

// FFmpeg takes milliseconds to close its libraries after its end-of-run statistics. The stand-in here
// stays after them until someone has opened its output for reading only and closed it again (which
// nothing but the batch's sync does while it runs), and notes whether that came.
void TestConversionBatch::outputGoesToDiskWhileTheConverterCloses()
{
#ifndef Q_OS_LINUX
    QSKIP("The output's opening is seen through inotify");
#else
    const QString source = path(QStringLiteral("media/in.wav"));
    QVERIFY(writeFile(source, "RIFF"));
    // The two files are a handshake between the test and the script. The test creates synced when
    // it sees the output opened and closed for reading, and the script answers with saw-it if that
    // came while it was still running.
    const QString synced = path(QStringLiteral("synced"));
    const QString sawIt = path(QStringLiteral("saw-it"));
    // The script writes its output and statistics, then waits up to 60 s, 600 sleeps of 0.1 s, for
    // synced. If it never comes the script still ends normally and the row completes, so only the
    // missing saw-it tells the difference. The doubled percent sign is for the shell's printf; arg
    // leaves it alone because no digit follows.
    const QString script = QStringLiteral(
        "printf 'Input #0\\n  Duration: 00:00:02.00, start: 0\\n'\n"
        "head -c 9000 /dev/zero > \"$out\"\n"
        "printf 'size= 9kB time=00:00:02.00 bitrate= 1\\n'\n"
        "printf 'video:0kB audio:9kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 0%%\\n'\n"
        "i=0; while [ ! -e '%1' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
        "if [ -e '%1' ]; then : > '%2'; fi\n")
                               .arg(synced, sawIt);
    auto batch = makeBatch();
    batch->setConverterTool(
        {writeFakeConverter(m_home->path(), QStringLiteral("fake-ffmpeg"), script), m_home->path()});

    // Non-blocking, because the handler below reads until nothing is left. On a blocking
    // descriptor the last read would hold up the event loop and the batch with it.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Declared outside the inner block, so the notifier is destroyed before its descriptor is
    // closed, also when a check returns early.
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // This event comes when a file that was opened without write access is closed. The script's
    // own writing ends in a different event and so cannot set off the handshake.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(m_out).constData(), IN_CLOSE_NOWRITE) >= 0);
    BatchRecord record;
    {
        QSocketNotifier opened(watch, QSocketNotifier::Read);
        connect(&opened, &QSocketNotifier::activated, this, [&] {
            // The buffer is read as inotify_event structures, so it needs their alignment.
            alignas(inotify_event) char events[4096];
            ssize_t length = 0;
            while ((length = ::read(watch, events, sizeof events)) > 0) {
                for (qsizetype at = 0; at < length;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                    // An event about the watched folder itself carries no name, so the length is
                    // checked before the name is read. Files that are not partial outputs are
                    // ignored.
                    if (event->len > 0 && isPartialOutputName(QFile::decodeName(event->name)))
                        writeFile(synced, "");
                    // Records vary in length: the fixed header is followed by len bytes for the
                    // name and its padding. One read may return several of them.
                    at += qsizetype(sizeof(inotify_event)) + event->len;
                }
            }
        });
        // The limit of 300 s leaves ample room for the script's 60 s wait, so a sync that never
        // comes shows up as the failed check below and not as a run cut off.
        record = runBatch(*batch, {source}, m_options, 300000);
    }
    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));
    QVERIFY2(QFileInfo::exists(sawIt), "the output was not sent to the disk before the converter ended");
#endif
}

void TestConversionBatch::converterThatCannotStartFailsAtOnce_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("missing") << "/nonexistent/ffmpeg";
    QTest::newRow("not executable") << "not-executable";
    QTest::newRow("none found") << "";
}

void TestConversionBatch::converterThatCannotStartFailsAtOnce()
{
    QFETCH(QString, program);
    // The word in the data row is only a marker, because the home folder does not exist yet when
    // the rows are built. It is replaced here by the path of a script that is never given
    // permission to execute.
    if (program == QStringLiteral("not-executable")) {
        program = path(QStringLiteral("ffmpeg"));
        QVERIFY(writeFile(program, "#!/bin/sh\n"));
    }
    const QString source = path(QStringLiteral("media/a.wav"));
    QVERIFY(writeFile(source, "RIFF"));
    auto batch = makeBatch();
    batch->setConverterTool({program, m_home->path()});
    QElapsedTimer clock;
    clock.start();
    // The same source twice makes two rows. Each has to get its own error, so a converter that
    // cannot start does not leave the rest of the batch waiting.
    const BatchRecord record = runBatch(*batch, {source, source}, m_options, 30000);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Error: Cannot start FFMPEG"));
    QCOMPARE(record.finalStatus(1), QStringLiteral("Error: Cannot start FFMPEG"));
    QVERIFY(clock.elapsed() < ConverterRun::StartUpLimitMs); // not after the start-up limit
    QVERIFY(partialFilesIn(m_out).isEmpty());
}

void TestConversionBatch::stopDuringTheSecondOfThree()
{
    QStringList sources;
    for (const char *name : {"one.wav", "two.wav", "three.wav"}) {
        sources << path(QStringLiteral("media/") + QString::fromLatin1(name));
        QVERIFY(writeFile(sources.last(), "RIFF"));
    }
    m_options.shutdownWhenDone = true;
    m_options.playSoundWhenDone = true;
    auto batch = makeBatch();
    batch->setConverterTool(
        {writeFakeConverter(m_home->path(), QStringLiteral("slow-ffmpeg"), SlowConverter), m_home->path()});

    BatchCommands afterStop;
    bool partialSeen = false;
    int startedRows = 0;
    connect(batch.get(), &ConversionBatch::rowStateChanged, this, [&](int, const RowState &state) {
        if (state.kind != RowState::Kind::Converting)
            return;
        if (++startedRows == 2) {
            // The slow converter needs about 3 s for a file, so 700 ms after the second row starts
            // it is in the middle of writing. The partial output is looked for before stop is
            // called, since stopping may remove it. With the batch as context, the timer cannot
            // fire after the batch is gone.
            QTimer::singleShot(700, batch.get(), [&] {
                partialSeen = !partialFilesIn(m_out).isEmpty();
                batch->stop();
                afterStop = batch->commands();
                // A second start while the stopped batch winds down does nothing.
                QCOMPARE(batch->start(sources, m_options), ConversionBatch::StartResult::AlreadyRunning);
            });
        }
    });
    const BatchRecord record = runBatch(*batch, sources, m_options, 60000);

    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));
    QCOMPARE(record.finalStatus(1), QStringLiteral("Stopped"));
    // The whole list is compared, not just the last status: the third row must never have
    // announced that it was converting.
    QCOMPARE(record.statusesOf(2), QStringList {QStringLiteral("Not started")});
    QVERIFY(partialSeen);
    // Taken directly after stop, before the batch has wound down. Adding and converting are
    // offered at once, while removing and clearing come back only with the idle commands checked
    // next.
    QVERIFY(afterStop.add && afterStop.convert && !afterStop.stop && !afterStop.remove && !afterStop.clear);
    const BatchCommands idle = record.commands.last();
    QVERIFY(idle.add && idle.remove && idle.clear && idle.convert && !idle.stop);
    QVERIFY(QFileInfo::exists(m_out + QStringLiteral("/one.mp3")));
    QVERIFY(!QFileInfo::exists(m_out + QStringLiteral("/two.mp3")));
    QVERIFY(partialFilesIn(m_out).isEmpty());
    // A user who pressed Stop is at the machine: it stays on, the sound still plays.
    QCOMPARE(m_actions.calls.size(), 1);
    QVERIFY(m_actions.calls.at(0).endsWith(QStringLiteral("sound/success.wav")));
    QVERIFY(!record.values.isEmpty());
    QVERIFY(record.maximums.contains(3));
}

void TestConversionBatch::closeRequestEndsLikeStop()
{
    const QStringList sources {path(QStringLiteral("media/a.wav")), path(QStringLiteral("media/b.wav"))};
    for (const QString &source : sources)
        QVERIFY(writeFile(source, "RIFF"));
    m_options.shutdownWhenDone = true;
    auto batch = makeBatch();
    batch->setConverterTool(
        {writeFakeConverter(m_home->path(), QStringLiteral("slow-ffmpeg"), SlowConverter), m_home->path()});
    // The slow converter reports one media second after ten steps of 0.1 s, so the request comes
    // about a second into the first file. It is made from inside the batch's own signal, and again
    // for each later report that still arrives.
    connect(batch.get(), &ConversionBatch::rowProgressChanged, this, [&](int, int seconds) {
        if (seconds >= 1)
            batch->requestClose();
    });
    const BatchRecord record = runBatch(*batch, sources, m_options, 60000);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Stopped"));
    QCOMPARE(record.statusesOf(1), QStringList {QStringLiteral("Not started")});
    QVERIFY(!QFileInfo::exists(m_out + QStringLiteral("/a.mp3")));
    QVERIFY(partialFilesIn(m_out).isEmpty());
    QVERIFY(!batch->isRunning());
    // Closing is no end of the batch: the machine stays on, and the closing window offers no command.
    QVERIFY(!m_actions.calls.contains(QStringLiteral("shutdown")));
    const BatchCommands closing = record.commands.last();
    QVERIFY(!closing.add && !closing.remove && !closing.clear && !closing.convert && !closing.stop);
}

void TestConversionBatch::refusesToStartWithoutFilesOrFolder()
{
    auto batch = makeBatch();
    // Connected before the first attempt, so that the count of zero below covers both refusals: a
    // start that is turned down must not make the window's commands flicker.
    QSignalSpy commands(batch.get(), &ConversionBatch::commandsChanged);
    QCOMPARE(batch->start({}, m_options), ConversionBatch::StartResult::NoFiles);
    m_options.outputFolder = path(QStringLiteral("missing"));
    // The source does not exist either, but the answer is about the folder, which is what the user
    // has to put right before any row can run.
    QCOMPARE(batch->start({path(QStringLiteral("a.wav"))}, m_options),
        ConversionBatch::StartResult::NoOutputFolder);
    QCOMPARE(commands.size(), 0);
    QVERIFY(!batch->isRunning());
}

void TestConversionBatch::twoAtOnceConvertEveryFile()
{
    // Four real files, and one that is not a media file: its failure does not disturb the others.
    QStringList sources;
    for (const char *name : {"one.wav", "two.wav", "three.wav", "four.wav"}) {
        sources << path(QStringLiteral("media/") + QString::fromLatin1(name));
        QVERIFY(generateClip(sources.last(), ClipKind::AudioOnly, 3));
    }
    // Put in second place, the bad file runs beside good ones and has others after it. The rows
    // are then one, notes, two, three, four, which is why row 1 is the one expected to fail.
    sources.insert(1, path(QStringLiteral("media/notes.wav")));
    QVERIFY(writeFile(sources.at(1), "These are my notes.\n"));
    m_options.simultaneousConversions = 2;
    m_options.playSoundWhenDone = true;
    auto batch = makeBatch();
    int running = 0;
    int mostAtOnce = 0;
    QList<int> startOrder;
    connect(batch.get(), &ConversionBatch::rowStateChanged, this, [&](int row, const RowState &state) {
        if (state.kind == RowState::Kind::Converting) {
            startOrder << row;
            // Counts up when a row starts and down when it ends. This balances only because each
            // row here starts before it ends; a row that was never reached would take the count
            // below zero.
            mostAtOnce = qMax(mostAtOnce, ++running);
        } else if (state.isFinal()) {
            --running;
        }
    });
    const BatchRecord record = runBatch(*batch, sources, m_options, 120000);
    QCOMPARE(startOrder, (QList<int> {0, 1, 2, 3, 4}));
    // An exact comparison, so it fails if a third row is let in and also if the rows merely ran
    // one after the other.
    QCOMPARE(mostAtOnce, 2);
    QCOMPARE(record.finalStatus(1),
        QStringLiteral("Error: This file is damaged, or is not a video or sound file"));
    for (int row : {0, 2, 3, 4})
        QCOMPARE(record.finalStatus(row), QStringLiteral("Completed!"));
    for (const char *name : {"one.mp3", "two.mp3", "three.mp3", "four.mp3"})
        QVERIFY(QFileInfo(m_out + u'/' + QString::fromLatin1(name)).size() > 5000);
    QVERIFY(partialFilesIn(m_out).isEmpty());
    QCOMPARE(m_actions.calls.size(), 1); // the end steps run once, after the last row
}

void TestConversionBatch::stopWithTwoRunningLeavesNothing()
{
    QStringList sources;
    for (const char *name : {"one.wav", "two.wav", "three.wav"}) {
        sources << path(QStringLiteral("media/") + QString::fromLatin1(name));
        QVERIFY(writeFile(sources.last(), "RIFF"));
    }
    m_options.simultaneousConversions = 2;
    auto batch = makeBatch();
    batch->setConverterTool(
        {writeFakeConverter(m_home->path(), QStringLiteral("slow-ffmpeg"), SlowConverter), m_home->path()});
    int started = 0;
    connect(batch.get(), &ConversionBatch::rowStateChanged, this, [&](int, const RowState &state) {
        // Waits for the second start, so that both converters are at work when the stop comes 700
        // ms later. The third row is still waiting at that moment, since only two may run at once.
        if (state.kind == RowState::Kind::Converting && ++started == 2)
            QTimer::singleShot(700, batch.get(), [&] { batch->stop(); });
    });
    const BatchRecord record = runBatch(*batch, sources, m_options, 60000);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Stopped"));
    QCOMPARE(record.finalStatus(1), QStringLiteral("Stopped"));
    QCOMPARE(record.statusesOf(2), QStringList {QStringLiteral("Not started")});
    // Stricter than looking for partial files: nothing at all may be in the folder, under a final
    // name or a hidden one.
    QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A converter that outlived the stop would still have the output folder in its command line.
    QVERIFY(processesMentioning(m_out).isEmpty());
}

void TestConversionBatch::outputFolderRemovedDuringTheBatch()
{
    QStringList sources;
    for (const char *name : {"one.wav", "two.wav"}) {
        sources << path(QStringLiteral("media/") + QString::fromLatin1(name));
        QVERIFY(generateClip(sources.last(), ClipKind::AudioOnly, 1));
    }
    // A folder of its own, so that its removal can be checked at the end without touching m_out.
    m_options.outputFolder = path(QStringLiteral("vanishing"));
    QVERIFY(QDir().mkpath(m_options.outputFolder));
    auto batch = makeBatch();
    // The user deletes the output folder once the first file is done.
    connect(batch.get(), &ConversionBatch::rowStateChanged, this, [&](int row, const RowState &state) {
        // Acts on the final state of row 0, so its output is already complete when the folder
        // goes. Row 0 keeps its completed status even though its file is deleted with the folder.
        if (row == 0 && state.isFinal())
            QDir(m_options.outputFolder).removeRecursively();
    });
    const BatchRecord record = runBatch(*batch, sources, m_options, 60000);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));
    QCOMPARE(record.finalStatus(1), QStringLiteral("Error: The file or the output folder no longer exists"));
    // The batch must not bring back a folder the user has deleted, nor, as the next check shows,
    // fall back on writing beside the sources.
    QVERIFY(!QFileInfo::exists(m_options.outputFolder));
    QVERIFY(partialFilesIn(path(QStringLiteral("media"))).isEmpty());
}

void TestConversionBatch::refusedEncoderIsListedAgain()
{
    QVERIFY(generateClip(path(QStringLiteral("media/tone.wav")), ClipKind::AudioOnly, 2));
    // The FFmpeg of the system under another path, and a kept listing for it that also names an encoder
    // it does not have: as if its libraries had been swapped after the listing was kept.
    const QString converter = path(QStringLiteral("bin/ffmpeg"));
    QVERIFY(writeFile(converter, "#!/bin/sh\nexec ffmpeg \"$@\"\n"));
    // The script needs both permissions: execute to be started, and read because the shell has to
    // open it.
    QVERIFY(QFile::setPermissions(converter, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QSet<QString> real = EncoderCatalogue::querySync({ffmpegProgram(), m_home->path()});
    // The test rests on these two facts about the installed FFmpeg. If it really had libvo_aacenc
    // nothing would be refused, and without aac there would be no encoder to fall back on.
    QVERIFY(real.contains(QStringLiteral("aac")));
    QVERIFY(!real.contains(QStringLiteral("libvo_aacenc")));
    QSet<QString> promised = real;
    promised.insert(QStringLiteral("libvo_aacenc"));
    const EncoderListingCache cache;
    QVERIFY(cache.write(converter, promised));
    QCOMPARE(cache.read(converter), promised);

    // The AAC profile names libvo_aacenc; the kept listing keeps it in the line and FFmpeg refuses it.
    m_options.profile = 0;
    auto batch = makeBatch();
    batch->setConverterTool({converter, m_home->path()});
    QByteArray messages;
    // Each emission replaces the text before it, so the last one has to contain both the refusal
    // and the note about asking again for the checks below to pass.
    connect(batch.get(), &ConversionBatch::rowMessages, this,
        [&messages](int, const QByteArray &text) { messages = text; });
    const BatchRecord record = runBatch(*batch, {path(QStringLiteral("media/tone.wav"))}, m_options);

    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));
    QVERIFY(QFileInfo(m_out + QStringLiteral("/tone.aac")).size() > 5000);
    // Shows that the kept listing was really used for the first attempt. Without the refusal in
    // the messages, the row could have completed without ever trying the false entry.
    QVERIFY(messages.contains("Unknown encoder 'libvo_aacenc'"));
    QVERIFY(messages.contains("asks it for its encoders again"));
    // The listing kept now is the converter's own answer.
    const std::optional<QSet<QString>> kept = cache.read(converter);
    // Checked first because the listing is optional: with none kept, the two lines below would
    // dereference an empty value.
    QVERIFY(kept);
    QVERIFY(!kept->contains(QStringLiteral("libvo_aacenc")));
    QVERIFY(kept->contains(QStringLiteral("aac")));
}

// Provides an event loop without a graphical session, which the timers, signals and converter
// processes of these tests need.
QTEST_GUILESS_MAIN(TestConversionBatch)
#include "tst_conversionbatch.moc"
