// Sources that do not fit a profile's fixed argument line, made with FFmpeg's own test sources, through
// each profile family that used to refuse them; every output is checked with ffprobe.

#include "batchfixture.h"
#include "conversion/conversionbatch.h"
#include "conversion/profilecatalogue.h"
#include "isolatedhome.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>
#include <unistd.h>

using namespace Quenara;
using namespace QuenaraTest;

namespace {

// What ffprobe finds in a file.
struct Probe
{
    // Stays false when ffprobe gives no answer, which tells an unreadable file from one that opens
    // but holds no streams.
    bool opens = false;
    int video = 0; // moving pictures, attached pictures left out
    int audio = 0;
    // A value no real file has, so a failed probe cannot pass the comparison with SourceSeconds.
    double duration = -1;
};

// Asks ffprobe for just the three things counted here. On failure the defaults come back, and the
// caller checks `opens` before it looks at the counts.
Probe probe(const QString &file)
{
    Probe result;
    const std::optional<QJsonObject> root = probeMedia(
        file, QStringLiteral("stream=codec_type:stream_disposition=attached_pic:format=duration"));
    if (!root)
        return result;
    result.opens = true;
    result.duration = probedDuration(*root);
    const QJsonArray streams = root->value(QStringLiteral("streams")).toArray();
    for (const QJsonValue stream : streams) {
        const QJsonObject object = stream.toObject();
        const QString type = object.value(QStringLiteral("codec_type")).toString();
        // A stream without these keys gives 0 through Qt's JSON defaults and so counts as a moving
        // picture.
        const bool still = object.value(QStringLiteral("disposition"))
                               .toObject()
                               .value(QStringLiteral("attached_pic"))
                               .toInt()
            == 1;
        // A still cover fails this test and the audio test too, so it is counted nowhere. That is
        // how a test notices a cover that was copied along instead of being turned into a picture.
        if (type == u"video" && !still)
            ++result.video;
        else if (type == u"audio")
            ++result.audio;
    }
    return result;
}

// Splits at spaces without quoting. File paths are therefore appended as separate list items by
// the callers, which keeps a path with a space in one piece.
QStringList words(const char *line)
{
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

// The shapes of source, generated once.
struct Shape
{
    // The name carries the container's extension, from which FFmpeg picks the output format.
    const char *file;
    const char *ffmpegArguments; // the output path follows
};

// Must agree with the duration=1 in the sources below and in the two cover MP3s. Change one
// without the other and the length check of each output fails.
constexpr double SourceSeconds = 1.0;

// Each entry differs from "fits.mkv" in what a profile may refuse: the pixel format, an odd size,
// the number of channels, or a missing stream. "fits.mkv" has an even size, yuv420p and stereo
// sound, and serves as the control.
const Shape Shapes[] = {
    {"rgb.mkv",
        "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -f lavfi -i sine=duration=1 -pix_fmt rgb24 "
        "-c:v png -c:a pcm_s16le"},
    {"yuv444.mkv",
        "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -f lavfi -i sine=duration=1 "
        "-pix_fmt yuv444p -c:v ffv1 -c:a pcm_s16le"},
    {"odd.mkv",
        "-f lavfi -i testsrc=size=721x405:rate=10:duration=1 -f lavfi -i sine=duration=1 -pix_fmt yuv420p "
        "-c:v ffv1 -c:a pcm_s16le"},
    {"surround.wav", "-f lavfi -i sine=duration=1,aformat=channel_layouts=5.1 -c:a pcm_s16le"},
    {"three.wav", "-f lavfi -i sine=duration=1,aformat=channel_layouts=3.0 -c:a pcm_s16le"},
    {"silent.mkv", "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -pix_fmt yuv420p -c:v ffv1"},
    {"sound.wav", "-f lavfi -i sine=duration=1"},
    {"fits.mkv",
        "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -f lavfi -i sine=duration=1 -ac 2 "
        "-pix_fmt yuv420p -c:v ffv1 -c:a pcm_s16le"},
};

} // namespace

class TestSourceFit final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyShapeConvertsInEveryProfileNamed_data();
    void everyShapeConvertsInEveryProfileNamed();
    void unreadableSourcesSayWhy_data();
    void unreadableSourcesSayWhy();
    void stopDuringTheSecondRun();
    void cutCoverMp3IsIncompleteAndLeavesTheOlderFile();

private:
    // An empty name gives the folder itself with its closing slash, which initTestCase uses to
    // create it.
    QString media(const QString &name) const { return m_home->path() + QStringLiteral("/media/") + name; }

