// The kept list's file in hostile shapes: a link, a FIFO, a device, a list too long, too large or from a
// later version, and a folder where nothing can be written.
#include "conversion/liststate.h"
#include "fifowatchdog.h"
#include "isolatedhome.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quenara;
using namespace QuenaraTest;
using Problem = ListState::LoadReport::Problem;

// Allows the enum as the type of a data column; the macro needs the full name, as it stands
// outside the namespace.
Q_DECLARE_METATYPE(Quenara::ListState::LoadReport::Problem)

namespace {

// Builds a row as JSON text rather than through save(), so that a test can write states the
// program does not know. rowText(3, "ready") gives {"path":"/media/clip 3.wav","state":"ready"}.
QByteArray rowText(int index, const char *state)
{
    return "{\"path\":\"/media/clip " + QByteArray::number(index) + ".wav\",\"state\":\"" + state + "\"}";
}

// Wraps the rows as a list of version 1, with a comma before each row but the first. Without rows
// the result is still a valid, empty list.
QByteArray listOf(const QList<QByteArray> &rows)
{
    QByteArray text = "{\"version\":1,\"rows\":[";
    for (qsizetype i = 0; i < rows.size(); ++i)
        text += (i ? "," : "") + rows.at(i);
    return text + "]}\n";
}

// Uses lstat(), so a symbolic link is reported as a link and not as what it names. A missing entry
// gives 0, which passes none of the file type checks.
mode_t entryMode(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

} // namespace

class TestListState final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void linkInItsPlaceIsReplaced_data();
    void linkInItsPlaceIsReplaced();
    void notARegularFileIsSetAsideWithoutWaiting_data();
    void notARegularFileIsSetAsideWithoutWaiting();
    void damagedListKeepsWhatCanBeKept_data();
    void damagedListKeepsWhatCanBeKept();
    void everyDamagedCopyIsKept();
    void aListThatCannotBeSavedSaysWhy();
    void everyStateComesBack_data();
    void everyStateComesBack();
    void everyKindAndReasonRoundTrips();

private:
    // Replaced by init() before each row, so links, FIFOs and damaged copies left by one row
    // cannot reach the next.
    std::unique_ptr<IsolatedHome> m_home;
    QString m_folder;
};

void TestListState::init()
{
    m_home = std::make_unique<IsolatedHome>();
    QVERIFY(m_home->isValid());
    // The folder is made here, but the list's file is not: each test puts its own kind of entry in
    // that place first, or lets save() create the file.
    m_folder = m_home->path() + QStringLiteral("/state/quenara");
    QVERIFY(QDir().mkpath(m_folder));
}

void TestListState::linkInItsPlaceIsReplaced_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("a link to another file") << true;
    // With nothing behind the link, a plain open for writing would follow it and create the
    // target, which the test checks for at its end.
    QTest::newRow("a link to nothing") << false;
}

void TestListState::linkInItsPlaceIsReplaced()
{
    QFETCH(bool, targetExists);
    const QString target = m_home->path() + QStringLiteral("/precious.txt");
    if (targetExists) {
        QVERIFY(writeFile(target, "not the list\n"));
        // Sets mode 0644 so that a change of permissions made through the link would show as well
        // as a change of content.
        QVERIFY(QFile::setPermissions(target,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther));
    }
    ListState state(m_folder);
    QCOMPARE(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(state.filePath()).constData()), 0);
    const QList<ListState::Row> rows {{QStringLiteral("/media/a.wav"), RowState(RowState::Kind::Completed)}};
    QVERIFY(state.save(rows));

    // The link is gone, a file of the list's own in its place; what it named is untouched (or not made).
    QVERIFY(S_ISREG(entryMode(state.filePath())));
    // A new ListState reads the rows from the disk, so the check does not rest on anything the
    // saving object still holds.
    QCOMPARE(ListState(m_folder).load(), rows);
    if (targetExists) {
        QCOMPARE(readFileBytes(target), QByteArray("not the list\n"));
        QCOMPARE(entryMode(target) & 0777, mode_t(0644));
    } else {
        QVERIFY(!QFileInfo::exists(target));
    }
}

void TestListState::notARegularFileIsSetAsideWithoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a FIFO") << "link to fifo";
    // Reading /dev/zero never comes to an end, so a load that followed this link would not return.
    QTest::newRow("a link to /dev/zero") << "link to zero";
    QTest::newRow("a folder") << "folder";
}

