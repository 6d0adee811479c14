#include "conversion/partialoutput.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Quenara;

class TestPartialOutput final : public QObject
{
    Q_OBJECT

private slots:
    void partialNameKeepsFolderAndExtension();
    void leftoversOfEndedCopiesAreRemoved();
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

    // A copy that was killed: its note is there, nobody holds its lock. A user's file in the note (the
    // note was tampered with) is never touched.
    QVERIFY(QuenaraTest::writeFile(notes + QStringLiteral("/99999-deadbeef.partial"),
        deadPartial.toUtf8().toPercentEncoding("/ ") + '\n' + userFile.toUtf8() + '\n'));
    {
        PartialOutputJournal live(notes);
        live.add(livePartial);
        QCOMPARE(PartialOutputJournal::removeLeftovers(notes), 1);
        QVERIFY(!QFileInfo::exists(deadPartial));
        QVERIFY(QFileInfo::exists(livePartial)); // its copy still runs
        QVERIFY(QFileInfo::exists(userFile));
        live.remove(livePartial);
    }
    QCOMPARE(QDir(notes).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestPartialOutput)
#include "tst_partialoutput.moc"