    // Made in initTestCase once the tools are known to be there, and shared by all tests, so
    // generated sources are reused and each test needs an output folder of its own.
    std::unique_ptr<IsolatedHome> m_home;
};

void TestSourceFit::initTestCase()
{
    // Skipping here skips the whole class, since no test can run without the generated sources.
    if (ffmpegProgram().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        QSKIP("FFmpeg or ffprobe is not installed");
    m_home = std::make_unique<IsolatedHome>();
    QVERIFY(QDir().mkpath(media({})));
    // The output path goes last, as FFmpeg expects. The message names the shape that could not be
    // made.
    for (const Shape &shape : Shapes)
        QVERIFY2(runFfmpeg(words(shape.ffmpegArguments) << media(QString::fromUtf8(shape.file))), shape.file);
    // An MP3 with cover art: the picture is a still stream marked "attached picture".
    QVERIFY(runFfmpeg(words("-f lavfi -i testsrc=size=64x64:duration=0.1 -frames:v 1")
        << media(QStringLiteral("cover.png"))));
    // The first word list ends in "-i", so the cover's path that follows becomes the second input.
    // The maps place the sound first and the picture second, and -disposition marks that picture
    // as a cover.
    QVERIFY(runFfmpeg(words("-f lavfi -i sine=duration=1 -i")
        << media(QStringLiteral("cover.png"))
        << words("-map 0 -map 1 -c:a libmp3lame -c:v png "
                 "-disposition:v attached_pic -id3v2_version 3")
        << media(QStringLiteral("cover.mp3"))));
    // The same with a cover of odd size, which needs two additions.
    QVERIFY(runFfmpeg(words("-f lavfi -i testsrc=size=63x47:duration=0.1 -frames:v 1")
        << media(QStringLiteral("odd.png"))));
    // Both 63 and 47 are odd, so once the still has become the picture its size must be made even
    // as well.
    QVERIFY(runFfmpeg(words("-f lavfi -i sine=duration=1 -i")
        << media(QStringLiteral("odd.png"))
        << words("-map 0 -map 1 -c:a libmp3lame -c:v png "
                 "-disposition:v attached_pic -id3v2_version 3")
        << media(QStringLiteral("oddcover.mp3"))));
}

// Each row names a source, a profile number, the streams its output must hold and whether a second
// run is expected. The counts describe the output, not the source: a sound file in a profile that
// needs a picture still expects 1 video stream.
void TestSourceFit::everyShapeConvertsInEveryProfileNamed_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("video"); // streams the output must hold
    QTest::addColumn<int>("audio");
    QTest::addColumn<bool>("runsAgain");

    // RGB and 4:4:4 pictures in the H.264 baseline families (Android, Apple, Xbox): -pix_fmt from the start.
    for (const char *source : {"rgb.mkv", "yuv444.mkv"}) {
        // Expects no second run: the pixel format is added before FFmpeg is first started, so
        // nothing is refused.
        for (int profile : {1, 14, 54})
            QTest::addRow("%s in %d", source, profile)
                << QString::fromUtf8(source) << profile << 1 << 1 << false;
    }
    // Odd size where the profile keeps the source's size.
    for (int profile : {40, 54, 55, 52})
        QTest::addRow("odd size in %d", profile) << QStringLiteral("odd.mkv") << profile << 1 << 1 << true;
    // More channels than WMA takes.
    for (const char *source : {"surround.wav", "three.wav"}) {
        QTest::addRow("%s in 51", source) << QString::fromUtf8(source) << 51 << 0 << 1 << true;
        QTest::addRow("%s in 52", source) << QString::fromUtf8(source) << 52 << 0 << 1 << true;
    }
    // Cover art in containers that cannot hold it: the still becomes the picture.
    for (int profile : {22, 29, 30, 31, 40, 42, 44, 1, 43})
        QTest::addRow("cover in %d", profile) << QStringLiteral("cover.mp3") << profile << 1 << 1 << true;
    // One row for a source with two misfits: the cover has to become a picture, and that picture
    // has to be cropped to an even size.
    QTest::addRow("odd cover in 40") << QStringLiteral("oddcover.mp3") << 40 << 1 << 1 << true;
    // PSP needs a picture and sound.
    QTest::addRow("silent video in PSP") << QStringLiteral("silent.mkv") << 43 << 1 << 1 << true;
    QTest::addRow("sound in PSP") << QStringLiteral("sound.wav") << 43 << 1 << 1 << true;
    // Two demands meet here as well: the source has no picture, and its sound has six channels.
    QTest::addRow("5.1 in PSP") << QStringLiteral("surround.wav") << 43 << 1 << 1 << true;
    // A source that fits runs once, as it stands.
    for (int profile : {14, 40, 43, 51, 52, 54})
        QTest::addRow("fitting source in %d", profile)
            << QStringLiteral("fits.mkv") << profile << 1 << 1 << false;
}

