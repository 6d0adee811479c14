// Sources too short for some profiles, and sources a profile's own options used to mishandle, through the
// real FFmpeg. Every output is read back with ffprobe, which shares nothing with the batch's own judge.

#include "batchfixture.h"
#include "conversion/conversionbatch.h"
#include "conversion/profilecatalogue.h"
#include "isolatedhome.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace Quenara;
using namespace QuenaraTest;

namespace {

const QString TooShort = QStringLiteral("Error: This file is too short for this profile");

// What ffprobe reads in a file, counting every packet.
struct Probe
{
    bool opens = false;
    QList<qint64> packets; // per stream
    QString pixelFormat; // of the first picture
    double duration = -1;
};

Probe probe(const QString &file)
{
    Probe result;
    const std::optional<QJsonObject> root
        = probeMedia(file, QStringLiteral("stream=codec_type,nb_read_packets,pix_fmt:format=duration"),
            {QStringLiteral("-count_packets")});
    if (!root)
        return result;
    result.opens = true;
    result.duration = probedDuration(*root);
    for (const QJsonValue stream : root->value(QStringLiteral("streams")).toArray()) {
        const QJsonObject object = stream.toObject();
        result.packets.append(object.value(QStringLiteral("nb_read_packets")).toString().toLongLong());
        if (object.value(QStringLiteral("codec_type")).toString() == u"video" && result.pixelFormat.isEmpty())
            result.pixelFormat = object.value(QStringLiteral("pix_fmt")).toString();
    }
    return result;
}

bool ffmpeg(const QString &arguments, const QString &output)
{
    return runFfmpeg(arguments.split(u' ', Qt::SkipEmptyParts) + QStringList {output});
}

} // namespace

class TestShortSources final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tinySourcesInEveryProfile_data();
    void tinySourcesInEveryProfile();
    void pspPictureIsFourTwoZero_data();
    void pspPictureIsFourTwoZero();
    void pspBlackPictureEndsWithTheSound_data();
    void pspBlackPictureEndsWithTheSound();
    void bigEndianWaveSaysSoInOurWords();

private:
    QString media(const QString &name) const { return m_home->path() + QStringLiteral("/media/") + name; }
    // Converts one source with one profile; the final status and the output's path.
    QString convert(const QString &source, int profile, QString *output);

    std::unique_ptr<IsolatedHome> m_home;
};

void TestShortSources::initTestCase()
{
    if (ffmpegProgram().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        QSKIP("FFmpeg or ffprobe is not installed");
    m_home = std::make_unique<IsolatedHome>();
    QVERIFY(QDir().mkpath(media({})));
    // Ten samples at 8 kHz; five samples of three 24-bit channels.
    QVERIFY(ffmpeg(QStringLiteral("-f lavfi -i sine=sample_rate=8000:frequency=300 -af atrim=end_sample=10"),
        media(QStringLiteral("tiny10.wav"))));
    QVERIFY(ffmpeg(QStringLiteral("-f lavfi -i sine=sample_rate=8000:frequency=300 "
                                  "-af atrim=end_sample=5,pan=3c|c0=c0|c1=c0|c2=c0 -c:a pcm_s24le"),
        media(QStringLiteral("tiny5x3.wav"))));
    QVERIFY(ffmpeg(QStringLiteral("-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -f lavfi -i "
                                  "sine=duration=1 -pix_fmt rgb24 -c:v ffv1 -c:a pcm_s16le"),
        media(QStringLiteral("rgb.mkv"))));
    QVERIFY(ffmpeg(QStringLiteral("-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -f lavfi -i "
                                  "sine=duration=1 -pix_fmt yuv444p -c:v ffv1 -c:a pcm_s16le"),
        media(QStringLiteral("yuv444.mkv"))));
    QVERIFY(ffmpeg(QStringLiteral("-f lavfi -i sine=duration=0.49"), media(QStringLiteral("short.wav"))));
    QVERIFY(ffmpeg(
        QStringLiteral("-f lavfi -i sine=duration=1.08 -c:a aac"), media(QStringLiteral("short.aac"))));
    // A big-endian WAV: the same file with "RIFX" where "RIFF" stands.
    QFile wave(media(QStringLiteral("tiny10.wav")));
    QVERIFY(wave.open(QIODevice::ReadOnly));
    QFile bigEndian(media(QStringLiteral("bigendian.wav")));
    QVERIFY(bigEndian.open(QIODevice::WriteOnly));
    bigEndian.write(QByteArrayLiteral("RIFX") + wave.readAll().mid(4));
}

QString TestShortSources::convert(const QString &source, int profile, QString *output)
{
    BatchOptions options = mp3Options();
    options.profile = profile;
    options.outputFolder
        = m_home->path() + QStringLiteral("/out-%1-%2").arg(profile).arg(QFileInfo(source).baseName());
    QDir().mkpath(options.outputFolder);
    ConversionBatch batch(nullptr);
    const BatchRecord record = runBatch(batch, {source}, options, 240000);
    *output = outputFilePath(options.outputFolder, source, profile);
    return record.finalStatus(0);
}

void TestShortSources::tinySourcesInEveryProfile_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("profile");
    for (const QString &source : {QStringLiteral("tiny10.wav"), QStringLiteral("tiny5x3.wav")}) {
        for (int profile = 0; profile < ProfileCount; ++profile)
            QTest::addRow("%s in %d", qPrintable(source), profile) << source << profile;
    }
}

