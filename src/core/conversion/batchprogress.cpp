#include "batchprogress.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <numeric>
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
    QList<int> rows(qMax(0, rowCount));
    std::iota(rows.begin(), rows.end(), 0);
    start(rows);
}

void BatchProgress::start(const QList<int> &rows, const QList<std::optional<qint64>> &durationsMs)
{
    m_rows.clear();
    m_order.clear();
    m_samples.clear();
    m_finished = 0;
    m_begun = 0;
    m_converting = 0;
    m_idleMs = 0;
    m_idleSinceMs = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        row(rows.at(i));
        if (i < durationsMs.size())
            setRowDuration(rows.at(i), durationsMs.at(i));
    }
}

BatchProgress::Row &BatchProgress::row(int row)
{
    const auto found = m_rows.find(row);
    if (found != m_rows.end())
        return *found;
    m_order.append(row);
    return m_rows[row];
}

void BatchProgress::startRow(int row)
{
    begin(this->row(row));
}

void BatchProgress::begin(Row &row)
{
    if (row.begun)
        return;
    row.begun = true;
    ++m_begun;
    if (m_converting == 0 && m_idleSinceMs < 0)
        m_idleSinceMs = m_clock();
}

qint64 BatchProgress::idleMs(qint64 now) const
{
    return m_idleMs + (m_idleSinceMs >= 0 ? qMax<qint64>(0, now - m_idleSinceMs) : 0);
}

void BatchProgress::setRowDuration(int row, std::optional<qint64> milliseconds)
{
    if (milliseconds && *milliseconds > 0)
        this->row(row).durationMs = *milliseconds;
}

void BatchProgress::setRowProgress(int row, int seconds, int duration)
{
    Row &entry = this->row(row);
    if (entry.finished)
        return;
    // The converter's whole seconds replace a duration known before only where they tell another length:
    // the one known before is finer.
    if (duration > 0 && qAbs(entry.durationMs - qint64(duration) * 1000) >= 1000)
        entry.durationMs = qint64(duration) * 1000;
    const qint64 converted = qMax(0, seconds) * qint64(1000);
    entry.convertedMs = entry.durationMs > 0 ? qMin(converted, entry.durationMs) : converted;
    begin(entry);
    if (!entry.converting && entry.convertedMs > 0) {
        entry.converting = true;
        if (m_converting++ == 0 && m_idleSinceMs >= 0) {
            m_idleMs += qMax<qint64>(0, m_clock() - m_idleSinceMs);
            m_idleSinceMs = -1;
        }
    }
    takeSample();
}

void BatchProgress::finishRow(int row, bool completed)
{
    Row &entry = this->row(row);
    if (entry.finished)
        return;
    begin(entry);
    entry.finished = true;
    if (completed)
        entry.convertedMs = qMax(entry.convertedMs, entry.durationMs);
    ++m_finished;
    if (entry.converting) {
        entry.converting = false;
        if (--m_converting == 0)
            m_idleSinceMs = m_clock();
    }
}

void BatchProgress::takeSample()
{
    const qint64 converted = convertedMs();
    // The measuring starts with the first media time converted: the converters' start-up and the
    // reading of the sources' headers say nothing about the pace (nor do rows that ended before).
    if (m_converting == 0 && m_samples.isEmpty())
        return;
    const qint64 now = m_clock();
    const Sample sample {now, converted, idleMs(now)};
    if (!m_samples.isEmpty() && m_samples.last().atMs == sample.atMs) {
        m_samples.last() = sample;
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
    if (entry == m_rows.constEnd() || entry->durationMs <= 0)
        return -1;
    return qBound(0.0, double(entry->convertedMs) / double(entry->durationMs), 1.0);
}

int BatchProgress::rowPercent(int row) const
{
    const double fraction = rowFraction(row);
    return fraction < 0 ? -1 : int(fraction * 100);
}

qint64 BatchProgress::convertedMs() const
{
    qint64 total = 0;
    for (const Row &row : m_rows)
        total += row.convertedMs;
    return total;
}

qint64 BatchProgress::assumedDurationMs() const
{
    qint64 known = 0;
    qint64 count = 0;
    for (const Row &row : m_rows) {
        if (row.durationMs > 0) {
            known += row.durationMs;
            ++count;
        }
    }
    return count == 0 ? 0 : known / count;
}

double BatchProgress::fractionDone() const
{
    // With no duration known every row weighs the same.
    const qint64 assumed = qMax<qint64>(1, assumedDurationMs());
    double total = 0;
    double done = 0;
    for (const Row &row : m_rows) {
        const double weight = double(row.durationMs > 0 ? row.durationMs : assumed);
        total += weight;
        if (row.finished)
            done += weight;
        else if (row.durationMs > 0)
            done += weight * qMin(1.0, double(row.convertedMs) / double(row.durationMs));
    }
    return total <= 0 ? 0 : qBound(0.0, done / total, 1.0);
}

std::optional<qint64> BatchProgress::secondsLeft() const
{
    if (m_samples.size() < 2)
        return std::nullopt;
    const Sample &first = m_samples.first();
    const Sample &last = m_samples.last();
    // Measured since the first progress: not before EstimateAfterMs of it.
    const qint64 measuredMs = last.atMs - first.atMs;
    // The pace is that of converting: the time no row converted is counted apart, per row.
    const qint64 convertingMs = measuredMs - (last.idleMs - first.idleMs);
    const qint64 convertedMeanwhile = last.converted - first.converted;
    if (measuredMs < m_estimateAfterMs || convertingMs <= 0 || convertedMeanwhile <= 0)
        return std::nullopt;
    // What remains of the rows not finished; a row of unknown duration as long as the average known one.
    const qint64 assumed = assumedDurationMs();
    if (assumed <= 0)
        return std::nullopt;
    qint64 remainingMs = 0;
    int notBegun = 0;
    for (const Row &row : m_rows) {
        if (!row.finished)
            remainingMs += qMax<qint64>(0, (row.durationMs > 0 ? row.durationMs : assumed) - row.convertedMs);
        if (!row.begun)
            ++notBegun;
    }
    // Media time per second of converting over the window, applied to what remains, and each row not yet
    // begun costs what the rows begun have cost on average while nothing converted. The time since the
    // last progress is already part of the wait.
    const qint64 now = m_clock();
    const qint64 idlePerRowMs = m_begun > 0 ? idleMs(last.atMs) / m_begun : 0;
    const qint64 leftMs = remainingMs * convertingMs / convertedMeanwhile + notBegun * idlePerRowMs;
    const qint64 sinceLast = qMax<qint64>(0, now - last.atMs);
    return qMax<qint64>(0, (leftMs - sinceLast) / 1000);
}

QString BatchProgress::clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace Quenara
