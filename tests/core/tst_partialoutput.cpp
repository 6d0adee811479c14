#include "conversion/partialoutput.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Quenara;

namespace {

// A copy of the program keeping its journal in a process of its own (see support/journalhelper.cpp).
class JournalCopy final
{
public:
    explicit JournalCopy(const QString &folder)
    {
        m_process.start(QStringLiteral(QUENARA_JOURNAL_HELPER), {folder});
        if (m_process.waitForStarted() && m_process.waitForReadyRead())
            m_marker = m_process.readLine().trimmed();
    }
    ~JournalCopy()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    QByteArray marker() const { return m_marker; }
    bool tell(const QByteArray &command)
    {
        m_process.write(command + '\n');
        return m_process.waitForReadyRead() && m_process.readLine().trimmed() == "ok";
    }
    // Killed without a chance to clean up: its note stays.
    bool die()
    {
        m_process.write("die\n");
        return m_process.waitForFinished() && m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
    QByteArray m_marker;
};

// A process unrelated to any conversion, leading a group of its own, with `marker` in its environment.
void startSleeper(QProcess &process, const QByteArray &marker)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker.left(marker.indexOf('='))),
        QString::fromLatin1(marker.mid(marker.indexOf('=') + 1)));
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    process.waitForStarted();
}

