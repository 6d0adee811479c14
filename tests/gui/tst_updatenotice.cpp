#include "fakedesktop.h"
#include "isolatedhome.h"
#include "settings/languagetexts.h"
#include "settings/settingsstore.h"
#include "testsupport.h"
#include "testwindows.h"
#include "update/updatestamp.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Quenara;

namespace {

constexpr RegistryRoot Root = RegistryRoot::CurrentUser;
const QString Stamp = QStringLiteral("LastUpdateCheck");
const QDateTime Now(QDate(2026, 12, 15), QTime(10, 30, 0));

QString Label2(TestWindows &windows)
{
    return windows.FrmUpdate2.findChild<QLabel *>(QStringLiteral("Label2"))->text();
}

} // namespace

class TestUpdateNotice final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stampFormat();
    void automaticCheckComesDue_data();
    void automaticCheckComesDue();
    void unreadableStampIsReplacedWithoutAProbe();
    void notifyOffMeansNoCheck();
    void automaticResults_data();
    void automaticResults();
    void manualResults_data();
    void manualResults();
    void placeholderInAnyLetterCase();
    void buttons();
    void timerFiresOnceAfterSixSeconds();

private:
    std::unique_ptr<TestWindows> makeWindows();

    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
    std::unique_ptr<FakeDesktop> m_desktop;
};

void TestUpdateNotice::init()
{
    m_home = std::make_unique<QuenaraTest::IsolatedHome>();
    m_desktop = std::make_unique<FakeDesktop>();
}

void TestUpdateNotice::cleanup()
{
    m_desktop.reset();
    m_home.reset();
    SetLangFile(QString());
}

std::unique_ptr<TestWindows> TestUpdateNotice::makeWindows()
{
    auto windows = std::make_unique<TestWindows>();
    windows->FrmUpdate2.setClock([] { return Now; });
    return windows;
}

void TestUpdateNotice::stampFormat()
{
    QCOMPARE(FormatUpdateStamp(QDateTime(QDate(2014, 3, 5), QTime(9, 7, 2))),
        QStringLiteral("05/03/2014 09:07:02"));
    QCOMPARE(ParseUpdateStamp(QStringLiteral("05/03/2014 09:07:02")),
        QDateTime(QDate(2014, 3, 5), QTime(9, 7, 2)));
    QCOMPARE(
        ParseUpdateStamp(QStringLiteral(" 5/3/2014 9:07 ")), QDateTime(QDate(2014, 3, 5), QTime(9, 7, 0)));
    QVERIFY(!ParseUpdateStamp(QStringLiteral("05.03.2014 09:07:02")));
    QVERIFY(!ParseUpdateStamp(QStringLiteral("31/02/2014 09:07:02")));
    QVERIFY(!ParseUpdateStamp(QStringLiteral("2014-03-05T09:07:02")));
}

void TestUpdateNotice::automaticCheckComesDue_data()
{
    QTest::addColumn<qint64>("stampAgeSeconds");
    QTest::addColumn<bool>("probes");
    QTest::newRow("23 hours") << qint64(23 * 3600) << false;
    QTest::newRow("exactly 24 hours") << qint64(24 * 3600) << false;
    QTest::newRow("25 hours") << qint64(25 * 3600) << true;
    QTest::newRow("two days in the future") << qint64(-48 * 3600) << true;
}

void TestUpdateNotice::automaticCheckComesDue()
{
    QFETCH(qint64, stampAgeSeconds);
    QFETCH(bool, probes);
    const QString stamp = FormatUpdateStamp(Now.addSecs(-stampAgeSeconds));
    RegistryWriteString(Root, sRegKey, Stamp, stamp);
    auto windows = makeWindows();
    windows->FrmUpdate2.Timer1Timer();
    QCOMPARE(windows->probes, probes ? 1 : 0);
    QCOMPARE(RegistryReadString(Root, sRegKey, Stamp), stamp);
}

void TestUpdateNotice::unreadableStampIsReplacedWithoutAProbe()
{
    RegistryWriteString(Root, sRegKey, Stamp, QStringLiteral("05.03.2014 09:07:02"));
    auto windows = makeWindows();
    windows->FrmUpdate2.Timer1Timer();
    QCOMPARE(windows->probes, 0);
    QCOMPARE(RegistryReadString(Root, sRegKey, Stamp), QStringLiteral("15/12/2026 10:30:00"));
}

void TestUpdateNotice::notifyOffMeansNoCheck()
{
    RegistryWriteBool(Root, sRegKey, QStringLiteral("cbxNotifyOnNewVersion"), false);
    auto windows = makeWindows();
    windows->FrmUpdate2.Timer1Timer();
    QCOMPARE(windows->probes, 0);
    QVERIFY(!RegistryValueExists(Root, sRegKey, Stamp));
}

