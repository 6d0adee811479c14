#include "conversion/batchcounts.h"
#include "conversion/batchprogress.h"

#include <QTest>
#include <optional>

using Quenara::BatchProgress;
using Durations = QList<std::optional<qint64>>;
// A row that ended before the measuring: its number and whether it completed.
using Ended = QList<std::pair<int, bool>>;

// The batch's share done and the time left, on a clock the test moves.
class TestBatchProgress final : public QObject
{
    Q_OBJECT

private slots:
    void clockText_data();
    void clockText();
    void timeLeftCountsFromTheFirstProgress_data();
    void timeLeftCountsFromTheFirstProgress();
    void noEstimateBeforeThereIsSomethingToGoOn();
    void aClockThatStandsStillHoldsTheEstimate();
    void severalRowsAtOnceMakeOneShare();
    void paceFollowsALaterChangeOfSpeed();
    void weightedByDuration_data();
    void weightedByDuration();
    void aStoppedBatchLeavesNothingForItsStoppedRows();
    void countsNameOnlyWhatHappened_data();
    void countsNameOnlyWhatHappened();

private:
    qint64 m_nowMs = 0;
    BatchProgress makeProgress()
    {
        BatchProgress progress;
        progress.setClock([this] { return m_nowMs; });
        m_nowMs = 0;
        return progress;
    }
};

void TestBatchProgress::timeLeftCountsFromTheFirstProgress_data()
{
    QTest::addColumn<int>("startupSeconds");
    QTest::addColumn<int>("speed");
    QTest::newRow("no start-up") << 0 << 30;
    QTest::newRow("10 s of start-up") << 10 << 30;
    QTest::newRow("40 s of start-up, slow") << 40 << 2;
}

void TestBatchProgress::timeLeftCountsFromTheFirstProgress()
{
    QFETCH(int, startupSeconds);
    QFETCH(int, speed);
    // One 2-hour source converting at a steady pace once the converter has started.
    BatchProgress progress = makeProgress();
    progress.start(1);
    const int duration = 7200;
    progress.setRowProgress(0, 0, duration);
    for (int second = 0; second <= startupSeconds + 15; ++second) {
        m_nowMs = second * 1000;
        if (second >= startupSeconds)
            progress.setRowProgress(0, (second - startupSeconds) * speed, duration);
    }
    const std::optional<qint64> left = progress.secondsLeft();
    QVERIFY(left);
    // What is really left, whatever the start-up took.
    QCOMPARE(*left, qint64((duration - 15 * speed) / speed));
}

void TestBatchProgress::noEstimateBeforeThereIsSomethingToGoOn()
{
    BatchProgress progress = makeProgress();
    progress.start(2);
    progress.setRowProgress(0, 0, 0);
    m_nowMs = 5000;
    QVERIFY(!progress.secondsLeft()); // nothing converted
    progress.setRowProgress(0, 10, 100);
    m_nowMs = 6000;
    progress.setRowProgress(0, 20, 100);
    QVERIFY(!progress.secondsLeft()); // one second of measuring only
    m_nowMs = 7000;
    progress.setRowProgress(0, 30, 100);
    // 20 media seconds in 2 s; 70 left of this row and 100 for the one not reached, which first takes
    // the 5 s of start-up this one took.
    QCOMPARE(progress.secondsLeft(), std::optional<qint64>(7 + 10 + 5));
    progress.setEstimateAfter(10000);
    QVERIFY(!progress.secondsLeft());
}

void TestBatchProgress::aClockThatStandsStillHoldsTheEstimate()
{
    BatchProgress progress = makeProgress();
    progress.start(1);
    for (int second = 0; second <= 10; ++second) {
        m_nowMs = second * 1000;
        progress.setRowProgress(0, second * 10, 1000);
    }
    const std::optional<qint64> before = progress.secondsLeft();
    QCOMPARE(before, std::optional<qint64>(90));
    // Held: the converter and the clock stand still; the estimate does not grow meanwhile.
    QCOMPARE(progress.secondsLeft(), before);
    // A clock that runs on while nothing comes counts the wait down.
    m_nowMs += 5000;
    QCOMPARE(progress.secondsLeft(), std::optional<qint64>(85));
}

