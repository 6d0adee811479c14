/*
 * Converts short generated media with each profile in the catalogue and inspects the result
 * through ffprobe. initTestCase makes the sources first, a two-second clip with picture and sound
 * and a two-second tone, and keeps their paths in members that the later rows read. The data slot
 * gives one row per profile and a second one to audio profiles, which then take the tone. Each row
 * runs a batch of one file, then checks its final status, container, streams and length.
 */
#include "batchfixture.h"
#include "conversion/profilecatalogue.h"
#include "isolatedhome.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

using namespace Quenara;
using namespace QuenaraTest;

namespace {

struct Probe
{
    QString formatName;
    double duration = 0;
    bool video = false;
    bool audio = false;
};

// When the probe gives nothing, an empty object stands in, and the result has no name, no streams
// and length 0.
Probe probeFile(const QString &path)
{
    const QJsonObject root = probeMedia(path, QStringLiteral("format=format_name,duration:stream=codec_type"))
                                 .value_or(QJsonObject());
    Probe probe;
    probe.formatName
        = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
    probe.duration = qMax(0.0, probedDuration(root));
    for (const auto &stream : root.value(QStringLiteral("streams")).toArray()) {
        const QString type = stream.toObject().value(QStringLiteral("codec_type")).toString();
        // Or-ing keeps what earlier streams set: video followed by audio leaves both true.
        probe.video = probe.video || type == QStringLiteral("video");
        probe.audio = probe.audio || type == QStringLiteral("audio");
    }
    return probe;
}

// The container ffprobe names for each output extension.
QString containerFor(const QString &extension)
{
    // Extension and container name can differ: mkv is matroska, and wma and wmv are both asf.
    static const QHash<QString, QString> containers {
        {QStringLiteral("mp4"), QStringLiteral("mp4")},
        {QStringLiteral("3gp"), QStringLiteral("3gp")},
        {QStringLiteral("avi"), QStringLiteral("avi")},
        {QStringLiteral("mpeg"), QStringLiteral("mpeg")},
        {QStringLiteral("mpg"), QStringLiteral("mpeg")},
        {QStringLiteral("flv"), QStringLiteral("flv")},
        {QStringLiteral("mkv"), QStringLiteral("matroska")},
        {QStringLiteral("webm"), QStringLiteral("webm")},
        {QStringLiteral("mp3"), QStringLiteral("mp3")},
        {QStringLiteral("aac"), QStringLiteral("aac")},
        {QStringLiteral("wma"), QStringLiteral("asf")},
        {QStringLiteral("wmv"), QStringLiteral("asf")},
        {QStringLiteral("ogg"), QStringLiteral("ogg")},
        {QStringLiteral("wav"), QStringLiteral("wav")},
    };
    return containers.value(extension);
}

bool isAudioProfile(int profile)
{
    const QString extension = outputExtension(profile);
    return QStringList {QStringLiteral("aac"), QStringLiteral("mp3"), QStringLiteral("wma"),
        QStringLiteral("ogg"), QStringLiteral("wav")}
        .contains(extension);
}

} // namespace

// Every profile turns a real clip into a playable file with the FFmpeg that is installed.
class TestAllProfiles final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyProfileConverts_data();
    void everyProfileConverts();

private:
    std::unique_ptr<IsolatedHome> m_home;
    QString m_clip;
    QString m_tone;
};

void TestAllProfiles::initTestCase()
{
    // A skip in initTestCase skips the whole class, so no row runs without both tools and the
    // sources they help to make and check.
    if (ffmpegProgram().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        QSKIP("FFmpeg is not installed");
    m_home = std::make_unique<IsolatedHome>();
    m_clip = m_home->path() + QStringLiteral("/media/clip.mp4");
    m_tone = m_home->path() + QStringLiteral("/media/tone.wav");
    QVERIFY(generateClip(m_clip, ClipKind::VideoAndAudio, 2));
    QVERIFY(generateClip(m_tone, ClipKind::AudioOnly, 2));
}

void TestAllProfiles::everyProfileConverts_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<bool>("audioSource");
    for (int profile = 0; profile < ProfileCount; ++profile) {
        // The number in front keeps row names distinct even when two profiles share a display
        // name.
        QTest::addRow("%d %s", profile, qPrintable(profileAt(profile).displayName.toString()))
            << profile << false;
        if (isAudioProfile(profile))
            QTest::addRow("%d %s from audio", profile, qPrintable(profileAt(profile).displayName.toString()))
                << profile << true;
    }
}

void TestAllProfiles::everyProfileConverts()
{
    QFETCH(int, profile);
    QFETCH(bool, audioSource);
    BatchOptions options = mp3Options();
    options.profile = profile;
    // Each row gets its own folder, such as out-5 and out-5a for profile 5, so the file probed
    // below can't come from another row.
    options.outputFolder = m_home->path()
        + QStringLiteral("/out-%1%2").arg(profile).arg(audioSource ? QStringLiteral("a") : QString());
    QVERIFY(QDir().mkpath(options.outputFolder));
    ConversionBatch batch(nullptr);
    const QString source = audioSource ? m_tone : m_clip;
    const BatchRecord record = runBatch(batch, {source}, options, 240000);
    QCOMPARE(record.finalStatus(0), QStringLiteral("Completed!"));

    const QString extension = outputExtension(profile);
    const Probe probe = probeFile(outputFilePath(options.outputFolder, source, profile));
    // ffprobe may name several containers at once, such as "matroska,webm" for mkv, so the name is
    // searched for, not compared.
    QVERIFY2(probe.formatName.contains(containerFor(extension)), qPrintable(probe.formatName));
    // An audio profile has to drop the clip's picture, while a video profile has to keep it.
    QCOMPARE(probe.video, !isAudioProfile(profile) && !audioSource);
    QVERIFY(probe.audio);
    // Codecs work in whole frames, so the length may shift a little: 2.15 seconds passes, 2.3
    // fails, and so does an unreadable length, which probeFile turns into 0.
    QVERIFY2(qAbs(probe.duration - 2.0) <= 0.2, qPrintable(QString::number(probe.duration)));
}

QTEST_GUILESS_MAIN(TestAllProfiles)
#include "tst_allprofiles.moc"
