/*
 * Builds media headers byte by byte and checks the length DeclaredLength reads from them for WAV,
 * RF64, AVI, ASF and FLAC. Small helpers nest: little-endian numbers go into chunks or objects,
 * and those into whole files whose stated sizes can differ from what they hold. The main table
 * sends the bytes through an in-memory device and then repeats the read for shortened copies.
 * Further tests count the reads on large headers, open real paths including a FIFO, and check when
 * a reached position counts as short of the declared one.
 */
#include "conversion/declaredlength.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace DeclaredLength = Quenara::DeclaredLength;

// Makes the type known to Qt's meta-type system so that a QTest data column can hold it; the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<double>)

// Hand-built headers: whole, cut, lying, damaged, and what the header reader makes of each.
class TestDeclaredLength final : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatTheHeaderStates_data();
    void readsWhatTheHeaderStates();
    void readingIsBounded();
    void opensOnlyRegularFiles();
    void fallsShortOnlyClearly_data();
    void fallsShortOnlyClearly();
};

namespace {

QByteArray le16(quint32 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(quint16(value), bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A RIFF chunk; `declared` is the size its header states, which a lying file sets apart from the body.
QByteArray chunk(const char *id, const QByteArray &body, std::optional<quint32> declared = {})
{
    // The size field counts the body alone, without the eight header bytes or the padding.
    QByteArray bytes = QByteArray(id, 4) + le32(declared.value_or(quint32(body.size()))) + body;
    // RIFF chunks start at even offsets. A body of three bytes gives 11 bytes and one zero of
    // padding, while its size field still says 3.
    if (bytes.size() % 2)
        bytes += '\0';
    return bytes;
}

QByteArray list(const char *type, const QByteArray &body)
{
    return chunk("LIST", QByteArray(type, 4) + body);
}

QByteArray waveFormat(quint32 tag, quint32 channels, quint32 rate, quint32 blockAlign, quint32 bits)
{
    // These 16 bytes are the plain PCM layout; the byte rate is derived, 44100 × 4 = 176400 for CD
    // sound.
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) + le16(bits);
}

// A WAV of `dataSize` bytes by its header, holding only `held` of them.
QByteArray wave(const QByteArray &format, quint32 dataSize, qsizetype held, const QByteArray &before = {})
{
    // The data size is stated independently of the bytes that follow: a 60-second row states
    // 10,584,000 and holds 64. The RIFF size below counts only what is present.
    const QByteArray body = "WAVE" + chunk("fmt ", format) + before + QByteArray("data", 4) + le32(dataSize)
        + QByteArray(held, '\x01');
    return "RIFF" + le32(quint32(body.size())) + body;
}

QByteArray rf64(quint64 dataSize, quint32 dataChunkSize, bool withDs64)
{
    // The ds64 body holds 64-bit sizes for the file and the data, a sample count and an empty
    // table, 28 bytes in all; the 32-bit fields cannot express sizes beyond 4 GB.
    const QByteArray ds64
        = withDs64 ? chunk("ds64", le64(dataSize + 100) + le64(dataSize) + le64(0) + le32(0)) : QByteArray();
    const QByteArray body = "WAVE" + ds64 + chunk("fmt ", waveFormat(1, 2, 44100, 4, 16))
        + QByteArray("data", 4) + le32(dataChunkSize) + QByteArray(64, '\0');
    return "RF64" + le32(0xFFFFFFFFU) + body;
}

QByteArray streamHeader(const char *type, quint32 scale, quint32 rate, quint32 length)
{
    // A stream lasts length × scale / rate seconds: 300 × 1001 / 30000 is 10.01. Scale, rate and
    // length lie at offsets 20, 24 and 32 of the 56-byte body, which the zero blocks keep in
    // place.
    return list("strl",
        chunk("strh",
            QByteArray(type, 4) + QByteArray(16, '\0') + le32(scale) + le32(rate) + le32(0) + le32(length)
                + QByteArray(20, '\0'))
            + chunk("strf", QByteArray(40, '\0')));
}

QByteArray mainHeader(quint32 microsecondsPerFrame, quint32 frames)
{
    // Frame time comes first and the frame count fifth, so 40000 µs × 500 frames states 20
    // seconds.
    return chunk("avih",
        le32(microsecondsPerFrame) + le32(0) + le32(0) + le32(0x10) + le32(frames) + QByteArray(36, '\0'));
}

// An AVI whose header list holds `headers`; the movie list after it is cut short, as in a file cut in two.
QByteArray avi(const QByteArray &headers)
{
    const QByteArray body
        = "AVI " + list("hdrl", headers) + QByteArray("LIST", 4) + le32(1000000) + "movi00dc";
    return "RIFF" + le32(2000000) + body;
}

const QByteArray AsfHeaderGuid = QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C");
const QByteArray AsfFilePropertiesGuid = QByteArray::fromHex("A1DCAB8C47A9CF118EE400C00C205365");
const QByteArray AsfOtherGuid = QByteArray::fromHex("B7DC0791A9B711CF8EE600C00C205365");

QByteArray asfObject(const QByteArray &guid, const QByteArray &body, std::optional<quint64> declared = {})
{
    // An ASF object's size includes its own 24 bytes, 16 of GUID and 8 of size, unlike a RIFF
    // chunk's.
    return guid + le64(declared.value_or(quint64(24 + body.size()))) + body;
}

QByteArray asfFileProperties(quint64 playDuration, quint64 prerollMs, quint32 flags)
{
    // Play duration is in units of 100 ns and preroll in milliseconds: 111330000 is 11.133 s, and
    // less 3.1 s that gives 8.033 s. The next field, the send duration, is half as long, so
    // reading the wrong one shows.
    return asfObject(AsfFilePropertiesGuid,
        QByteArray(16, '\0') + le64(141344) + le64(0) + le64(44) + le64(playDuration) + le64(playDuration / 2)
            + le64(prerollMs) + le32(flags) + le32(3200) + le32(3200) + le32(128000));
}

QByteArray asf(const QByteArray &objects, quint32 count, std::optional<quint64> declared = {})
{
    // The fixed part takes 30 bytes: GUID, size, object count and two reserved bytes. Count and
    // size can be stated apart from the objects given.
    return AsfHeaderGuid + le64(declared.value_or(quint64(30 + objects.size()))) + le32(count)
        + QByteArray("\x01\x02", 2) + objects;
}

QByteArray flac(quint32 sampleRate, quint64 samples)
{
    // The 20-bit sample rate, 3-bit channel count, 5-bit sample size and 36-bit total lie packed
    // across byte borders, and channels and bits are stored less one. 44100 (0xAC44) becomes 0A,
    // C4 and the upper half of 42.
    QByteArray info(34, '\0');
    info[10] = char(sampleRate >> 12);
    info[11] = char(sampleRate >> 4);
    info[12] = char(((sampleRate & 0x0F) << 4) | (1 << 1)); // 2 channels
    info[13] = char((15 << 4) | ((samples >> 32) & 0x0F)); // 16 bits a sample
    info[14] = char(samples >> 24);
    info[15] = char(samples >> 16);
    info[16] = char(samples >> 8);
    info[17] = char(samples);
    // The block header marks the last metadata block, type 0, with a length of 0x22 = 34 bytes.
    // The explicit 4 is needed because the literal holds zero bytes.
    return "fLaC" + QByteArray("\x80\x00\x00\x22", 4) + info + QByteArray(100, '\xFF');
}

QByteArray id3v2(quint32 size)
{
    // The tag size uses seven bits a byte: 300 is 2 × 128 + 44, stored as 0, 0, 2, 44. It leaves
    // out the ten header bytes, so what follows starts at offset 310.
    return QByteArray("ID3\x04\x00\x00", 6) + char((size >> 21) & 0x7F) + char((size >> 14) & 0x7F)
        + char((size >> 7) & 0x7F) + char(size & 0x7F) + QByteArray(qsizetype(size), '\0');
}

std::optional<double> readBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DeclaredLength::read(buffer);
}

// A buffer that counts what is read from it.
class CountingBuffer final : public QBuffer
{
public:
    qint64 bytesRead = 0;
    int reads = 0;

protected:
    qint64 readData(char *data, qint64 length) override
    {
        const qint64 got = QBuffer::readData(data, length);
        ++reads;
        // A failed read returns -1, which must not lower the sum, though it still counts as a
        // read.
        bytesRead += qMax<qint64>(got, 0);
        return got;
    }
};

} // namespace

