#pragma once

#include <QHash>
#include <optional>

namespace Quenara {

// How far a batch has come, in media seconds, and how long the rest should take at the pace so far.
// Fed by the batch's signals and a clock that does not run while the machine sleeps, so a suspended
// laptop does not make the estimate grow.
class BatchProgress final
{
public:
    // Converting time before the first estimate of the time left.
    static constexpr qint64 EstimateAfterMs = 2000;

    void start(int rowCount);
    // A row's progress: `seconds` of its source's `duration` converted (the duration is 0 while unknown).
    void setRowProgress(int row, int seconds, int duration);
    // A row has ended; a completed row counts whole, any other by what was converted.
    void finishRow(int row, bool completed);

    int finishedRows() const { return m_finished; }
    int rowCount() const { return m_rowCount; }
    // The share of the whole batch done, 0 to 1: finished rows count whole, running ones by their
    // progress.
    double fractionDone() const;
    // A row's own share done, 0 to 1; -1 while its duration is unknown.
    double rowFraction(int row) const;
    // The same in whole percent.
    int rowPercent(int row) const;
    // Media seconds converted so far.
    qint64 convertedSeconds() const;

    // Seconds left for the whole batch after `elapsedMs` of converting; nothing until there is something
    // to base it on (some media converted, and at least two seconds of work).
    std::optional<qint64> secondsLeft(qint64 elapsedMs) const;
    // EstimateAfterMs unless set (tests use a short one).
    void setEstimateAfter(qint64 milliseconds) { m_estimateAfterMs = milliseconds; }

private:
    struct Row
    {
        int seconds = 0;
        int duration = 0;
        bool finished = false;
    };

    QHash<int, Row> m_rows;
    int m_rowCount = 0;
    int m_finished = 0;
    qint64 m_estimateAfterMs = EstimateAfterMs;
};

} // namespace Quenara
