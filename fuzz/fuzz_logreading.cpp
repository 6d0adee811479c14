// The converter's log: any bytes, read for its duration, progress, failures and last error.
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

    // What is cut out of a text is part of it.
    if (!duration.isEmpty() && !log.contains(duration))
        std::abort();
    if (!failure.isEmpty() && failure.contains(QStringLiteral(": ")))
        std::abort();
    return 0;
}