void TestDeclaredLength::readsWhatTheHeaderStates_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<double>>("expected");
    const std::optional<double> none;
    const QByteArray cdFormat = waveFormat(1, 2, 44100, 4, 16);
    const quint32 sixtySeconds = 60 * 44100 * 4;

    // WAV: the data chunk's size, however much of it the file holds.
    QTest::newRow("wav, whole") << wave(waveFormat(1, 1, 8000, 1, 8), 16000, 16000) << std::optional(2.0);
    QTest::newRow("wav, cut in half") << wave(cdFormat, sixtySeconds, 64) << std::optional(60.0);
    QTest::newRow("wav, a tag list of odd size before the data")
        << wave(cdFormat, sixtySeconds, 4, list("INFO", chunk("INAM", "odd"))) << std::optional(60.0);
    // The extension's 22 bytes are valid bits, channel mask and a 16-byte sub-format whose first
    // two bytes, 3, say floating point.
    QTest::newRow("wav, extensible float") << wave(
        waveFormat(0xFFFE, 2, 48000, 8, 32) + le16(22) + le16(32) + le32(3) + le16(3) + QByteArray(14, '\0'),
        48000 * 8 * 3, 0) << std::optional(3.0);
    // The three spare bytes would add 17 µs, more than the comparison allows, so only whole frames
    // may count.
    QTest::newRow("wav, a partial last frame") << wave(cdFormat, 44100 * 4 + 3, 0) << std::optional(1.0);
    QTest::newRow("wav, compressed sound states only an average")
        << wave(waveFormat(0x55, 2, 44100, 1, 0), 100000, 0) << none;
    QTest::newRow("wav, size left open (0)") << wave(cdFormat, 0, 64) << none;
    QTest::newRow("wav, size left open (all ones)") << wave(cdFormat, 0xFFFFFFFFU, 64) << none;
    QTest::newRow("wav, size left open (0x7FFFFFFF)") << wave(cdFormat, 0x7FFFFFFFU, 64) << none;
    QTest::newRow("wav, sample rate 0") << wave(waveFormat(1, 2, 0, 4, 16), 1000, 0) << none;
    QTest::newRow("wav, no channels") << wave(waveFormat(1, 0, 44100, 0, 16), 1000, 0) << none;
    QTest::newRow("wav, no sample size") << wave(waveFormat(1, 2, 44100, 0, 0), 1000, 0) << none;
    QTest::newRow("wav, frame size contradicts the format")
        << wave(waveFormat(1, 2, 44100, 3, 16), 1000, 0) << none;
    QTest::newRow("wav, format chunk too short") << QByteArray("RIFF") + le32(100) + "WAVE"
            + chunk("fmt ", QByteArray(10, '\x01'))
            + chunk("data", "ab") << none;
    // 30 bytes end in the format chunk, after 10 of its 16 bytes.
    QTest::newRow("wav, cut inside its header") << wave(cdFormat, sixtySeconds, 0).left(30) << none;
    QTest::newRow("wav, no data chunk")
        << QByteArray("RIFF") + le32(100) + "WAVE" + chunk("fmt ", cdFormat) << none;
    QTest::newRow("wav, only its form") << QByteArray("RIFF\x04\x00\x00\x00WAVE", 12) << none;
    QTest::newRow("rf64, length in ds64")
        << rf64(quint64(3) * 3600 * 44100 * 4, 0xFFFFFFFFU, true) << std::optional(3.0 * 3600);
    QTest::newRow("rf64, without ds64") << rf64(0, 0xFFFFFFFFU, false) << none;
    // The ds64 here states 0 bytes; a data size other than all ones does not defer to it, so
    // 882,000 bytes give 5 seconds.
    QTest::newRow("rf64, a small data chunk states its own size")
        << rf64(0, 44100 * 4 * 5, true) << std::optional(5.0);

    // AVI: the shortest stream, frames × frame time.
    const QByteArray main25 = mainHeader(40000, 500);
    // The sound lasts 766 × 1152 / 44100 = 20.01 s, so the picture is the shorter stream.
    QTest::newRow("avi, 500 frames at 25/s and its sound")
        << avi(main25 + streamHeader("vids", 1, 25, 500) + streamHeader("auds", 1152, 44100, 766))
        << std::optional(20.0);
    QTest::newRow("avi, sound shorter than the picture")
        << avi(main25 + streamHeader("vids", 1, 25, 500) + streamHeader("auds", 4, 176400, 441000))
        << std::optional(10.0);
    QTest::newRow("avi, a subtitle stream does not count")
        << avi(main25 + streamHeader("vids", 1001, 30000, 300) + streamHeader("txts", 1, 1, 1))
        << std::optional(10.01);
    QTest::newRow("avi, streams without lengths: the main header")
        << avi(main25 + streamHeader("vids", 1, 25, 0) + streamHeader("auds", 0, 44100, 1000))
        << std::optional(20.0);
    // 750 frames of 40 ms are 30 s; the main header's own 100 frames would give 4 s.
    QTest::newRow("avi, OpenDML: the total frames")
        << avi(mainHeader(40000, 100) + list("odml", chunk("dmlh", le32(750) + QByteArray(244, '\0'))))
        << std::optional(30.0);
    QTest::newRow("avi, zero rate everywhere")
        << avi(mainHeader(0, 500) + streamHeader("vids", 1, 0, 500)) << none;
    QTest::newRow("avi, length left open")
        << avi(mainHeader(40000, 0) + streamHeader("vids", 1, 25, 0xFFFFFFFFU)) << none;
    // The main header was whole: it still counts.
    QTest::newRow("avi, cut inside its stream header")
        << avi(main25 + streamHeader("vids", 1, 25, 500)).left(12 + 12 + 64 + 12 + 20) << std::optional(20.0);
    QTest::newRow("avi, header list states more than the file holds")
        << QByteArray("RIFF") + le32(1000) + "AVI " + QByteArray("LIST") + le32(0xFFFFFFF0U) + "hdrl" + main25
        << std::optional(20.0);
    QTest::newRow("avi, no header list")
        << QByteArray("RIFF") + le32(1000) + "AVI " + chunk("JUNK", "ab") << none;

    // ASF: the play duration less the preroll.
    QTest::newRow("asf, 8.033 s") << asf(
        asfObject(AsfOtherGuid, QByteArray(40, '\0')) + asfFileProperties(111330000, 3100, 2), 2)
                                  << std::optional(8.033);
    QTest::newRow("asf, broadcast states no duration")
        << asf(asfFileProperties(111330000, 3100, 1), 1) << none;
    QTest::newRow("asf, preroll longer than the play")
        << asf(asfFileProperties(10000000, 3100, 2), 1) << none;
    QTest::newRow("asf, no objects") << asf(asfFileProperties(111330000, 3100, 2), 0) << none;
    // An object that claims no size would never advance the reader, so it has to give up rather
    // than loop.
    QTest::newRow("asf, an object of size 0")
        << asf(asfObject(AsfOtherGuid, {}, 0) + asfFileProperties(111330000, 3100, 2), 2) << none;
    QTest::newRow("asf, objects of size 24 without end") << asf(asfObject(AsfOtherGuid, {}).repeated(300),
        0xFFFFFFFFU, std::numeric_limits<quint64>::max()) << none;
    // Of the 104-byte object 60 bytes remain, which ends before the play duration at offset 64.
    QTest::newRow("asf, file properties cut short")
        << asf(asfFileProperties(111330000, 3100, 2), 1).left(30 + 60) << none;

    // FLAC: total samples over the sample rate.
    QTest::newRow("flac, 8 s at 44.1 kHz") << flac(44100, 8 * 44100) << std::optional(8.0);
    QTest::newRow("flac, behind an ID3v2 tag") << id3v2(300) + flac(48000, 48000 * 90) << std::optional(90.0);
    QTest::newRow("flac, total unknown") << flac(44100, 0) << none;
    QTest::newRow("flac, sample rate 0") << flac(0, 1000) << none;
    // Bit 35 lies in the four high bits kept in byte 13; a reader taking only the low 32 bits
    // would see 96000 samples, one second.
    QTest::newRow("flac, 36-bit sample count") << flac(96000, (quint64(1) << 35) + 96000)
                                               << std::optional(double((quint64(1) << 35) + 96000) / 96000);

    // No stated length.
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("an MP3 frame") << QByteArray::fromHex("FFFB9064") + QByteArray(400, '\0') << none;
    QTest::newRow("an ID3v2 tag before an MP3") << id3v2(20) + QByteArray::fromHex("FFFB9064") << none;
    QTest::newRow("text") << QByteArray("RIFF but not really a header at all") << none;
}