// "Completed!" only for an output that opens and holds packets in every stream; any other end is the one
// reason of a source too short for the profile, never FFmpeg's own words.
void TestShortSources::tinySourcesInEveryProfile()
{
    QFETCH(QString, source);
    QFETCH(int, profile);
    QString output;
    const QString status = convert(media(source), profile, &output);
    if (status != QStringLiteral("Completed!")) {
        QCOMPARE(status, TooShort);
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    const Probe found = probe(output);
    QVERIFY2(found.opens, qPrintable(output));
    QVERIFY(!found.packets.isEmpty());
    for (const qint64 packets : found.packets)
        QVERIFY2(packets > 0, qPrintable(output));
    // Not much longer than its source of a few milliseconds.
    QVERIFY2(found.duration < 1.0, qPrintable(QString::number(found.duration)));
}

void TestShortSources::pspPictureIsFourTwoZero_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("RGB") << QStringLiteral("rgb.mkv");
    QTest::newRow("4:4:4") << QStringLiteral("yuv444.mkv");
}

// A PSP plays H.264 in 4:2:0 only.
void TestShortSources::pspPictureIsFourTwoZero()
{
    QFETCH(QString, source);
    QString output;
    QCOMPARE(convert(media(source), 43, &output), QStringLiteral("Completed!"));
    const Probe found = probe(output);
    QVERIFY(found.opens);
    QCOMPARE(found.pixelFormat, QStringLiteral("yuv420p"));
}

void TestShortSources::pspBlackPictureEndsWithTheSound_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<double>("seconds");
    QTest::newRow("WAV") << QStringLiteral("short.wav") << 0.49;
    // ADTS has no duration in its header: FFmpeg estimates one, and the picture has no length of its own.
    QTest::newRow("ADTS AAC") << QStringLiteral("short.aac") << 1.08;
}

// The black picture made for a PSP file from sound alone ends with the sound.
void TestShortSources::pspBlackPictureEndsWithTheSound()
{
    QFETCH(QString, source);
    QFETCH(double, seconds);
    QString output;
    QCOMPARE(convert(media(source), 43, &output), QStringLiteral("Completed!"));
    const Probe found = probe(output);
    QVERIFY(found.opens);
    QCOMPARE(found.packets.size(), 2);
    QVERIFY2(qAbs(found.duration - seconds) <= 0.25, qPrintable(QString::number(found.duration)));
}

void TestShortSources::bigEndianWaveSaysSoInOurWords()
{
    for (const int profile : {0, 37, 56}) {
        QString output;
        QCOMPARE(convert(media(QStringLiteral("bigendian.wav")), profile, &output),
            QStringLiteral("Error: This kind of file cannot be read"));
    }
}

QTEST_GUILESS_MAIN(TestShortSources)
#include "tst_shortsources.moc"