QStringList notesIn(const QString &folder)
{
    return QDir(folder).entryList(
        {QStringLiteral("*.partial"), QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestPartialOutput final : public QObject
{
    Q_OBJECT

private slots:
    void partialNameKeepsFolderAndExtension();
    void leftoversOfEndedCopiesAreRemoved();
    void aCopyKilledWhileStartingAProcessLeavesItsMarker();
    void notesNotWrittenUnderTheirNameTouchNothing_data();
    void notesNotWrittenUnderTheirNameTouchNothing();
    void pathsStayNotedUntilTheirFileIsGone();
    void settlingForgetsTheEndedGroupWithThePath_data();
    void settlingForgetsTheEndedGroupWithThePath();
    void folderStateSaysWhenNotesCannotBeKept_data();
    void folderStateSaysWhenNotesCannotBeKept();
};

void TestPartialOutput::partialNameKeepsFolderAndExtension()
{
    const QString partial = partialOutputPath(QStringLiteral("/out/my clip.final.mp4"));
    const QFileInfo info(partial);
    QCOMPARE(info.path(), QStringLiteral("/out"));
    QCOMPARE(info.suffix(), QStringLiteral("mp4"));
    QVERIFY(info.fileName().startsWith(u'.'));
    QVERIFY(info.fileName().contains(QStringLiteral("my clip.final")));
    QVERIFY(isPartialOutputName(info.fileName()));
    QVERIFY(
        partialOutputPath(QStringLiteral("/out/a.mp3")) != partialOutputPath(QStringLiteral("/out/a.mp3")));
    QVERIFY(!isPartialOutputName(QStringLiteral("my clip.mp4")));
    QVERIFY(!isPartialOutputName(QStringLiteral(".quenara-settings")));
    // A very long name stays within the file system's limit.
    QVERIFY(QFileInfo(partialOutputPath(QStringLiteral("/o/") + QString(250, u'x') + QStringLiteral(".mp4")))
                .fileName()
                .size()
        < 130);
}

void TestPartialOutput::leftoversOfEndedCopiesAreRemoved()
{
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes"));
    const QString deadPartial = partialOutputPath(dir.filePath(QStringLiteral("dead.mp3")));
    const QString livePartial = partialOutputPath(dir.filePath(QStringLiteral("live.mp3")));
    const QString userFile = dir.filePath(QStringLiteral("holiday.mp4"));
    for (const QString &file : {deadPartial, livePartial, userFile})
        QVERIFY(QuenaraTest::writeFile(file, "data"));

    // A copy that was killed, leaving its note and a converter's child that carries its marker. A user's
    // file in its note is never touched: only temporary names of our own shape are removed.
    JournalCopy dead(notes);
    QVERIFY(!dead.marker().isEmpty());
    QProcess orphan;
    startSleeper(orphan, dead.marker());
    // One more, started by a converter whose group the copy was killed before noting.
    QProcess unnoted;
    startSleeper(unnoted, dead.marker());
    QVERIFY(dead.tell("add " + deadPartial.toUtf8()));
    QVERIFY(dead.tell("add " + userFile.toUtf8()));
    QVERIFY(dead.tell("group " + QByteArray::number(orphan.processId())));
    QVERIFY(dead.die());
    {
        PartialOutputJournal live(notes);
        live.add(livePartial);
        QCOMPARE(PartialOutputJournal::removeLeftovers(notes), 1);
        QVERIFY(!QFileInfo::exists(deadPartial));
        QVERIFY(orphan.waitForFinished(60000));
        QVERIFY(unnoted.waitForFinished(60000));
        QVERIFY(QFileInfo::exists(livePartial)); // its copy still runs
        QVERIFY(QFileInfo::exists(userFile));
        live.remove(livePartial);
    }
    QCOMPARE(notesIn(notes), QStringList());
}

// A copy killed while it started a marked process (the encoder listing, whose children may run before
// its start returns) had noted no path and no group yet; the next start still ends what it left running.
void TestPartialOutput::aCopyKilledWhileStartingAProcessLeavesItsMarker()
{
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes"));
    JournalCopy dead(notes);
    QVERIFY(dead.tell("starting"));
    QProcess started;
    startSleeper(started, dead.marker());
    QVERIFY(dead.die());
    QCOMPARE(PartialOutputJournal::removeLeftovers(notes), 0);
    QVERIFY(started.waitForFinished(60000));
    QCOMPARE(notesIn(notes), QStringList());

    // A start that has ended leaves no note behind of its own.
    {
        PartialOutputJournal journal(notes);
        journal.beginMarkedStart();
        QCOMPARE(notesIn(notes).filter(QStringLiteral(".partial")).size(), 1);
        journal.endMarkedStart();
        QCOMPARE(notesIn(notes).filter(QStringLiteral(".partial")).size(), 0);
    }
}

void TestPartialOutput::notesNotWrittenUnderTheirNameTouchNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("planted note naming an unrelated process") << QStringLiteral("planted");
    QTest::newRow("a running copy's note copied") << QStringLiteral("copied");
    QTest::newRow("a killed copy's note renamed") << QStringLiteral("renamed");
}

// A note names processes and files; the sweep acts on it only when a copy of the program wrote it into
// this folder under this name. Otherwise neither the process (though it carries the marker the note
// names) nor the files (though they have our temporary shape) are touched.
void TestPartialOutput::notesNotWrittenUnderTheirNameTouchNothing()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes"));
    const QString partialShaped = partialOutputPath(dir.filePath(QStringLiteral("somebody else's.mp3")));
    const QString userFile = dir.filePath(QStringLiteral("holiday.mp4"));
    for (const QString &file : {partialShaped, userFile})
        QVERIFY(QuenaraTest::writeFile(file, "data"));
    const QByteArray paths = partialShaped.toUtf8().toPercentEncoding("/ ") + '\n'
        + userFile.toUtf8().toPercentEncoding("/ ") + '\n';
    // The folder has its key, as after any run.
    {
        PartialOutputJournal earlier(notes);
    }

    QProcess unrelated;
    std::unique_ptr<JournalCopy> copy;
    if (how == QStringLiteral("planted")) {
        startSleeper(unrelated, "QUENARA_RUN=99999-deadbeef");
        const QByteArray group = QByteArray::number(unrelated.processId());
        QVERIFY(QuenaraTest::writeFile(notes + QStringLiteral("/99999-deadbeef.partial"),
            paths + "?group " + group + " QUENARA_RUN=99999-deadbeef\n?group " + group + "\n?seal "
                + QByteArray(64, 'a') + '\n'));
    } else {
        copy = std::make_unique<JournalCopy>(notes);
        startSleeper(unrelated, copy->marker());
        QVERIFY(copy->tell("add " + partialShaped.toUtf8()));
        QVERIFY(copy->tell("add " + userFile.toUtf8()));
        QVERIFY(copy->tell("group " + QByteArray::number(unrelated.processId())));
        const QStringList written = QDir(notes).entryList({QStringLiteral("*.partial")});
        QCOMPARE(written.size(), 1);
        const QString original = notes + u'/' + written.first();
        const QString other = notes + QStringLiteral("/4242-abcdefgh.partial");
        if (how == QStringLiteral("copied")) {
            QVERIFY(QFile::copy(original, other));
        } else {
            QVERIFY(copy->die());
            QVERIFY(QFile::rename(original, other));
        }
    }

    QCOMPARE(PartialOutputJournal::removeLeftovers(notes), 0);
    QVERIFY(!unrelated.waitForFinished(300));
    QVERIFY(QFileInfo::exists(partialShaped));
    QVERIFY(QFileInfo::exists(userFile));
    unrelated.kill();
    unrelated.waitForFinished();
}

void TestPartialOutput::pathsStayNotedUntilTheirFileIsGone()
{
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes"));
    const QString gone = partialOutputPath(dir.filePath(QStringLiteral("gone.mp3")));
    const QString left = partialOutputPath(dir.filePath(QStringLiteral("left.mp3")));
    QVERIFY(QuenaraTest::writeFile(left, "data"));
    {
        PartialOutputJournal journal(notes);
        journal.add(gone);
        journal.add(left);
        QVERIFY(journal.settle(gone));
        // Its removal failed: the path stays noted, also when the copy ends normally.
        QVERIFY(!journal.settle(left));
    }
    QCOMPARE(QDir(notes).entryList({QStringLiteral("*.partial")}).size(), 1);
    // The next start removes it.
    QCOMPARE(PartialOutputJournal::removeLeftovers(notes), 1);
    QVERIFY(!QFileInfo::exists(left));
    QCOMPARE(notesIn(notes), QStringList());

    // A path whose file is gone is forgotten; nothing is left to note.
    {
        PartialOutputJournal journal(notes);
        journal.add(left);
        QVERIFY(journal.settle(left));
    }
    QCOMPARE(notesIn(notes), QStringList());
}

void TestPartialOutput::settlingForgetsTheEndedGroupWithThePath_data()
{
    QTest::addColumn<bool>("fileLeft");
    QTest::newRow("output gone: nothing left to note") << false;
    QTest::newRow("output left: only its path stays noted") << true;
}

// A conversion's end settles its partial output and its converter's group at once: the group is no longer
// noted whether or not the path has to stay.
void TestPartialOutput::settlingForgetsTheEndedGroupWithThePath()
{
    QFETCH(bool, fileLeft);
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes"));
    const QString partial = partialOutputPath(dir.filePath(QStringLiteral("out.mp3")));
    if (fileLeft)
        QVERIFY(QuenaraTest::writeFile(partial, "data"));
    // A group that is still there, so that only the settling can make the note forget it.
    QProcess sleeper;
    startSleeper(sleeper, "UNRELATED=1");
    const qint64 group = sleeper.processId();
    {
        PartialOutputJournal journal(notes);
        journal.add(partial);
        journal.addGroup(group);
        QCOMPARE(journal.settle(partial, group), !fileLeft);
        const QStringList noted = QDir(notes).entryList({QStringLiteral("*.partial")}, QDir::Files);
        QCOMPARE(noted.size(), fileLeft ? 1 : 0);
        if (fileLeft) {
            QFile note(QDir(notes).filePath(noted.first()));
            QVERIFY(note.open(QIODevice::ReadOnly));
            const QByteArray text = note.readAll();
            QVERIFY(!text.contains("?group"));
            QVERIFY(text.contains(QFileInfo(partial).fileName().toUtf8()));
        }
    }
    // The next start removes what was left.
    QCOMPARE(PartialOutputJournal::removeLeftovers(notes), fileLeft ? 1 : 0);
    QCOMPARE(notesIn(notes), QStringList());
    sleeper.kill();
    sleeper.waitForFinished();
}

void TestPartialOutput::folderStateSaysWhenNotesCannotBeKept_data()
{
    QTest::addColumn<QString>("blocked"); // a file put here first, or nothing
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<PartialOutputJournal::FolderState>("state");
    QTest::newRow("missing, made") << QString() << false << PartialOutputJournal::FolderState::Usable;
    QTest::newRow("file in its place")
        << QStringLiteral("a/notes") << false << PartialOutputJournal::FolderState::NotAFolder;
    QTest::newRow("file in place of a folder above")
        << QStringLiteral("a") << false << PartialOutputJournal::FolderState::NotAFolder;
    QTest::newRow("read-only") << QString() << true << PartialOutputJournal::FolderState::NotWritable;
}

void TestPartialOutput::folderStateSaysWhenNotesCannotBeKept()
{
    QFETCH(QString, blocked);
    QFETCH(bool, readOnly);
    QFETCH(PartialOutputJournal::FolderState, state);
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("a/notes"));
    if (!blocked.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(blocked)).absolutePath()));
        QVERIFY(QuenaraTest::writeFile(dir.filePath(blocked), "in the way"));
    }
    if (readOnly) {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(QDir().mkpath(notes));
        QVERIFY(QFile::setPermissions(notes, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QCOMPARE(PartialOutputJournal::folderState(notes), state);
    QCOMPARE(PartialOutputJournal::folderProblemText(notes, state).isEmpty(),
        state == PartialOutputJournal::FolderState::Usable);
    if (readOnly)
        QFile::setPermissions(
            notes, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(TestPartialOutput)
#include "tst_partialoutput.moc"