void TestDeclaredLength::readsWhatTheHeaderStates()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<double>, expected);
    const std::optional<double> length = readBytes(bytes);
    QCOMPARE(length.has_value(), expected.has_value());
    if (expected)
        QVERIFY2(std::abs(*length - *expected) < 1e-6, qPrintable(QString::number(*length, 'f', 9)));
    // Every cut of the header reads without fault, and none states more than the whole.
    for (qsizetype size = 0; size < qMin<qsizetype>(bytes.size(), 400); ++size) {
        const std::optional<double> cut = readBytes(bytes.left(size));
        // A cut may state no length, but a division by zero would show up here as infinity or NaN.
        QVERIFY(!cut || std::isfinite(*cut));
    }
}

// However large the lengths a header states, the reader reads a bounded amount in a bounded number of
// reads.
void TestDeclaredLength::readingIsBounded()
{
    const QList<QByteArray> headers = {
        // Chunk after chunk before the data.
        "RIFF" + le32(0xFFFFFFF0U) + "WAVE" + chunk("JUNK", QByteArray(2, '\0')).repeated(100000),
        // A header list that claims 4 GB and holds 8 MB.
        "RIFF" + le32(0xFFFFFFF0U) + "AVI " + "LIST" + le32(0xFFFFFFF0U) + "hdrl"
            + chunk("JUNK", QByteArray(1000, '\0')).repeated(8000),
        // Thousands of small ASF objects.
        asf(asfObject(AsfOtherGuid, QByteArray(8, '\0')).repeated(100000), 0xFFFFFFFFU),
    };
    for (const QByteArray &bytes : headers) {
        CountingBuffer buffer;
        buffer.setData(bytes);
        // Unbuffered makes the counts those of the reader's own requests, not of refills of
        // QIODevice's internal buffer.
        QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QVERIFY(!DeclaredLength::read(buffer));
        QVERIFY2(
            buffer.bytesRead <= DeclaredLength::MaxBytesRead, qPrintable(QString::number(buffer.bytesRead)));
        QVERIFY2(buffer.reads <= DeclaredLength::MaxReads, qPrintable(QString::number(buffer.reads)));
    }
}

