#include "declaredlength.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <algorithm>
#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Quenara::DeclaredLength {

namespace {

// Longer than any real recording; a header stating more is not believed.
constexpr double MaxBelievedSeconds = 1000.0 * 24 * 3600;

// Reads pieces of the device at given offsets, within the bounds on bytes and reads.
class BoundedReader final
{
public:
    // The size is taken once: asking a file for it costs a system call each time.
    explicit BoundedReader(QIODevice &device)
        : m_device(device)
        , m_size(device.size())
    { }

    // Up to `length` bytes from `offset`; fewer at the device's end or when the bounds are spent.
    QByteArray readAt(quint64 offset, qint64 length)
    {
        if (m_reads >= MaxReads || offset > quint64(std::numeric_limits<qint64>::max()) || length <= 0)
            return {};
        length = std::min(length, MaxBytesRead - m_bytesRead);
        if (length <= 0 || qint64(offset) >= m_size || !m_device.seek(qint64(offset)))
            return {};
        ++m_reads;
        QByteArray bytes = m_device.read(length);
        m_bytesRead += bytes.size();
        return bytes;
    }

    bool spent() const { return m_reads >= MaxReads || m_bytesRead >= MaxBytesRead; }

private:
    QIODevice &m_device;
    const qint64 m_size;
    qint64 m_bytesRead = 0;
    int m_reads = 0;
};

quint16 le16(QByteArrayView bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.data()) + at;
    return quint16(b[0] | (b[1] << 8));
}

quint32 le32(QByteArrayView bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.data()) + at;
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

quint64 le64(QByteArrayView bytes, qsizetype at)
{
    return quint64(le32(bytes, at)) | (quint64(le32(bytes, at + 4)) << 32);
}

std::optional<double> believed(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > MaxBelievedSeconds)
        return std::nullopt;
    return seconds;
}

// RIFF chunks are padded to an even length.
quint64 nextChunk(quint64 at, quint64 size)
{
    return at + 8 + size + (size & 1);
}

// Uncompressed sound only: for it the data size gives the sample count exactly. A compressed WAV's
// byte rate is an average, which proves nothing.
bool isUncompressedWaveFormat(quint16 tag)
{
    // PCM, IEEE float, A-law, mu-law.
    return tag == 1 || tag == 3 || tag == 6 || tag == 7;
}

// "RIFF"/"RF64"/"BW64" ... "WAVE": the data chunk's size in frames over the sample rate. RF64 keeps the
// real sizes in its ds64 chunk and marks the data chunk's own size as 0xFFFFFFFF.
std::optional<double> waveLength(BoundedReader &reader, QByteArrayView head)
{
    const bool sixtyFour = head.startsWith("RF64") || head.startsWith("BW64");
    std::optional<quint64> ds64DataSize;
    std::optional<quint64> dataSize;
    quint16 formatTag = 0;
    quint32 sampleRate = 0;
    quint32 frameBytes = 0;
    bool haveFormat = false;
    quint64 at = 12;
    for (int chunk = 0; chunk < 64 && (!dataSize || !haveFormat) && !reader.spent(); ++chunk) {
        const QByteArray header = reader.readAt(at, 8);
        if (header.size() < 8)
            break;
        const QByteArrayView id = QByteArrayView(header).first(4);
        const quint32 size = le32(header, 4);
        if (id == "ds64" && sixtyFour) {
            const QByteArray body = reader.readAt(at + 8, std::min<quint32>(size, 28));
            if (body.size() >= 16)
                ds64DataSize = le64(body, 8);
        } else if (id == "fmt ") {
            const QByteArray body = reader.readAt(at + 8, std::min<quint32>(size, 40));
            if (body.size() < 16)
                return std::nullopt;
            formatTag = le16(body, 0);
            const quint16 channels = le16(body, 2);
            sampleRate = le32(body, 4);
            const quint16 blockAlign = le16(body, 12);
            const quint16 bits = le16(body, 14);
            // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format.
            if (formatTag == 0xFFFE) {
                if (body.size() < 26)
                    return std::nullopt;
                formatTag = le16(body, 24);
            }
            // A frame size that does not follow from the channels and sample size is a header not to
            // trust.
            if (channels == 0 || bits == 0 || blockAlign != quint32(channels) * ((bits + 7U) / 8U))
                return std::nullopt;
            frameBytes = blockAlign;
            haveFormat = true;
        } else if (id == "data") {
            if (sixtyFour && size == 0xFFFFFFFFU) {
                if (!ds64DataSize)
                    return std::nullopt;
                dataSize = *ds64DataSize;
            } else {
                dataSize = size;
            }
            // What follows the data may be more chunks (the format after the data is allowed), but an
            // open-ended data chunk has nothing after it.
            if (size == 0xFFFFFFFFU)
                break;
        }
        at = nextChunk(at, size);
    }
    // A writer that could not go back to fill in the size leaves 0 or all ones (0x7FFFFFFF for some).
    if (!dataSize || !haveFormat || !isUncompressedWaveFormat(formatTag) || sampleRate == 0 || *dataSize == 0
        || *dataSize == 0xFFFFFFFFU || *dataSize == 0x7FFFFFFFU || *dataSize == ~quint64(0))
        return std::nullopt;
    // Whole frames only: a cut that splits a frame leaves no sound of it.
    const quint64 frames = *dataSize / frameBytes;
    return believed(double(frames) / double(sampleRate));
}