void TestBatchProgress::severalRowsAtOnceMakeOneShare()
{
    BatchProgress progress = makeProgress();
    progress.start(4);
    progress.setRowProgress(0, 50, 100);
    progress.setRowProgress(1, 25, 100);
    QCOMPARE(progress.fractionDone(), 0.75 / 4);
    QCOMPARE(progress.rowPercent(0), 50);
    progress.finishRow(0, true);
    progress.finishRow(1, false);
    QCOMPARE(progress.finishedRows(), 2);
    QCOMPARE(progress.fractionDone(), 0.5);
    QCOMPARE(progress.rowPercent(2), -1);
}

void TestBatchProgress::paceFollowsALaterChangeOfSpeed()
{
    // 30 media seconds a second for two minutes, then 10 (a harder source): within a minute the
    // estimate is the new pace's.
    BatchProgress progress = makeProgress();
    progress.start(1);
    int converted = 0;
    for (int second = 0; second <= 180; ++second) {
        m_nowMs = second * 1000;
        progress.setRowProgress(0, converted, 20000);
        converted += second < 120 ? 30 : 10;
    }
    const qint64 truth = (20000 - (converted - 10)) / 10;
    const std::optional<qint64> left = progress.secondsLeft();
    QVERIFY(left);
    QVERIFY2(qAbs(*left - truth) <= truth / 20, qPrintable(QStringLiteral("%1 vs %2").arg(*left).arg(truth)));
}

void TestBatchProgress::weightedByDuration_data()
{
    QTest::addColumn<Durations>("durationsAhead");
    QTest::addColumn<Ended>("ended");
    QTest::addColumn<int>("running");
    QTest::addColumn<int>("reportedDuration");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<std::optional<qint64>>("left");
    const std::optional<qint64> none;
    // Rows of 60, 5, 5 and 5 s; the running one has converted 30 s at 3 media seconds a second, measured
    // from its first progress, 1 s after its start. Each row not yet begun takes its share of that second
    // of start-up (the rows begun, the ended ones too, share it) and its media time at that pace.
    const Durations clipAndThree {60000, 5000, 5000, 5000};
    QTest::newRow("a 60-s clip and three 5-s ones, known ahead")
        << clipAndThree << Ended {} << 0 << 60 << 30.0 / 75 << std::optional<qint64>((30 + 15) / 3 + 3);
    QTest::newRow("the same, the converter not saying the duration")
        << clipAndThree << Ended {} << 0 << 0 << 30.0 / 75 << std::optional<qint64>((30 + 15) / 3 + 3);
    // Learnt from the converter's line, the clip's length stands in for each row not reached.
    QTest::newRow("durations only from the converter")
        << Durations {} << Ended {} << 0 << 60 << 30.0 / 240 << std::optional<qint64>((30 + 180) / 3 + 3);
    // The unknown row weighs the average of 60, 5 and 5 s: 30 + 5 + 23.3 + 5 s are left.
    QTest::newRow("one duration unknown") << Durations {60000, 5000, none, 5000} << Ended {} << 0 << 60
                                          << 30.0 / (70 + 70.0 / 3) << std::optional<qint64>(21 + 3);
    QTest::newRow("the converter's duration replaces another length") << Durations {
        120000, 5000, 5000, 5000} << Ended {} << 0 << 60 << 30.0 / 75 << std::optional<qint64>(15 + 3);
    QTest::newRow("a failed row counts whole, with no time left for it") << Durations {5000, 60000, 5000,
        5000} << Ended {{0, false}} << 1 << 60 << 35.0 / 75 << std::optional<qint64>((30 + 10) / 3 + 1);
    QTest::newRow("a completed row counts whole")
        << Durations {5000, 60000, 5000, 5000} << Ended {{0, true}} << 1 << 60 << 35.0 / 75
        << std::optional<qint64>((30 + 10) / 3 + 1);
    // Every row weighs the same; there is no media time to base a time left on.
    QTest::newRow("no duration known at all")
        << Durations {} << Ended {{1, false}} << 0 << 0 << 1.0 / 4 << none;
}

void TestBatchProgress::weightedByDuration()
{
    QFETCH(Durations, durationsAhead);
    QFETCH(Ended, ended);
    QFETCH(int, running);
    QFETCH(int, reportedDuration);
    QFETCH(double, fraction);
    QFETCH(std::optional<qint64>, left);
    BatchProgress progress = makeProgress();
    progress.start({0, 1, 2, 3}, durationsAhead);
    for (const auto &[row, completed] : ended)
        progress.finishRow(row, completed);
    for (int second = 0; second <= 10; ++second) {
        m_nowMs = second * 1000;
        progress.setRowProgress(running, second * 3, reportedDuration);
    }
    // Within a rounding of the average duration to whole milliseconds.
    QVERIFY2(qAbs(progress.fractionDone() - fraction) < 1e-4,
        qPrintable(QStringLiteral("%1 vs %2").arg(progress.fractionDone()).arg(fraction)));
    QCOMPARE(progress.secondsLeft(), left);
    QCOMPARE(progress.finishedRows(), int(ended.size()));
    if (durationsAhead.value(running) || reportedDuration > 0)
        QCOMPARE(progress.rowPercent(running), 50);
}

