#include "processoruse.h"

#include <QByteArray>
#include <QList>
#include <QThread>
#include <utility>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Quenara {

ProcessorUse::ProcessorUse()
    : m_last(read())
    , m_cores(qMax(1, QThread::idealThreadCount()))
{ }

std::optional<double> ProcessorUse::idleCoresSinceLastLook()
{
    const std::optional<Counters> now = read();
    const std::optional<Counters> last = std::exchange(m_last, now);
    if (!now || !last || now->total <= last->total || now->idle < last->idle)
        return std::nullopt;
    const double idleShare = double(now->idle - last->idle) / double(now->total - last->total);
    return idleShare * m_cores;
}

std::optional<ProcessorUse::Counters> ProcessorUse::read()
{
#ifdef Q_OS_LINUX
    // The first line of /proc/stat sums every core: "cpu  user nice system idle iowait irq softirq steal
    // guest guest_nice", in clock ticks. Time waiting for the disk is not idle here: more conversions
    // would only queue behind the same disk.
    // Read with one plain read(): the file reports a size of 0, which buffered readers take for empty.
    const int file = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char text[512];
    const ssize_t length = ::read(file, text, sizeof text);
    ::close(file);
    if (length <= 0)
        return std::nullopt;
    const QByteArray firstLine = QByteArray(text, length).split('\n').first();
    const QList<QByteArray> fields = firstLine.simplified().split(' ');
    if (fields.size() < 5 || fields.first() != "cpu")
        return std::nullopt;
    Counters counters;
    // Guest time is already counted in user and nice.
    for (qsizetype i = 1; i < qMin<qsizetype>(fields.size(), 9); ++i) {
        bool isNumber = false;
        const quint64 ticks = fields.at(i).toULongLong(&isNumber);
        if (!isNumber)
            return std::nullopt;
        counters.total += ticks;
        if (i == 4)
            counters.idle = ticks;
    }
    return counters;
#else
    // Elsewhere the batch keeps the number it started with.
    return std::nullopt;
#endif
}

} // namespace Quenara
