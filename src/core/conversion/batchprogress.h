#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace Quenara {

// How far a batch has come and how long the rest should take at the pace so far, both weighted by the
// sources' media durations: a one-hour film is most of a batch of it and three songs. Fed by the
// batch's signals. The pace is measured on a clock it is given (by default a monotonic clock, which does
// not run while the machine sleeps, so a suspended laptop does not make the estimate grow); a caller
// that holds the batch can hand it a clock that stands still meanwhile.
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

    // A batch of rows 0 to rowCount - 1, no duration known before each row's converter reads it.
    void start(int rowCount);
    // A batch of the rows numbered as the batch's signals number them, with their sources' durations
    // where they are known before the start (nothing where not; `durationsMs` may be shorter).
    void start(const QList<int> &rows, const QList<std::optional<qint64>> &durationsMs = {});
    // A row's turn has come: its converter starts.
    void startRow(int row);
    // A row's media duration learnt on the way; nothing or zero leaves it unknown.
    void setRowDuration(int row, std::optional<qint64> milliseconds);
    // A row's progress: `seconds` of its source's `duration` converted, as the converter reports them
    // (the duration is 0 while the converter has not said it; one it says counts from then on).
    void setRowProgress(int row, int seconds, int duration);
    // A row has ended: completed, failed or stopped, nothing is left to do for it and it counts whole in
    // the share done. The pace counts only what it really converted.
    void finishRow(int row, bool completed);

    int finishedRows() const { return m_finished; }
    int rowCount() const { return int(m_order.size()); }
    // The share of the whole batch done, 0 to 1, weighted by duration: finished rows count whole, running
    // ones by their progress. A row of unknown duration weighs as much as the average known one; with no
    // duration known every row weighs the same.
    double fractionDone() const;
    // A row's own share done, 0 to 1; -1 while its duration is unknown.
    double rowFraction(int row) const;
    // The same in whole percent.
    int rowPercent(int row) const;
    // Media seconds converted so far.
    qint64 convertedSeconds() const { return convertedMs() / 1000; }

    // Seconds left for the whole batch: the media time still to convert (a row of unknown duration as
    // the average known one) at the pace measured since the first progress, plus for each row not yet
    // begun the time a row has so far cost while nothing converted (a converter's start-up and end, which
    // weigh on a batch of short files). Nothing until there is something to base it on.
    std::optional<qint64> secondsLeft() const;
    // Seconds as the window and quenara-cli show the elapsed and the remaining time: "01:02:03".
    static QString clockText(qint64 seconds);
    // EstimateAfterMs unless set (tests use a short one).
    void setEstimateAfter(qint64 milliseconds) { m_estimateAfterMs = milliseconds; }

private:
    struct Row
    {
        // 0 while unknown.
        qint64 durationMs = 0;
        qint64 convertedMs = 0;
        // Its turn has come (startRow(), or its converter has reported).
        bool begun = false;
        // Its converter has reported converted media time.
        bool converting = false;
        bool finished = false;
    };
    // Media milliseconds converted by a moment of the clock, and the time until then that no row was
    // converting.
    struct Sample
    {
        qint64 atMs = 0;
        qint64 converted = 0;
        qint64 idleMs = 0;
    };

    Row &row(int row);
    void begin(Row &row);
    // Time so far that rows had begun and none was converting (a converter starting or ending).
    qint64 idleMs(qint64 now) const;
    void takeSample();
    qint64 convertedMs() const;
    // What a row of unknown duration weighs: the average known duration, 0 with none known.
    qint64 assumedDurationMs() const;

    Clock m_clock;
    QHash<int, Row> m_rows;
    // The rows in the batch's order.
    QList<int> m_order;
    QList<Sample> m_samples;
    int m_finished = 0;
    int m_begun = 0;
    int m_converting = 0;
    qint64 m_idleMs = 0;
    // When the rows last stopped converting; -1 while one converts or none has begun.
    qint64 m_idleSinceMs = -1;
    qint64 m_estimateAfterMs = EstimateAfterMs;
};

} // namespace Quenara