void TestSourceFit::everyShapeConvertsInEveryProfileNamed()
{
    QFETCH(QString, source);
    QFETCH(int, profile);
    QFETCH(int, video);
    QFETCH(int, audio);
    QFETCH(bool, runsAgain);
    // WMA carries no picture.
    if (profile == 51)
        video = 0;

    BatchOptions options = mp3Options();
    options.profile = profile;
    // Profile and source are both part of the folder name, for example "/out-14-rgb", so no row
    // finds output or partial files left by another.
    options.outputFolder = m_home->path() + QStringLiteral("/out-") + QString::number(profile) + u'-'
        + QFileInfo(source).completeBaseName();
    QVERIFY(QDir().mkpath(options.outputFolder));
    ConversionBatch batch(nullptr);
    QSignalSpy adapted(&batch, &ConversionBatch::rowAdapted);
    QByteArray messages;
    // Keeps just the latest text, which is enough for the search below and for the failure report.
    connect(
        &batch, &ConversionBatch::rowMessages, this, [&](int, const QByteArray &text) { messages = text; });
    RowState final;
    // A row passes through several states, so only a final one is kept. If none arrives, the
    // default state fails the isCompleted() check.
    connect(&batch, &ConversionBatch::rowStateChanged, this, [&](int, const RowState &state) {
        if (state.isFinal())
            final = state;
    });
    const BatchRecord record = runBatch(batch, {media(source)}, options, 120000);

    // On failure, shows the row's words and the last 3000 bytes of messages, where FFmpeg usually
    // says what went wrong.
    QVERIFY2(final.isCompleted(),
        qPrintable(record.finalStatus(0) + u'\n' + QString::fromUtf8(messages.right(3000))));
    // Checked in both directions: a source that fits must neither send the signal nor carry an
    // adaptation text.
    QCOMPARE(!adapted.isEmpty(), runsAgain);
    QCOMPARE(!final.adaptation.isEmpty(), runsAgain);
    if (runsAgain) {
        // Compares the beginning only, because a row that needs more than one addition can have a
        // longer text than the first signal announced.
        QVERIFY(final.adaptation.startsWith(adapted.first().at(1).toString()));
        QVERIFY(messages.contains("[Quenara] Quenara runs FFmpeg again with: "));
    }
    const QString output = outputFilePath(options.outputFolder + u'/', media(source), profile);
    const Probe found = probe(output);
    QVERIFY2(found.opens, qPrintable(output));
    QCOMPARE(found.video, video);
    QCOMPARE(found.audio, audio);
    // Allows 0.7 to 1.3 seconds, since encoders pad the sound and frames have a fixed length. A
    // cover shown as 6 frames at 5 per second lasts 1.2 and still passes.
    QVERIFY2(qAbs(found.duration - SourceSeconds) <= 0.3, qPrintable(QString::number(found.duration)));
    QVERIFY(partialFilesIn(options.outputFolder).isEmpty());
}

