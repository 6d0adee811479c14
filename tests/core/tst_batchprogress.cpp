#include "conversion/batchcounts.h"
#include "conversion/batchprogress.h"

#include <QTest>

using Quenara::BatchProgress;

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
    // 20 media seconds in 2 s; 70 left of this row and 100 for the one not reached.
    QCOMPARE(progress.secondsLeft(), std::optional<qint64>(17));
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
