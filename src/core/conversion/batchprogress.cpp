#include "batchprogress.h"

#include <QtGlobal>

namespace Quenara {

void BatchProgress::start(int rowCount)
{
    m_rows.clear();
    m_rowCount = rowCount;
    m_finished = 0;
}

void BatchProgress::setRowProgress(int row, int seconds, int duration)
{
    Row &entry = m_rows[row];
    if (entry.finished)
        return;
    entry.duration = qMax(entry.duration, duration);
    entry.seconds = qBound(0, seconds, entry.duration > 0 ? entry.duration : seconds);
}

void BatchProgress::finishRow(int row, bool completed)
{
    Row &entry = m_rows[row];
    if (entry.finished)
        return;
    entry.finished = true;
    if (completed)
        entry.seconds = entry.duration;
    ++m_finished;
}

double BatchProgress::rowFraction(int row) const
{
    const auto entry = m_rows.constFind(row);
    if (entry == m_rows.constEnd() || entry->duration <= 0)
        return -1;
    return qBound(0.0, double(entry->seconds) / entry->duration, 1.0);
}

int BatchProgress::rowPercent(int row) const
{
    const double fraction = rowFraction(row);
    return fraction < 0 ? -1 : int(fraction * 100);
}

qint64 BatchProgress::convertedSeconds() const
{
    qint64 total = 0;
    for (const Row &row : m_rows)
        total += row.seconds;
    return total;
}

double BatchProgress::fractionDone() const
{
    if (m_rowCount <= 0)
        return 0;
    double done = 0;
    for (const Row &row : m_rows) {
        if (row.finished)
            done += 1;
        else if (row.duration > 0)
            done += double(row.seconds) / row.duration;
    }
    return qBound(0.0, done / m_rowCount, 1.0);
}

std::optional<qint64> BatchProgress::secondsLeft(qint64 elapsedMs) const
{
    const qint64 converted = convertedSeconds();
    if (converted <= 0 || elapsedMs < m_estimateAfterMs)
        return std::nullopt;
    // What remains of the rows under way, and for the rows not yet reached, the average length of the
    // sources seen so far.
    qint64 remaining = 0;
    qint64 knownDuration = 0;
    int known = 0;
    for (const Row &row : m_rows) {
        if (row.duration > 0) {
            knownDuration += row.duration;
            ++known;
        }
        if (!row.finished)
            remaining += qMax(0, row.duration - row.seconds);
    }
    if (known == 0)
        return std::nullopt;
    const int notReached = qMax(0, m_rowCount - int(m_rows.size()));
    remaining += notReached * knownDuration / known;
    // Media seconds per second so far.
    return remaining * elapsedMs / (converted * 1000);
}

} // namespace Quenara