void TestUpdateNotice::automaticResults_data()
{
    QTest::addColumn<QString>("initialStamp");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("stampWritten");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no stamp, newer version") << QString() << "1.0.1.0" << true << true;
    QTest::newRow("empty stamp, nothing newer") << ""
                                                << "" << true << false;
    QTest::newRow("no stamp, connection error") << QString() << "error1" << false << false;
    QTest::newRow("no stamp, bad status") << QString() << "error2" << false << false;
}

void TestUpdateNotice::automaticResults()
{
    QFETCH(QString, initialStamp);
    QFETCH(QString, result);
    QFETCH(bool, stampWritten);
    QFETCH(bool, shown);
    if (!initialStamp.isNull())
        RegistryWriteString(Root, sRegKey, Stamp, initialStamp);
    auto windows = makeWindows();
    windows->FrmUpdate2.Timer1Timer();
    QCOMPARE(windows->probes, 1);
    windows->answer(result);
    QCOMPARE(RegistryValueExists(Root, sRegKey, Stamp) && !RegistryReadString(Root, sRegKey, Stamp).isEmpty(),
        stampWritten);
    if (stampWritten)
        QCOMPARE(RegistryReadString(Root, sRegKey, Stamp), QStringLiteral("15/12/2026 10:30:00"));
    QCOMPARE(windows->FrmUpdate2.isVisible(), shown);
    if (shown)
        QCOMPARE(Label2(*windows), QStringLiteral("The new version v1.0.1.0 is available for download."));
    QVERIFY(m_desktop->messages.isEmpty());
}

void TestUpdateNotice::manualResults_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("connection error") << "error1"
                                      << "Warning"
                                      << "Connection error: check your Internet connection or firewall.";
    QTest::newRow("bad status") << "error2"
                                << "Warning"
                                << "Connection error: check your Internet connection or firewall.";
    QTest::newRow("ran out of time") << ""
                                     << "Information"
                                     << "You already have the latest version.";
    QTest::newRow("newer version") << "1.0.1.0"
                                   << ""
                                   << "";
}

void TestUpdateNotice::manualResults()
{
    QFETCH(QString, result);
    QFETCH(QString, title);
    QFETCH(QString, text);
    auto windows = makeWindows();
    windows->Form1.Checkforupdates1Click();
    QCOMPARE(windows->probes, 1);
    windows->answer(result);
    if (title.isEmpty()) {
        QVERIFY(m_desktop->messages.isEmpty());
        QVERIFY(windows->FrmUpdate2.isVisible());
        QCOMPARE(Label2(*windows), QStringLiteral("The new version v1.0.1.0 is available for download."));
        // A second manual check while the notice shows changes nothing.
        windows->Form1.Checkforupdates1Click();
        windows->answer(QStringLiteral("2.0.0.0"));
        QCOMPARE(Label2(*windows), QStringLiteral("The new version v1.0.1.0 is available for download."));
    } else {
        QCOMPARE(m_desktop->messages.size(), 1);
        QCOMPARE(m_desktop->messages.first().title, title);
        QCOMPARE(m_desktop->messages.first().text, text);
        QVERIFY(!windows->FrmUpdate2.isVisible());
    }
    QVERIFY(!RegistryValueExists(Root, sRegKey, Stamp)); // the manual check keeps no stamp
}

void TestUpdateNotice::placeholderInAnyLetterCase()
{
    const QString file = m_home->path() + QStringLiteral("/Mine.ini");
    QVERIFY(QuenaraTest::WriteFile(file, "[Language]\nsUpdate3=Version %s ist da (%S)!\n"));
    SetLangFile(file);
    QCOMPARE(TFrmUpdate2::AnnouncementText(QStringLiteral("1.0.1.0")),
        QStringLiteral("Version v1.0.1.0 ist da (v1.0.1.0)!"));
}

void TestUpdateNotice::buttons()
{
    auto windows = makeWindows();
    windows->Form1.Checkforupdates1Click();
    windows->answer(QStringLiteral("1.0.1.0"));
    QVERIFY(windows->FrmUpdate2.isVisible());
    windows->FrmUpdate2.findChild<QPushButton *>(QStringLiteral("btnNo"))->click();
    QVERIFY(!windows->FrmUpdate2.isVisible());
    QVERIFY(m_desktop->openedUrls.isEmpty());

    windows->Form1.Checkforupdates1Click();
    windows->answer(QStringLiteral("1.0.1.0"));
    windows->FrmUpdate2.findChild<QPushButton *>(QStringLiteral("btnYes"))->click();
    QVERIFY(!windows->FrmUpdate2.isVisible());
    QCOMPARE(m_desktop->openedUrls.size(), 1);
    QCOMPARE(m_desktop->openedUrls.first().path(), QStringLiteral("/quenara/"));
}

void TestUpdateNotice::timerFiresOnceAfterSixSeconds()
{
    auto windows = makeWindows();
    auto *timer = windows->FrmUpdate2.findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 6000);
    windows->FrmUpdate2.Timer1Timer();
    QVERIFY(!timer->isActive());
}

QTEST_MAIN(TestUpdateNotice)
#include "tst_updatenotice.moc"