// One chunk inside a list that was read whole into memory.
struct Chunk
{
    QByteArrayView id;
    QByteArrayView body; // cut at the end of what was read
};

// The chunks of a list's body, in order; a chunk that runs past the end is cut.
QList<Chunk> chunksOf(QByteArrayView list)
{
    QList<Chunk> chunks;
    qsizetype at = 0;
    while (list.size() - at >= 8 && chunks.size() < 1024) {
        const quint32 size = le32(list, at + 4);
        const qsizetype available = list.size() - at - 8;
        chunks.append({list.sliced(at, 4), list.sliced(at + 8, std::min<qint64>(size, available))});
        if (size > quint64(available))
            break;
        at += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    return chunks;
}

// "RIFF" ... "AVI ": each sound or picture stream's length (strh: length × scale / rate); the shortest
// counts, since an output of one kind of stream only reaches that stream's end. The main header's frame
// count (avih, or dmlh in an OpenDML file) stands in when no stream states its length.
std::optional<double> aviLength(BoundedReader &reader)
{
    QByteArray headerList;
    quint64 at = 12;
    for (int chunk = 0; chunk < 16 && headerList.isEmpty() && !reader.spent(); ++chunk) {
        const QByteArray header = reader.readAt(at, 12);
        if (header.size() < 12)
            return std::nullopt;
        const quint32 size = le32(header, 4);
        if (header.startsWith("LIST") && QByteArrayView(header).sliced(8, 4) == "hdrl" && size >= 4)
            headerList = reader.readAt(at + 12, std::min<qint64>(size - 4, 256 * 1024));
        at = nextChunk(at, size);
    }
    std::optional<double> shortest;
    quint32 microsecondsPerFrame = 0;
    quint32 mainFrames = 0;
    for (const Chunk &chunk : chunksOf(headerList)) {
        if (chunk.id == "avih" && chunk.body.size() >= 20) {
            microsecondsPerFrame = le32(chunk.body, 0);
            mainFrames = le32(chunk.body, 16);
        } else if (chunk.id == "LIST" && chunk.body.startsWith("odml")) {
            for (const Chunk &inner : chunksOf(chunk.body.sliced(4))) {
                if (inner.id == "dmlh" && inner.body.size() >= 4)
                    mainFrames = std::max(mainFrames, le32(inner.body, 0));
            }
        } else if (chunk.id == "LIST" && chunk.body.startsWith("strl")) {
            for (const Chunk &inner : chunksOf(chunk.body.sliced(4))) {
                if (inner.id != "strh" || inner.body.size() < 36)
                    continue;
                const QByteArrayView type = inner.body.first(4);
                if (type != "vids" && type != "auds" && type != "iavs")
                    continue;
                const quint32 scale = le32(inner.body, 20);
                const quint32 rate = le32(inner.body, 24);
                const quint32 length = le32(inner.body, 32);
                // Streaming writers leave the length 0 or all ones.
                if (scale == 0 || rate == 0 || length == 0 || length == 0xFFFFFFFFU)
                    continue;
                if (const auto seconds = believed(double(length) * double(scale) / double(rate)))
                    shortest = std::min(shortest.value_or(*seconds), *seconds);
            }
        }
    }
    if (shortest || microsecondsPerFrame == 0 || mainFrames == 0)
        return shortest;
    return believed(double(mainFrames) * double(microsecondsPerFrame) / 1e6);
}

// The ASF header object and the file properties object within it, as their GUIDs are stored.
constexpr char AsfHeaderGuid[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
constexpr char AsfFilePropertiesGuid[] = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";

// ASF (WMA, WMV): the file properties' play duration (in 100 ns) less the preroll (in ms) that every
// time stamp carries. A broadcast file states no duration.
std::optional<double> asfLength(BoundedReader &reader, QByteArrayView head)
{
    const quint64 headerSize = le64(head, 16);
    const quint32 objects = le32(head, 24);
    quint64 at = 30;
    for (quint32 object = 0; object < std::min<quint32>(objects, 256) && at + 24 <= headerSize; ++object) {
        const QByteArray header = reader.readAt(at, 24);
        if (header.size() < 24)
            return std::nullopt;
        const quint64 size = le64(header, 16);
        if (QByteArrayView(header).first(16) == QByteArrayView(AsfFilePropertiesGuid, 16)) {
            const QByteArray body = reader.readAt(at + 24, 80);
            if (body.size() < 68)
                return std::nullopt;
            const quint64 playDuration = le64(body, 40);
            const quint64 preroll = le64(body, 56);
            const quint32 flags = le32(body, 64);
            if (flags & 1U)
                return std::nullopt;
            return believed(double(playDuration) / 1e7 - double(preroll) / 1e3);
        }
        if (size < 24 || size > headerSize)
            return std::nullopt;
        at += size;
    }
    return std::nullopt;
}

// FLAC: STREAMINFO, always the first metadata block, holds the sample rate and the total sample count
// (0 when the encoder did not know it). An ID3v2 tag may come before the stream.
std::optional<double> flacLength(BoundedReader &reader, quint64 at)
{
    const QByteArray block = reader.readAt(at, 4 + 4 + 34);
    if (block.size() < 42 || !block.startsWith("fLaC") || (uchar(block.at(4)) & 0x7F) != 0)
        return std::nullopt;
    const auto *info = reinterpret_cast<const uchar *>(block.constData()) + 8;
    const quint32 sampleRate = (quint32(info[10]) << 12) | (quint32(info[11]) << 4) | (info[12] >> 4);
    const quint64 samples = (quint64(info[13] & 0x0F) << 32) | (quint64(info[14]) << 24)
        | (quint64(info[15]) << 16) | (quint64(info[16]) << 8) | quint64(info[17]);
    if (sampleRate == 0 || samples == 0)
        return std::nullopt;
    return believed(double(samples) / double(sampleRate));
}

// The length of an ID3v2 tag at the start, or 0.
quint64 id3v2Length(QByteArrayView head)
{
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    const auto *b = reinterpret_cast<const uchar *>(head.data());
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80)
        return 0;
    const quint64 size = (quint64(b[6]) << 21) | (quint64(b[7]) << 14) | (quint64(b[8]) << 7) | b[9];
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

} // namespace

std::optional<double> read(QIODevice &device)
{
    if (!device.isOpen() || !device.isReadable() || device.isSequential())
        return std::nullopt;
    BoundedReader reader(device);
    const QByteArray head = reader.readAt(0, 32);
    if (head.size() < 12)
        return std::nullopt;
    const QByteArrayView form = QByteArrayView(head).sliced(8, 4);
    if ((head.startsWith("RIFF") || head.startsWith("RF64") || head.startsWith("BW64")) && form == "WAVE")
        return waveLength(reader, head);
    if (head.startsWith("RIFF") && form == "AVI ")
        return aviLength(reader);
    if (head.size() >= 30 && head.startsWith(QByteArrayView(AsfHeaderGuid, 16)))
        return asfLength(reader, head);
    if (head.startsWith("fLaC"))
        return flacLength(reader, 0);
    if (const quint64 tag = id3v2Length(head); tag != 0)
        return flacLength(reader, tag);
    return std::nullopt;
}

std::optional<double> ofFile(const QString &path)
{
    QFile file;
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    // Unbuffered: only the bytes asked for are read.
    if (!file.open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
#endif
    return read(file);
}

bool fellShort(double reachedSeconds, double declaredSeconds)
{
    if (!(reachedSeconds >= 0) || !(declaredSeconds > 0))
        return false;
    return reachedSeconds < declaredSeconds - std::max(1.0, declaredSeconds * 0.02);
}

std::optional<double> unreached(const QString &source, double reachedSeconds, double startSeconds)
{
    if (!(reachedSeconds >= 0))
        return std::nullopt;
    const std::optional<double> declared = ofFile(source);
    if (!declared)
        return std::nullopt;
    const double length = *declared - (startSeconds > 0 ? startSeconds : 0);
    if (!fellShort(reachedSeconds, length))
        return std::nullopt;
    // Shown to the hundredth, as FFmpeg shows times: an ASF file's 59.999 s reads as the 1:00 it is.
    return std::round(length * 100) / 100;
}

} // namespace Quenara::DeclaredLength
