/*
 * Checks when the program asks for a newer version and what each answer does to the stored stamp,
 * the messages and the notice window. The windows under test come with a probe that only counts
 * its calls; a test starts a check and then hands in the result with answer(), so no network is
 * needed. The clock is held at a fixed moment, which makes due times and written stamps exact. A
 * stamp has to be in the store before the check runs. One test puts the real probe in place,
 * against a silent local server.
 */
#include "fakedesktop.h"
#include "isolatedhome.h"
#include "scriptedhttpserver.h"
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

// The store's entry for the time of the last automatic check.
const QString Stamp = QStringLiteral("LastUpdateCheck");
// The day is above 12, so a stamp with day and month swapped could not pass for a right one.
const QDateTime Now(QDate(2026, 12, 15), QTime(10, 30, 0));

// Reads the label inside the notice whether or not the window is visible; tests that care check
// the visibility themselves.
QString announcementShown(TestWindows &windows)
{
    return windows.updateNotice.findChild<QLabel *>(QStringLiteral("announcement"))->text();
}

} // namespace

// Automatic and manual checks share the probe and the notice but differ in the rest: only the
// automatic one reads and writes the stamp, and only the manual one reports failures.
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
    void wrongTypedStampEndsTheCheck();
    void notifyOffMeansNoCheck();
    void automaticResults_data();
    void automaticResults();
    void manualResults_data();
    void manualResults();
    void placeholderInAnyLetterCase();
    void buttons();
    void timerFiresOnceAfterSixSeconds();
    void windowAnswersWhileASilentServerIsAsked();
    void publishedVersionIsShownAsWritten();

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

// Besides the home and the desktop, this clears the process-wide language file, which one test
// points at a file inside the home.
void TestUpdateNotice::cleanup()
{
    m_desktop.reset();
    m_home.reset();
    setCurrentLanguageFile(QString());
}

// Sets the clock before any check can run. Tests that compare stamps must get their windows here,
// since otherwise the real time would be used.
std::unique_ptr<TestWindows> TestUpdateNotice::makeWindows()
{
    auto windows = std::make_unique<TestWindows>();
    windows->updateNotice.setClock([] { return Now; });
    return windows;
}

void TestUpdateNotice::stampFormat()
{
    QCOMPARE(formatUpdateStamp(QDateTime(QDate(2014, 3, 5), QTime(9, 7, 2))),
        QStringLiteral("05/03/2014 09:07:02"));
    QCOMPARE(parseUpdateStamp(QStringLiteral("05/03/2014 09:07:02")),
        QDateTime(QDate(2014, 3, 5), QTime(9, 7, 2)));
    // Reading is more lenient than writing: blanks around the text, single digits and missing
    // seconds are accepted, the seconds counting as 0.
    QCOMPARE(
        parseUpdateStamp(QStringLiteral(" 5/3/2014 9:07 ")), QDateTime(QDate(2014, 3, 5), QTime(9, 7, 0)));
    QVERIFY(!parseUpdateStamp(QStringLiteral("05.03.2014 09:07:02")));
    // Has the right form but names a day that does not exist, so the form alone is not enough.
    QVERIFY(!parseUpdateStamp(QStringLiteral("31/02/2014 09:07:02")));
    QVERIFY(!parseUpdateStamp(QStringLiteral("2014-03-05T09:07:02")));
}

void TestUpdateNotice::automaticCheckComesDue_data()
{
    QTest::addColumn<qint64>("stampAgeSeconds");
    QTest::addColumn<bool>("probes");
    QTest::newRow("23 hours") << qint64(23 * 3600) << false;
    // The limit itself is not yet due: more than 24 hours must have passed.
    QTest::newRow("exactly 24 hours") << qint64(24 * 3600) << false;
    QTest::newRow("25 hours") << qint64(25 * 3600) << true;
    // A stamp ahead of the clock, as after the clock was set back, must not hold the checks up
    // until that time comes.
    QTest::newRow("two days in the future") << qint64(-48 * 3600) << true;
}

void TestUpdateNotice::automaticCheckComesDue()
{
    QFETCH(qint64, stampAgeSeconds);
    QFETCH(bool, probes);
    // An age of 25 hours gives 14/12/2026 09:30:00. The negative age turns into an addition and
    // gives 17/12/2026 10:30:00.
    const QString stamp = formatUpdateStamp(Now.addSecs(-stampAgeSeconds));
    SettingsStore::writeText(Stamp, stamp);
    auto windows = makeWindows();
    windows->updateNotice.runAutomaticCheck();
    QCOMPARE(windows->probes, probes ? 1 : 0);
    // Starting a check leaves the stamp alone. No answer has been handed in here, so even the rows
    // that ask keep the old one.
    QCOMPARE(SettingsStore::readText(Stamp), stamp);
}

