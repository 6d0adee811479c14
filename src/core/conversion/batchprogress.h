#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace Quenara {

// How far a batch has come, in media seconds, and how long the rest should take at the pace so far.
// Fed by the batch's signals. The pace is measured on a clock it is given (by default a monotonic clock,
// which does not run while the machine sleeps, so a suspended laptop does not make the estimate grow); a
// caller that holds the batch can hand it a clock that stands still meanwhile.
class BatchProgress final
{
public:
    // Milliseconds on a clock that only moves forward.
    using Clock = std::function<qint64()>;

    // Measuring time after the first progress before the first estimate of the time left.
    static constexpr qint64 EstimateAfterMs = 2000;
    // The pace is taken over at most this much of the latest measuring time, so a later file that
    // converts faster or slower than the first ones soon shows in the estimate.
    static constexpr qint64 PaceWindowMs = 60000;

    BatchProgress();

    // Replaces the clock (nullptr brings back the monotonic one).
    void setClock(Clock clock);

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

    // Seconds left for the whole batch: the media time still to convert at the pace measured since the
    // first progress (start-up and probing do not count). Nothing until there is something to base it on.
    std::optional<qint64> secondsLeft() const;
    // Seconds as the window and quenara-cli show the elapsed and the remaining time: "01:02:03".
    static QString clockText(qint64 seconds);
    // EstimateAfterMs unless set (tests use a short one).
    void setEstimateAfter(qint64 milliseconds) { m_estimateAfterMs = milliseconds; }

private:
    struct Row
    {
        int seconds = 0;
        int duration = 0;
        bool finished = false;
    };
    // Media seconds converted by a moment of the clock.
    struct Sample
    {
        qint64 atMs = 0;
        qint64 converted = 0;
    };

    void takeSample();
    // Media seconds still to convert; nothing while no source's duration is known.
    std::optional<qint64> remainingSeconds() const;

    Clock m_clock;
    QHash<int, Row> m_rows;
    QList<Sample> m_samples;
    int m_rowCount = 0;
    int m_finished = 0;
    qint64 m_estimateAfterMs = EstimateAfterMs;
};

} // namespace Quenara
