// The converter's messages as the pipe reader meets them: any bytes, handed over in pieces whose sizes the
// input itself chooses, read for the duration, progress, failures and last error.
#include "conversion/convertermessages.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

using Quenara::ConverterFailure;
using Quenara::converterFailureMessage;
using Quenara::ConverterMessages;

// The marker keptText() puts between the head and the tail.
constexpr qsizetype MarkerBytes = 16;
constexpr qsizetype KeptBound = ConverterMessages::HeadBytes + ConverterMessages::TailBytes + MarkerBytes;
// Enough to fill the head and to trim the tail.
constexpr qint64 FloodBytes = ConverterMessages::HeadBytes + 2 * ConverterMessages::TailBytes + 4096;
constexpr std::size_t FloodShare = 64;
// What it keeps is looked at every so many bytes (each look copies it).
constexpr qint64 CheckBytes = 64 * 1024;

ConverterMessages reader()
{
    return ConverterMessages({QByteArray("/in put.wav"), QByteArray("/out\n.mp3")});
}

// Hands the reader the same bytes, in the pieces the input chooses, and checks its bound as it goes.
class Feeder
{
public:
    explicit Feeder(ConverterMessages &messages)
        : m_messages(messages)
    { }

    void feed(const QByteArray &bytes)
    {
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype taken
                = qMin<qsizetype>(1 + static_cast<unsigned char>(bytes[at]) % 97, bytes.size() - at);
            append(QByteArrayView(bytes).sliced(at, taken));
            at += taken;
        }
    }
    // In one piece, as a pipe hands over a large block.
    void append(QByteArrayView bytes)
    {
        m_messages.append(bytes);
        m_fed += bytes.size();
        if (m_fed >= m_nextCheck) {
            if (m_messages.keptText().size() > KeptBound)
                std::abort();
            m_nextCheck = m_fed + CheckBytes;
        }
    }
    qint64 fed() const { return m_fed; }

private:
    ConverterMessages &m_messages;
    qint64 m_fed = 0;
    qint64 m_nextCheck = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // After one input in FloodShare (chosen by its hash, so the fuzzer cannot steer towards it and a
    // failing input still fails when run again), long filler lines fill the head and make the tail trim
    // itself, and the input comes once more: inputs that large would be slow to find, and each such run is
    // slow.
    const bool flood = qHash(bytes, 0) % FloodShare == 0;
    const QByteArray filler = QByteArray(8191, 'x') + '\n';

    ConverterMessages messages = reader();
    Feeder feeder(messages);
    feeder.feed(bytes);
    int fillers = 0;
    if (flood) {
        for (; feeder.fed() < FloodBytes; ++fillers)
            feeder.append(filler);
        feeder.feed(bytes);
    }
    messages.finish();

    // It keeps the whole input when that is small, and never more than its bounds.
    const QByteArray kept = messages.keptText();
    if (messages.totalBytes() != feeder.fed() || kept.size() > KeptBound)
        std::abort();
    if (!flood && size <= std::size_t(ConverterMessages::HeadBytes) && kept != bytes)
        std::abort();

    // The times it reads are times or unknown.
    if (messages.progressSeconds() < -1 || messages.exactDuration() < -1 || messages.exactProgress() < -1)
        std::abort();
    if (messages.duration() && messages.duration()->contains(u'.'))
        std::abort();
    // A failure is one of the known messages, shown without its ": ".
    const std::optional<ConverterFailure> failure = messages.failure();
    if (failure && converterFailureMessage(*failure).contains(QStringLiteral(": ")))
        std::abort();
    // The unknown duration is the header's "N/A", nothing else.
    if (messages.durationUnknown() != (messages.duration() == QStringLiteral("N/A")))
        std::abort();
    // The last error is a trimmed sentence that starts with a capital letter.
    const QString lastError = messages.lastError();
    if (!lastError.isEmpty() && (!lastError.front().isUpper() || lastError.trimmed() != lastError))
        std::abort();

    // The same bytes in larger pieces read the same.
    ConverterMessages whole = reader();
    whole.append(bytes);
    if (flood) {
        for (int i = 0; i < fillers; ++i)
            whole.append(filler);
        whole.append(bytes);
    }
    whole.finish();
    if (whole.keptText() != kept || whole.failure() != failure || whole.lastError() != lastError
        || whole.progressSeconds() != messages.progressSeconds() || whole.duration() != messages.duration()
        || whole.exactProgress() != messages.exactProgress())
        std::abort();
    return 0;
}