// The dots make the stamp unreadable. It is replaced by the current time and nothing is asked, so
// the next check falls due a day later.
void TestUpdateNotice::unreadableStampIsReplacedWithoutAProbe()
{
    SettingsStore::writeText(Stamp, QStringLiteral("05.03.2014 09:07:02"));
    auto windows = makeWindows();
    windows->updateNotice.runAutomaticCheck();
    QCOMPARE(windows->probes, 0);
    QCOMPARE(SettingsStore::readText(Stamp), QStringLiteral("15/12/2026 10:30:00"));
}

// A stamp of the wrong type is handled differently from unreadable text: there is no check, and
// the entry is left as it was.
void TestUpdateNotice::wrongTypedStampEndsTheCheck()
{
    SettingsStore::writeInteger(Stamp, 5);
    auto windows = makeWindows();
    windows->updateNotice.runAutomaticCheck();
    QCOMPARE(windows->probes, 0);
    QCOMPARE(SettingsStore::readInteger(Stamp), 5);
}

void TestUpdateNotice::notifyOffMeansNoCheck()
{
    SettingsStore::writeFlag(QStringLiteral("cbxNotifyOnNewVersion"), false);
    auto windows = makeWindows();
    windows->updateNotice.runAutomaticCheck();
    QCOMPARE(windows->probes, 0);
    // With the option off the check ends before it touches the stamp, so none appears.
    QVERIFY(!SettingsStore::contains(Stamp));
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
    QTest::newRow("no stamp, no whole answer in time") << QString() << "timed out" << false << false;
    // A captive portal's login page: no answer at all, so the next start asks again.
    QTest::newRow("no stamp, no update file") << QString() << "no update file" << false << false;
}

void TestUpdateNotice::automaticResults()
{
    QFETCH(QString, initialStamp);
    QFETCH(QString, result);
    QFETCH(bool, stampWritten);
    QFETCH(bool, shown);
    // Tests for null, not for empty: a null text leaves the entry absent, while an empty one is
    // really stored. Both count as never checked, so both must ask.
    if (!initialStamp.isNull())
        SettingsStore::writeText(Stamp, initialStamp);
    auto windows = makeWindows();
    windows->updateNotice.runAutomaticCheck();
    QCOMPARE(windows->probes, 1);
    windows->answer(result);
    // An entry that is there but empty counts as not written, which matters for the row that
    // begins with one.
    QCOMPARE(SettingsStore::contains(Stamp) && !SettingsStore::readText(Stamp).isEmpty(), stampWritten);
    if (stampWritten)
        QCOMPARE(SettingsStore::readText(Stamp), QStringLiteral("15/12/2026 10:30:00"));
    QCOMPARE(windows->updateNotice.isVisible(), shown);
    if (shown)
        QCOMPARE(announcementShown(*windows),
            QStringLiteral("The new version v1.0.1.0 is available for download."));
    // The automatic check keeps quiet about failures; at most the notice itself appears.
    QVERIFY(m_desktop->messages.isEmpty());
}

// Each kind of failure leads to the same warning. A row without a title expects the notice window
// and no message.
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
    QTest::newRow("nothing newer") << ""
                                   << "Information"
                                   << "You already have the latest version.";
    QTest::newRow("no update file") << "no update file"
                                    << "Warning"
                                    << "Connection error: check your Internet connection or firewall.";
    QTest::newRow("ran out of time") << "timed out"
                                     << "Warning"
                                     << "Connection error: check your Internet connection or firewall.";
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
    windows->mainWindow.checkForUpdatesNow();
    QCOMPARE(windows->probes, 1);
    windows->answer(result);
    if (title.isEmpty()) {
        QVERIFY(m_desktop->messages.isEmpty());
        QVERIFY(windows->updateNotice.isVisible());
        QCOMPARE(announcementShown(*windows),
            QStringLiteral("The new version v1.0.1.0 is available for download."));
        // A second manual check while the notice shows changes nothing.
        windows->mainWindow.checkForUpdatesNow();
        // Were this answer taken up, the label would change to v2.0.0.0. The notice keeps the
        // version it was opened with.
        windows->answer(QStringLiteral("2.0.0.0"));
        QCOMPARE(announcementShown(*windows),
            QStringLiteral("The new version v1.0.1.0 is available for download."));
    } else {
        QCOMPARE(m_desktop->messages.size(), 1);
        QCOMPARE(m_desktop->messages.first().title, title);
        QCOMPARE(m_desktop->messages.first().text, text);
        QVERIFY(!windows->updateNotice.isVisible());
    }
    QVERIFY(!SettingsStore::contains(Stamp)); // the manual check keeps no stamp
}

