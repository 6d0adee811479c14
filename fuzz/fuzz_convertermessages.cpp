// The converter's messages as the pipe reader meets them: any bytes, handed over in pieces whose sizes the
// input itself chooses, read for the duration, progress, failures and last error.
#include "conversion/convertermessages.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

using Quenara::ConverterMessages;

// The marker keptText() puts between the head and the tail.
constexpr qsizetype MarkerBytes = 16;
constexpr qsizetype KeptBound = ConverterMessages::HeadBytes + ConverterMessages::TailBytes + MarkerBytes;
// Enough to fill the head and to trim the tail.
constexpr qint64 FloodBytes = ConverterMessages::HeadBytes + 2 * ConverterMessages::TailBytes + 4096;

ConverterMessages reader()
{
    return ConverterMessages({QByteArray("/in put.wav"), QByteArray("/out\n.mp3")});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // An input whose first byte is a multiple of 8 is said again and again until the head is full and the
    // tail has been trimmed; inputs that large would be slow to find.
    const bool flood = size > 0 && data[0] % 8 == 0;
    const QByteArray unit = flood ? bytes.repeated(qMax<qsizetype>(1, 4096 / bytes.size())) : bytes;
    const auto *unitData = reinterpret_cast<const std::uint8_t *>(unit.constData());

    ConverterMessages messages = reader();
    qint64 fed = 0;
    qint64 nextCheck = 0;
    int rounds = 0;
    do {
        for (qsizetype at = 0; at < unit.size();) {
            const qsizetype taken = qMin<qsizetype>(1 + unitData[at] % 97, unit.size() - at);
            messages.append(QByteArrayView(unit).sliced(at, taken));
            at += taken;
            fed += taken;
            // What it keeps stays bounded at every step, not only at the end.
            if (fed >= nextCheck) {
                if (messages.keptText().size() > KeptBound)
                    std::abort();
                nextCheck = fed + 4096;
            }
        }
        ++rounds;
    } while (flood && fed < FloodBytes);
    messages.finish();

    // It keeps the whole input when that is small, and never more than its bounds.
    const QByteArray kept = messages.keptText();
    if (messages.totalBytes() != fed || kept.size() > KeptBound)
        std::abort();
    if (fed <= ConverterMessages::HeadBytes && kept != unit.repeated(rounds))
        std::abort();

    // The times it reads are times or unknown.
    if (messages.progressSeconds() < -1 || messages.exactDuration() < -1 || messages.exactProgress() < -1)
        std::abort();
    if (messages.duration() && messages.duration()->contains(u'.'))
        std::abort();
    // A failure is one of the known messages, shown without its ": ".
    const QString failure = messages.failure();
    if (failure.contains(QStringLiteral(": ")))
        std::abort();
    // The last error is a trimmed sentence that starts with a capital letter.
    const QString lastError = messages.lastError();
    if (!lastError.isEmpty() && (!lastError.front().isUpper() || lastError.trimmed() != lastError))
        std::abort();

    // The same bytes in larger pieces read the same.
    ConverterMessages whole = reader();
    for (int round = 0; round < rounds; ++round)
        whole.append(unit);
    whole.finish();
    if (whole.keptText() != kept || whole.failure() != failure || whole.lastError() != lastError
        || whole.progressSeconds() != messages.progressSeconds() || whole.duration() != messages.duration()
        || whole.exactProgress() != messages.exactProgress())
        std::abort();
    return 0;
}