void TestSourceFit::unreadableSourcesSayWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("status");

    QTest::newRow("text file named .mp4") << "notes.mp4" << QByteArray("Shopping list\nmilk\n") << false
                                          << "Error: This file is damaged, or is not a video or sound file";
    // The contents are not a video either, yet the expected words speak of permission: the file
    // cannot be opened, so its contents are never judged.
    QTest::newRow("no permission to read")
        << "locked.mp4" << QByteArray(20000, 'x') << true
        << "Error: No permission to read the file or to write in the output folder";
}

void TestSourceFit::unreadableSourcesSayWhy()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(bool, unreadable);
    QFETCH(QString, status);
    // For root the file would open despite its permissions, and the row would report damaged
    // contents instead.
    if (unreadable && geteuid() == 0)
        QSKIP("Running as root, which reads every file whatever its permissions");
    const QString source = media(name);
    QVERIFY(writeFile(source, contents));
    // Empty permissions take reading away from everybody, the owner included. This has to follow
    // the writing of the file.
    if (unreadable)
        QVERIFY(QFile::setPermissions(source, {}));
    BatchOptions options = mp3Options();
    options.outputFolder = m_home->path() + QStringLiteral("/out-unreadable");
    QVERIFY(QDir().mkpath(options.outputFolder));
    // Every family says the same.
    for (int profile : {14, 37, 43, 51}) {
        options.profile = profile;
        // A new batch for each profile, so no state from the previous run can influence the words.
        ConversionBatch batch(nullptr);
        const BatchRecord record = runBatch(batch, {source}, options, 60000);
        QCOMPARE(record.finalStatus(0), status);
    }
    // Gives the owner access again, so that the locked file does not stay unreadable in the shared
    // media folder.
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
}

// The second run takes the first one's place: Stop ends it, and nothing of it is left behind.
void TestSourceFit::stopDuringTheSecondRun()
{
    // Plays both runs and tells them apart by "anullsrc" in the arguments. Without it, the script
    // leaves 100 bytes of output, prints the PSP refusal and exits with 1. With it, it writes its
    // process id to "second-run" beside the output folder, then reports progress and grows the
    // output for 300 rounds of 0.1 seconds, about 30 seconds, leaving time for Stop.
    const QString script = QStringLiteral(
        "printf 'Input #0, matroska,webm, from x:\\n  Duration: 00:00:30.00, start: 0.000000\\n'\n"
        "printf '  Stream #0:0: Video: ffv1, yuv420p, 160x120, 10 fps\\n'\n"
        "case \"$*\" in\n"
        "  *anullsrc*) echo $$ > \"$(dirname \"$out\")/../second-run\"\n"
        "    i=0; while [ $i -lt 300 ]; do printf 'size= 1kB time=00:00:0%d.00 bitrate=1\\r' $((i%10)); "
        "head -c 1000 /dev/zero >> \"$out\"; sleep 0.1; i=$((i+1)); done ;;\n"
        "  *) head -c 100 /dev/zero > \"$out\"\n"
        "    printf '[psp @ 0x1] PSP mode need one video and one audio stream\\n'\n"
        "    printf 'Could not write header for output file #0 (incorrect codec parameters ?): Invalid argument\\n'\n"
        "    exit 1 ;;\n"
        "esac\n");
    const QString source = media(QStringLiteral("stand-in.mkv"));
    QVERIFY(writeFile(source, "x"));
    BatchOptions options = mp3Options();
    options.profile = 43;
    options.outputFolder = m_home->path() + QStringLiteral("/out-stop");
    QVERIFY(QDir().mkpath(options.outputFolder));
    ConversionBatch batch(nullptr);
    batch.setConverterTool(
        {writeFakeConverter(m_home->path(), QStringLiteral("fake-ffmpeg"), script), m_home->path()});
    const QString marker = m_home->path() + QStringLiteral("/second-run");
    bool stopped = false;
    // Stops only when the marker exists, which proves that the second run has begun. The first run
    // prints no progress at all. The `stopped` flag keeps later progress signals from calling
    // stop() again.
    connect(&batch, &ConversionBatch::rowProgressChanged, this, [&](int, int seconds, int) {
        if (seconds >= 1 && !stopped && QFileInfo::exists(marker)) {
            stopped = true;
            batch.stop();
        }
    });
    QSignalSpy adapted(&batch, &ConversionBatch::rowAdapted);
    const BatchRecord record = runBatch(batch, {source}, options, 60000);
    QCOMPARE(adapted.size(), 1);
    QVERIFY(adapted.first().at(1).toString().contains(QStringLiteral("anullsrc")));
    QVERIFY(stopped);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Stopped"));
    QVERIFY(partialFilesIn(options.outputFolder).isEmpty());
    // Hidden files are listed too, so a leftover whose name starts with a dot would be found.
    QCOMPARE(QDir(options.outputFolder).entryList(QDir::Files | QDir::Hidden).size(), 0);
    const QString pid = QString::fromUtf8(readFileBytes(marker)).trimmed();
    // The process has ended when its /proc entry is gone, or when its state reads Z: a zombie has
    // finished and only waits to be collected by its parent. In the stat file the state follows
    // the name in brackets, hence ") Z ".
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/") + pid)
            || readFileBytes(QStringLiteral("/proc/") + pid + QStringLiteral("/stat")).contains(") Z "),
        30000);
}