// The language text has the placeholder in both letter cases, and both must be filled. The "v" is
// not in that text: it comes with the inserted version.
void TestUpdateNotice::placeholderInAnyLetterCase()
{
    const QString file = m_home->path() + QStringLiteral("/Mine.ini");
    QVERIFY(QuenaraTest::writeFile(file, "[Language]\nsUpdate3=Version %s ist da (%S)!\n"));
    setCurrentLanguageFile(file);
    QCOMPARE(UpdateNotice::announcementText(QStringLiteral("1.0.1.0")),
        QStringLiteral("Version v1.0.1.0 ist da (v1.0.1.0)!"));
}

// Either button closes the notice, and only Yes opens the download page. The second round also
// shows that a closed notice can be brought up again, unlike one that is still open.
void TestUpdateNotice::buttons()
{
    auto windows = makeWindows();
    windows->mainWindow.checkForUpdatesNow();
    windows->answer(QStringLiteral("1.0.1.0"));
    QVERIFY(windows->updateNotice.isVisible());
    windows->updateNotice.findChild<QPushButton *>(QStringLiteral("noButton"))->click();
    QVERIFY(!windows->updateNotice.isVisible());
    QVERIFY(m_desktop->openedUrls.isEmpty());

    windows->mainWindow.checkForUpdatesNow();
    windows->answer(QStringLiteral("1.0.1.0"));
    windows->updateNotice.findChild<QPushButton *>(QStringLiteral("yesButton"))->click();
    QVERIFY(!windows->updateNotice.isVisible());
    QCOMPARE(m_desktop->openedUrls.size(), 1);
    // Compares the path alone, so the test does not depend on the rest of the address.
    QCOMPARE(m_desktop->openedUrls.first().path(), QStringLiteral("/quenara/"));
}

// Does not wait the six seconds. It checks the interval, runs the check by hand and sees that this
// stops the timer, so the same start does not check twice.
void TestUpdateNotice::timerFiresOnceAfterSixSeconds()
{
    TestWindows windows(TestWindows::AutomaticCheck::AfterSixSeconds);
    auto *timer = windows.updateNotice.findChild<QTimer *>(QStringLiteral("automaticCheckTimer"));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 6000);
    windows.updateNotice.runAutomaticCheck();
    QVERIFY(!timer->isActive());
}

void TestUpdateNotice::windowAnswersWhileASilentServerIsAsked()
{
    // The real probe, against a server on this machine that accepts the connection and says nothing.
    for (const char *name :
        {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    // Declared before the windows, so it outlives them: the probe function below keeps a reference
    // to it.
    QuenaraTest::ScriptedHttpServer silent([](QTcpSocket *, const QByteArray &) {});
    auto windows = makeWindows();
    windows->updateNotice.setProbe(
        [&silent](QObject *context, std::function<void(const VersionCheckResult &)> done) {
            auto *probe = new VersionProbe(context);
            // One second without an answer ends the check, which keeps the test short.
            probe->setTimeLimit(1000);
            QObject::connect(probe, &VersionProbe::finished, context,
                [probe, done = std::move(done)](const VersionCheckResult &result) {
                    // This runs inside the probe's own signal, so the probe must not be deleted on
                    // the spot; deleteLater() waits until control is back in the event loop.
                    probe->deleteLater();
                    done(result);
                });
            // Starts only after the connection is made, so the result cannot be missed.
            probe->check(QUrl(silent.url()));
        });
    int ticks = 0;
    QTimer ticker;
    // Each tick proves that the event loop was running. A check that blocked the window would
    // leave the count at 0.
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    windows->mainWindow.checkForUpdatesNow();
    // The menu command has returned at once, and the window's events go on while the check runs.
    QVERIFY(m_desktop->messages.isEmpty());
    // Waiting here runs the event loop, in which the probe, its time limit and the ticker all
    // work. The long limit is only an upper bound for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!m_desktop->messages.isEmpty(), 120000);
    QVERIFY2(ticks > 0, qPrintable(QString::number(ticks)));
    QCOMPARE(m_desktop->messages.first().title, QStringLiteral("Warning"));
    QVERIFY(!SettingsStore::contains(Stamp));
}

// The version is the server's text: shown as it came, never as markup.
void TestUpdateNotice::publishedVersionIsShownAsWritten()
{
    auto windows = makeWindows();
    auto *announcement = windows->updateNotice.findChild<QLabel *>(QStringLiteral("announcement"));
    QVERIFY(announcement);
    windows->mainWindow.checkForUpdatesNow();
    // The tags make the version look like markup, as a server could send it.
    windows->answer(QStringLiteral("1.<b>0</b>"));
    QVERIFY(windows->updateNotice.isVisible());
    // Left to itself, a QLabel guesses the format and would show this as bold text. Its text()
    // returns the tags either way, so the format has to be checked as well as the text.
    QCOMPARE(announcement->textFormat(), Qt::PlainText);
    QCOMPARE(announcement->text(), QStringLiteral("The new version v1.<b>0</b> is available for download."));
}

// Provides main() with a QApplication, which the windows and timers of these tests need.
QTEST_MAIN(TestUpdateNotice)
#include "tst_updatenotice.moc"