void TestBatchProgress::aStoppedBatchLeavesNothingForItsStoppedRows()
{
    // Rows 3 and 5 of the list run at once; Stop ends the 60-s one half-way and rows 7 and 8 are never
    // reached.
    BatchProgress progress = makeProgress();
    progress.start({3, 5, 7, 8}, {60000, 5000, 5000, 5000});
    for (int second = 0; second <= 10; ++second) {
        m_nowMs = second * 1000;
        progress.setRowProgress(3, second * 3, 60);
        if (second <= 5)
            progress.setRowProgress(5, second, 5);
    }
    progress.finishRow(5, true);
    // Measured from the first progress at 1 s: 31 media seconds in 9 s. 30 s are left of the clip and
    // 10 s of the rows not reached, which also take the half second of start-up each that the two rows
    // begun took.
    QCOMPARE(progress.secondsLeft(), std::optional<qint64>(((30 + 10) * 9000 / 31 + 2 * 500) / 1000));
    progress.finishRow(3, false);
    QCOMPARE(progress.finishedRows(), 2);
    QCOMPARE(progress.rowCount(), 4);
    // The stopped row counts whole; the rows never reached are not done.
    QCOMPARE(progress.fractionDone(), 65.0 / 75);
    QCOMPARE(progress.secondsLeft(), std::optional<qint64>((10 * 9000 / 31 + 2 * 500) / 1000));
    QCOMPARE(progress.convertedSeconds(), qint64(35));
}

void TestBatchProgress::clockText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << QStringLiteral("00:00:00");
    QTest::newRow("each field") << qint64(3723) << QStringLiteral("01:02:03");
    QTest::newRow("a hundred hours") << qint64(360000) << QStringLiteral("100:00:00");
}

void TestBatchProgress::clockText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(BatchProgress::clockText(seconds), text);
}

void TestBatchProgress::countsNameOnlyWhatHappened_data()
{
    using Kind = Quenara::RowState::Kind;
    QTest::addColumn<QList<Quenara::RowState>>("states");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("processed");
    QTest::addColumn<bool>("allCompleted");
    const Quenara::RowState completed(Kind::Completed);
    const Quenara::RowState failed = Quenara::RowState::failed(Quenara::FailureReason::NothingEncoded);
    const Quenara::RowState incomplete = Quenara::RowState::incomplete(30, 60);
    QTest::newRow("nothing") << QList<Quenara::RowState> {} << "0 completed" << 0 << true;
    QTest::newRow("all completed") << QList {completed, completed} << "2 completed" << 2 << true;
    // An incomplete row is neither completed nor failed, wherever it is counted.
    QTest::newRow("one of each") << QList {completed, incomplete, failed}
                                 << "1 completed, 1 incomplete, 1 failed" << 3 << false;
    QTest::newRow("stopped, and rows never reached") << QList {Quenara::RowState(Kind::Stopped),
        Quenara::RowState(Kind::NotStarted), Quenara::RowState(Kind::NotStarted)}
                                                     << "1 stopped, 2 not started" << 1 << false;
    QTest::newRow("rows still running are not counted")
        << QList {completed, Quenara::RowState(Kind::Converting), Quenara::RowState(Kind::Waiting)}
        << "1 completed" << 1 << true;
    QTest::newRow("interrupted") << QList {Quenara::RowState(Kind::Interrupted)} << "1 interrupted" << 0
                                 << false;
}

void TestBatchProgress::countsNameOnlyWhatHappened()
{
    QFETCH(QList<Quenara::RowState>, states);
    QFETCH(QString, text);
    QFETCH(int, processed);
    QFETCH(bool, allCompleted);
    Quenara::BatchCounts counts;
    for (const Quenara::RowState &state : states)
        counts.add(state);
    QCOMPARE(counts.text(), text);
    QCOMPARE(counts.processed(), processed);
    QCOMPARE(counts.allCompleted(), allCompleted);
}

QTEST_GUILESS_MAIN(TestBatchProgress)
#include "tst_batchprogress.moc"