void TestListState::notARegularFileIsSetAsideWithoutWaiting()
{
    QFETCH(QString, kind);
    ListState state(m_folder);
    const QByteArray name = QFile::encodeName(state.filePath());
    // For the kind "fifo" the FIFO itself stands in the list's place. Otherwise its path lies
    // elsewhere in the home, and only "link to fifo" makes one there and points the list's name at
    // it.
    const QString fifo = kind == u"fifo" ? state.filePath() : m_home->path() + QStringLiteral("/fifo");
    if (kind.endsWith(u"fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    if (kind == u"link to fifo")
        QCOMPARE(::symlink(QFile::encodeName(fifo).constData(), name.constData()), 0);
    else if (kind == u"link to zero")
        QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
    else if (kind == u"folder")
        QVERIFY(QDir().mkpath(state.filePath()));
    // Holds the type of the entry as well as its permissions. Comparing it after the load shows
    // that the link, FIFO or folder was moved as it was and not replaced by a copy.
    const mode_t before = entryMode(state.filePath());

    // Opening a FIFO for reading normally blocks until something opens it for writing. The
    // watchdog ends such a wait, so a load that blocks makes the test fail instead of hanging it;
    // stop() returns true if it had to step in.
    FifoWatchdog watchdog(fifo);
    const QList<ListState::Row> rows = state.load();
    QVERIFY2(!watchdog.stop(), "the load waited on the FIFO until its other end was opened");

    QVERIFY(rows.isEmpty());
    QCOMPARE(state.loadReport().problem, Problem::NotRegularFile);
    // The entry itself was moved aside, not what a link names; nothing was read from or written to it.
    QCOMPARE(state.loadReport().keptCopy, state.damagedFilePath());
    QCOMPARE(entryMode(state.damagedFilePath()), before);
    // exists() follows links and is false for one that leads nowhere, so isSymLink() is needed to
    // show that no link was left behind either.
    QVERIFY(!QFileInfo::exists(state.filePath()) && !QFileInfo(state.filePath()).isSymLink());
    if (kind == u"link to fifo")
        QVERIFY(S_ISFIFO(entryMode(fifo)));
    // The next list is a file of its own again.
    QVERIFY(state.save({{QStringLiteral("/media/a.wav"), RowState()}}));
    QVERIFY(S_ISREG(entryMode(state.filePath())));
}

// "kept" is the number of rows that load() returns; the last three columns are the counts expected
// in the load report. For a file refused as a whole these are all 0, and only the problem tells
// what happened.
void TestListState::damagedListKeepsWhatCanBeKept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("kept");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<int>("beyond");
    QTest::addColumn<int>("withoutPath");
    QTest::addColumn<int>("madeReady");
    QTest::newRow("100,001 rows") << "long" << int(ListState::MaxRows) << Problem::RowsChanged << 1 << 0 << 0;
    // All four rows are kept. The state "exploded" and the unknown failure reason each turn their
    // row into a ready one, which makes 2.
    QTest::newRow("states this version does not know")
        << "unknown" << 4 << Problem::RowsChanged << 0 << 0 << 2;
    // One of three rows has no path and is dropped, as it names no file to convert; the other two
    // remain.
    QTest::newRow("a row without a path") << "pathless" << 2 << Problem::RowsChanged << 0 << 1 << 0;
    QTest::newRow("39 MB") << "huge" << 0 << Problem::TooLarge << 0 << 0 << 0;
    QTest::newRow("not JSON") << "garbage" << 0 << Problem::NotAList << 0 << 0 << 0;
    QTest::newRow("a later version") << "version" << 0 << Problem::NotAList << 0 << 0 << 0;
}

void TestListState::damagedListKeepsWhatCanBeKept()
{
    QFETCH(QString, kind);
    QFETCH(int, kept);
    QFETCH(Problem, problem);
    QFETCH(int, beyond);
    QFETCH(int, withoutPath);
    QFETCH(int, madeReady);
    QList<QByteArray> rows;
    if (kind == u"long") {
        // Runs up to and including MaxRows, so there is one row more than the bound. The last row
        // kept is then number MaxRows - 1, as checked below.
        for (int i = 0; i <= ListState::MaxRows; ++i)
            rows.append(rowText(i, "completed"));
    } else if (kind == u"unknown") {
        rows = {rowText(1, "completed"), rowText(2, "exploded"), rowText(3, "ready"),
            "{\"path\":\"/media/clip 4.wav\",\"state\":\"failed\",\"reason\":\"a reason from the future\"}"};
    } else if (kind == u"pathless") {
        rows = {rowText(1, "completed"), "{\"state\":\"completed\"}", rowText(3, "ready")};
    } else if (kind == u"huge") {
        // Each row's path about 400 bytes long, as deep folders make them.
        const QByteArray folder = "/media/" + QByteArray(390, 'f');
        // A row takes about 430 bytes, so 100,000 of them come to some 43 million, above the 39
        // million checked below. The number of rows is still within the bound, so it is the size
        // alone that gets the file refused.
        for (int i = 0; i < 100000; ++i)
            rows.append("{\"path\":\"" + folder + QByteArray::number(i) + "\",\"state\":\"ready\"}");
    }
    QByteArray content = listOf(rows);
    // The length is passed along because the content starts with a zero byte, where a plain C
    // string would end.
    if (kind == u"garbage")
        content = QByteArray("\x00\xff{\"version\":1,\"rows\":[", 21);
    else if (kind == u"version")
        content = "{\"version\":2,\"rows\":[" + rowText(1, "ready") + "]}\n";
    if (kind == u"huge")
        QVERIFY(content.size() > 39 * 1000 * 1000);
    ListState state(m_folder);
    QVERIFY(writeFile(state.filePath(), content));

    // The report belongs to the object and describes this load, so it is read only afterwards.
    const QList<ListState::Row> loaded = state.load();
    QCOMPARE(loaded.size(), kept);
    const ListState::LoadReport &report = state.loadReport();
    QCOMPARE(report.problem, problem);
    QCOMPARE(report.rowsBeyondBound, beyond);
    QCOMPARE(report.rowsWithoutPath, withoutPath);
    QCOMPARE(report.rowsMadeReady, madeReady);
    // The file as it was, whole, readable by its owner only.
    QCOMPARE(report.keptCopy, state.damagedFilePath());
    QCOMPARE(readFileBytes(report.keptCopy), content);
    QCOMPARE(entryMode(report.keptCopy) & 0777, mode_t(0600));
    if (kind == u"long")
        QCOMPARE(loaded.last().path, QStringLiteral("/media/clip %1.wav").arg(ListState::MaxRows - 1));
    // A row with an unknown state keeps its place and its path; only the state is lost. The failed
    // row with the unknown reason becomes ready too, rather than failed without a reason.
    if (kind == u"unknown") {
        QCOMPARE(loaded.at(0).state, RowState(RowState::Kind::Completed));
        QCOMPARE(loaded.at(1).path, QStringLiteral("/media/clip 2.wav"));
        QCOMPARE(loaded.at(1).state, RowState(RowState::Kind::Ready));
        QCOMPARE(loaded.at(3).state, RowState(RowState::Kind::Ready));
    }
    // What was kept is saved as the new list, which then loads cleanly.
    QVERIFY(state.save(loaded));
    // Loads through a second object, so the clean report cannot be confused with the one from the
    // damaged file.
    ListState again(m_folder);
    QCOMPARE(again.load(), loaded);
    QCOMPARE(again.loadReport().problem, Problem::None);
}

void TestListState::everyDamagedCopyIsKept()
{
    ListState state(m_folder);
    // A list cut off in the middle, bytes that are no text, a readable list with an unknown state,
    // and a stray bracket. The third still gives a row, yet its file is set aside like the others.
    const QList<QByteArray> damages {"{\"version\":1,\"rows\":[{\"path\":",
        QByteArray("\x00\xff garbage", 10), listOf({rowText(1, "exploded")}), "]"};
    for (qsizetype i = 0; i < damages.size(); ++i) {
        // The load before has moved the file away, so each round writes a new one under the same
        // name.
        QVERIFY(writeFile(state.filePath(), damages.at(i)));
        state.load();
        // Copies are counted from 1, and the first has no number in its name: round 0 gives
        // list.json.damaged and round 2 gives list.json.damaged.3.
        QCOMPARE(state.loadReport().keptCopy, state.damagedFilePath(int(i) + 1));
    }
    QCOMPARE(state.damagedFilePath(1), m_folder + QStringLiteral("/list.json.damaged"));
    QCOMPARE(state.damagedFilePath(3), m_folder + QStringLiteral("/list.json.damaged.3"));
    // No later damage replaced an earlier copy.
    for (qsizetype i = 0; i < damages.size(); ++i)
        QCOMPARE(readFileBytes(state.damagedFilePath(int(i) + 1)), damages.at(i));
}

void TestListState::aListThatCannotBeSavedSaysWhy()
{
    // A file where the folder should be: nothing can be written there, whoever runs the test.
    const QString blocked = m_home->path() + QStringLiteral("/blocked");
    QVERIFY(writeFile(blocked, "a file\n"));
    // The list's folder would lie beneath a regular file, so it cannot be created. The save has to
    // return false with a reason and leave that file alone.
    ListState state(blocked + QStringLiteral("/quenara"));
    QVERIFY(!state.save({{QStringLiteral("/media/a.wav"), RowState()}}));
    QVERIFY(!state.saveError().isEmpty());
    QCOMPARE(readFileBytes(blocked), QByteArray("a file\n"));
}

void TestListState::everyStateComesBack_data()
{
    QTest::addColumn<RowState>("saved");
    QTest::addColumn<RowState>("restored");
    // Whether isRemaining() still counts the row after a new start. Completed, incomplete and
    // failed rows do not count; the others do, including those that were cut off.
    QTest::addColumn<bool>("remaining");
    using Kind = RowState::Kind;
    // Each kind that a row can have, with what a new start makes of it: a kind added needs its row here.
    static_assert(RowKindCount == 10, "every kind needs its row below");
    QTest::newRow("ready") << RowState(Kind::Ready) << RowState(Kind::Ready) << true;
    QTest::newRow("waiting: never ran") << RowState(Kind::Waiting) << RowState(Kind::NotStarted) << true;
    QTest::newRow("converting: cut off") << RowState(Kind::Converting) << RowState(Kind::Interrupted) << true;
    QTest::newRow("paused: cut off") << RowState(Kind::Paused) << RowState(Kind::Interrupted) << true;
    QTest::newRow("completed") << RowState(Kind::Completed) << RowState(Kind::Completed) << false;
    QTest::newRow("incomplete") << RowState::incomplete(30, 60) << RowState::incomplete(30, 60) << false;
    QTest::newRow("stopped") << RowState(Kind::Stopped) << RowState(Kind::Stopped) << true;
    QTest::newRow("not started") << RowState(Kind::NotStarted) << RowState(Kind::NotStarted) << true;
    QTest::newRow("failed") << RowState::failed(FailureReason::NotResponding)
                            << RowState::failed(FailureReason::NotResponding) << false;
    QTest::newRow("interrupted") << RowState(Kind::Interrupted) << RowState(Kind::Interrupted) << true;
}

void TestListState::everyStateComesBack()
{
    QFETCH(RowState, saved);
    QFETCH(RowState, restored);
    QFETCH(bool, remaining);
    const QString path = QStringLiteral("/media/clip.wav");
    // Saved by a temporary object and loaded by another, so the state has to pass through the
    // file.
    QVERIFY(ListState(m_folder).save({{path, saved}}));
    ListState state(m_folder);
    const QList<ListState::Row> loaded = state.load();
    QCOMPARE(state.loadReport().problem, Problem::None);
    QCOMPARE(loaded, (QList<ListState::Row> {{path, restored}}));
    QCOMPARE(ListState::isRemaining(loaded.first().state), remaining);
    // Turning a waiting row into one not started, or a converting one into an interrupted one, is
    // the normal result of a new start and must not be treated as damage.
    QVERIFY(!QFileInfo::exists(state.damagedFilePath()));
}

// A list holding every kind and every failure reason there is, through rowKinds() and FailureReasonCount
// rather than a list of this test's own: none of them is read back as damage, and each comes back as a
// new start shows it.
void TestListState::everyKindAndReasonRoundTrips()
{
    QList<ListState::Row> rows;
    // Captures the list by reference and numbers the path by its current size, so each row gets a
    // path of its own: the first is clip 0, the next clip 1.
    const auto path = [&rows] { return QStringLiteral("/media/clip %1.wav").arg(rows.size()); };
    for (const RowState::Kind kind : rowKinds()) {
        if (kind == RowState::Kind::Failed) {
            // Counts through the reasons by their number, which requires the enum's values to run
            // from 0 without gaps.
            for (int reason = 0; reason < FailureReasonCount; ++reason)
                rows.append({path(), RowState::failed(FailureReason(reason), QStringLiteral("words"))});
        } else if (kind == RowState::Kind::Incomplete) {
            rows.append({path(), RowState::incomplete(30, 60)});
        } else {
            rows.append({path(), RowState(kind)});
        }
    }
    // The failed kind gives one row for each reason and the other kinds one row each, so with 10
    // kinds there are 9 rows plus the number of reasons.
    QCOMPARE(rows.size(), RowKindCount - 1 + FailureReasonCount);
    QVERIFY(ListState(m_folder).save(rows));
    ListState state(m_folder);
    const QList<ListState::Row> loaded = state.load();
    QCOMPARE(state.loadReport().problem, Problem::None);
    QCOMPARE(loaded.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(loaded.at(i).path, rows.at(i).path);
        // The expected state comes from restoredState(), so a row saved as waiting is compared
        // with what a new start makes of it. The mapping itself is pinned by the table of
        // everyStateComesBack().
        QCOMPARE(loaded.at(i).state, ListState::restoredState(rows.at(i).state));
    }
}

QTEST_GUILESS_MAIN(TestListState)
#include "tst_liststate.moc"