// May stand before the last test's definition, since the class above already declares that slot.
QTEST_GUILESS_MAIN(TestSourceFit)
// A cut MP3 still states its whole length in its header, and its cover is repeated for that length: FFmpeg
// reaches the stated end on the picture alone. The sound read back from the output tells the truth.
void TestSourceFit::cutCoverMp3IsIncompleteAndLeavesTheOlderFile()
{
    const QString whole = media(QStringLiteral("long-cover.mp3"));
    // At 128 kbit/s the sound takes about 16000 bytes a second, some 96000 for 6 seconds. The
    // constant rate is what lets a cut by bytes stand for a cut by time.
    QVERIFY(runFfmpeg(words("-f lavfi -i sine=duration=6 -i")
        << media(QStringLiteral("cover.png"))
        << words("-map 0 -map 1 -c:a libmp3lame -b:a 128k -c:v png "
                 "-disposition:v attached_pic -id3v2_version 3")
        << whole));
    // Keeps the tags, the cover and a little under half of the sound.
    const QByteArray bytes = readFileBytes(whole);
    const QString source = media(QStringLiteral("cut-cover.mp3"));
    // Multiplies before dividing: in whole numbers 45 / 100 would be 0 and leave an empty file. Of
    // roughly 96000 bytes about 43000 remain, at most some 2.7 seconds of sound once the cover and
    // tags are counted.
    QVERIFY(writeFile(source, bytes.left(bytes.size() * 45 / 100)));

    BatchOptions options = mp3Options();
    options.profile = 14;
    options.outputFolder = m_home->path() + QStringLiteral("/out-cut-cover");
    QVERIFY(QDir().mkpath(options.outputFolder));
    const QString output = outputFilePath(options.outputFolder + u'/', source, options.profile);
    const QByteArray older("an older file the user keeps");
    // Placed exactly where the batch would put its result, so a finished conversion would
    // overwrite it.
    QVERIFY(writeFile(output, older));

    ConversionBatch batch(nullptr);
    RowState final;
    connect(&batch, &ConversionBatch::rowStateChanged, this, [&](int, const RowState &state) {
        if (state.isFinal())
            final = state;
    });
    QSignalSpy adapted(&batch, &ConversionBatch::rowAdapted);
    const BatchRecord record = runBatch(batch, {source}, options, 300000);

    // The cover still causes a second run. The cut must be noticed in that run's result, not by
    // way of a refusal.
    QCOMPARE(adapted.size(), 1);
    QVERIFY2(final.kind == RowState::Kind::Incomplete, qPrintable(record.finalStatus(0)));
    // The bounds lie well around the expected 2.7 seconds or a little less, and well below the 6
    // seconds that the picture alone would suggest.
    QVERIFY2(final.readSeconds > 1.5 && final.readSeconds < 4.0, qPrintable(record.finalStatus(0)));
    // The length stated in the header survives the cut, so the row can set the sound really read
    // against nearly 6 seconds.
    QVERIFY2(final.sourceSeconds > 5.5, qPrintable(record.finalStatus(0)));
    // An incomplete result must not replace what was there: the older file has to be the same byte
    // for byte.
    QCOMPARE(readFileBytes(output), older);
    QVERIFY(partialFilesIn(options.outputFolder).isEmpty());
}

#include "tst_sourcefit.moc"