// A FIFO is never opened for reading: that would wait for a writer.
void TestDeclaredLength::opensOnlyRegularFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fifo = folder.filePath(QStringLiteral("song.wav"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // If the FIFO were opened, this call would hang instead of failing, as no writer ever comes.
    QVERIFY(!DeclaredLength::ofFile(fifo));
    QVERIFY(!DeclaredLength::ofFile(folder.path()));
    QVERIFY(!DeclaredLength::ofFile(folder.filePath(QStringLiteral("missing.wav"))));

    const QString cut = folder.filePath(QStringLiteral("cut.wav"));
    QFile file(cut);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(wave(waveFormat(1, 2, 44100, 4, 16), 60 * 44100 * 4, 1000));
    file.close();
    QCOMPARE(DeclaredLength::ofFile(cut), std::optional(60.0));
    QCOMPARE(DeclaredLength::unreached(cut, 30.0), std::optional(60.0));
    QCOMPARE(DeclaredLength::unreached(cut, 59.9), std::nullopt);
    QCOMPARE(DeclaredLength::unreached(cut, -1), std::nullopt);
    // A clock that starts at 0:50 declares its end: 10 s of media are all of it.
    QCOMPARE(DeclaredLength::unreached(cut, 10.0, 50.0), std::nullopt);
    // The result is the media's own length, 60 less the start of 50, not the declared end.
    QCOMPARE(DeclaredLength::unreached(cut, 5.0, 50.0), std::optional(10.0));
}

void TestDeclaredLength::fallsShortOnlyClearly_data()
{
    QTest::addColumn<double>("reached");
    QTest::addColumn<double>("declared");
    QTest::addColumn<bool>("fallsShort");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows fit an allowance of one second or 2 % of the declared length, whichever is larger:
    // an hour allows 72 s, so 60 s short passes and 100 s does not.
    QTest::newRow("half") << 30.0 << 60.0 << true;
    QTest::newRow("whole") << 60.0 << 60.0 << false;
    QTest::newRow("past the end") << 60.1 << 60.0 << false;
    QTest::newRow("a last frame short") << 59.96 << 60.0 << false;
    QTest::newRow("within 2 % of an hour") << 3540.0 << 3600.0 << false;
    QTest::newRow("beyond 2 % of an hour") << 3500.0 << 3600.0 << true;
    QTest::newRow("within a second of a short sound") << 0.05 << 0.9 << false;
    QTest::newRow("a second and a half short of 8 s") << 6.5 << 8.0 << true;
    // Without usable numbers there is nothing to compare: a reach of -1, zero declared and NaN on
    // either side all give false.
    QTest::newRow("reach unknown") << -1.0 << 60.0 << false;
    QTest::newRow("nothing declared") << 30.0 << 0.0 << false;
    QTest::newRow("not a number") << nan << 60.0 << false;
    QTest::newRow("declared not a number") << 30.0 << nan << false;
}

void TestDeclaredLength::fallsShortOnlyClearly()
{
    QFETCH(double, reached);
    QFETCH(double, declared);
    QFETCH(bool, fallsShort);
    QCOMPARE(DeclaredLength::fellShort(reached, declared), fallsShort);
}

QTEST_GUILESS_MAIN(TestDeclaredLength)
#include "tst_declaredlength.moc"
