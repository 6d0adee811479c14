// The converter's messages: any bytes, read for the duration, progress, failures and last error, whole and
// as a pipe hands them over.
#include "conversion/convertermessages.h"
#include "conversion/errorclassification.h"
#include "conversion/logreading.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString log = QString::fromLatin1(bytes);

    const QString duration = Quenara::textBetween(log, u"Duration: ", u", ");
    const QString lines = Quenara::lastLines(log, 3);
    Quenara::textBetween(lines, u"time=", u" bitrate=");
    Quenara::timeTextToSeconds(Quenara::durationText(log));
    Quenara::timeTextToSeconds(log.left(64));
    Quenara::progressSeconds(log);
    Quenara::lastErrorLine(log);
    const QString failure = Quenara::classifyConverterLog(log);

    // The same bytes through the pipe reader, in pieces whose sizes the input itself chooses; what it keeps
    // is the whole input when that is small, and never more than its bounds.
    Quenara::ConverterMessages messages({QByteArray("/in put.wav"), QByteArray("/out\n.mp3")});
    for (std::size_t at = 0; at < size;) {
        const std::size_t piece = 1 + data[at] % 97;
        const std::size_t taken = piece < size - at ? piece : size - at;
        messages.append(QByteArrayView(bytes).sliced(qsizetype(at), qsizetype(taken)));
        at += taken;
    }
    messages.finish();
    const QByteArray kept = messages.keptText();
    if (messages.totalBytes() != qint64(size))
        std::abort();
    if (size <= std::size_t(Quenara::ConverterMessages::HeadBytes) && kept != bytes)
        std::abort();
    if (kept.size() > Quenara::ConverterMessages::HeadBytes + Quenara::ConverterMessages::TailBytes + 16)
        std::abort();
    messages.failure();

    // What is cut out of a text is part of it.
    if (!duration.isEmpty() && !log.contains(duration))
        std::abort();
    if (!failure.isEmpty() && failure.contains(QStringLiteral(": ")))
        std::abort();
    return 0;
}
