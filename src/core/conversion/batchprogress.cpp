#include "batchprogress.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <utility>

namespace Quenara {

namespace {

BatchProgress::Clock monotonicClock()
{
    QElapsedTimer timer;
    timer.start();
    return [timer] { return timer.elapsed(); };
}

} // namespace

BatchProgress::BatchProgress()
    : m_clock(monotonicClock())
{ }

void BatchProgress::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : monotonicClock();
    m_samples.clear();
}

void BatchProgress::start(int rowCount)
{
    m_rows.clear();
    m_samples.clear();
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
    takeSample();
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

void BatchProgress::takeSample()
{
    const qint64 converted = convertedSeconds();
    // The measuring starts with the first media time converted: the converters' start-up and the
    // reading of the sources' headers say nothing about the pace.
    if (converted <= 0 && m_samples.isEmpty())
        return;
    const Sample sample {m_clock(), converted};
    if (!m_samples.isEmpty() && m_samples.last().atMs == sample.atMs) {
        m_samples.last().converted = sample.converted;
        return;
    }
    m_samples.append(sample);
    // Keep one sample at or before the window's start, so the window is always whole.
    while (m_samples.size() > 2 && sample.atMs - m_samples.at(1).atMs >= PaceWindowMs)
        m_samples.removeFirst();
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

std::optional<qint64> BatchProgress::remainingSeconds() const
{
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
    return remaining + notReached * knownDuration / known;
}

std::optional<qint64> BatchProgress::secondsLeft() const
{
    if (m_samples.size() < 2)
        return std::nullopt;
    const Sample &first = m_samples.first();
    const Sample &last = m_samples.last();
    // Measured since the first progress: not before EstimateAfterMs of it.
    const qint64 measuredMs = last.atMs - first.atMs;
    const qint64 convertedMeanwhile = last.converted - first.converted;
    if (measuredMs < m_estimateAfterMs || convertedMeanwhile <= 0)
        return std::nullopt;
    const std::optional<qint64> remaining = remainingSeconds();
    if (!remaining)
        return std::nullopt;
    // Media seconds per second over the window, applied to what remains; the time since the last
    // progress is already part of the wait.
    const qint64 sinceLast = qMax<qint64>(0, m_clock() - last.atMs) / 1000;
    return qMax<qint64>(0, *remaining * measuredMs / (convertedMeanwhile * 1000) - sinceLast);
}

QString BatchProgress::clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace Quenara
