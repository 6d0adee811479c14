// The desktop's end-of-batch actions with their seams: the power-off countdown and its request, and how
// long a window waits for the completion sound. Nothing here reaches the system bus or plays a sound.
#include "desktopactions.h"
#include "fakedesktop.h"
#include "isolatedhome.h"
#include "poweroffcountdown.h"
#include "settings/languagetexts.h"
#include "testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Quenara;

namespace {

// Looks for a button first and a label second, in children at any depth. qFatal ends the program
// when neither exists, so the function needs no return after it.
QString textOf(QWidget *window, const char *name)
{
    if (auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(name)))
        return button->text();
    if (auto *label = window->findChild<QLabel *>(QString::fromLatin1(name)))
        return label->text();
    qFatal("no child %s", name);
}

} // namespace

// Each test builds its own actions or countdown around recording lambdas and then compares what
// was recorded. QtTest uses one object for all rows, so whatever a row changes has to be undone in
// init() or cleanup().
class TestDesktopActions final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void countdownEnds_data();
    void countdownEnds();
    void countdownCountsEachStep();
    void countdownSpeaksTheLanguage();
    void oneCountdownAtATime();
    void refusedPowerOffIsTold_data();
    void refusedPowerOffIsTold();
    void soundWaitsOnlyWhileOnePlays_data();
    void soundWaitsOnlyWhileOnePlays();

private:
    // Seams that record power-off requests and never touch the machine.
    DesktopEndOfBatchActions::Seams recordingSeams(int stepMs)
    {
        DesktopEndOfBatchActions::Seams seams;
        // The empty answer means that the request was accepted; a non-empty one is the reason for
        // a refusal, as refusedPowerOffIsTold uses it. The lambda holds this object, so the count
        // survives the seams being copied or moved.
        seams.requestPowerOff = [this] {
            ++m_requests;
            return QString();
        };
        seams.hasAudioOutput = [] { return false; };
        // The step sets the real length: 3 steps of 10 ms are over in about 30 ms, while 3 steps
        // of 60000 ms take three minutes, so no count runs out during a test.
        seams.countdownSeconds = 3;
        seams.countdownStepMs = stepMs;
        return seams;
    }

    // Held by pointer so that every row gets a new home and gives it up in cleanup().
    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
    int m_requests = 0;
};

void TestDesktopActions::init()
{
    m_home = std::make_unique<QuenaraTest::IsolatedHome>();
    QVERIFY(m_home->isValid());
    // Without this, the count of one data row would carry over into the next.
    m_requests = 0;
}

void TestDesktopActions::cleanup()
{
    m_home.reset();
    // Undoes the German texts of countdownSpeaksTheLanguage, also when that test stops at a failed
    // check, since cleanup() still runs then.
    setCurrentLanguageFile(QString());
}

void TestDesktopActions::countdownEnds_data()
{
    // "wait", "Escape" and "close" are words the test handles itself; every other value is taken
    // as the object name of a button in the window.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("requests");
    QTest::newRow("the count runs out") << "wait" << 1;
    QTest::newRow("Power off now") << "powerOffNowButton" << 1;
    QTest::newRow("Cancel") << "cancelPowerOffButton" << 0;
    QTest::newRow("Escape") << "Escape" << 0;
    QTest::newRow("the window's close button") << "close" << 0;
}

void TestDesktopActions::countdownEnds()
{
    QFETCH(QString, ending);
    QFETCH(int, requests);
    DesktopEndOfBatchActions actions(recordingSeams(10));
    actions.powerOff();
    // A QPointer turns null when the window is deleted, which is how the test sees below that it
    // has gone. A plain pointer would dangle there.
    QPointer<PowerOffCountdown> countdown = actions.countdown();
    QVERIFY(countdown);
    QVERIFY(countdown->isVisible());
    // No event loop has run since powerOff(), so this catches a request made directly inside that
    // call.
    QCOMPARE(m_requests, 0); // nothing is asked before the user has seen the window

    if (ending == QStringLiteral("Escape"))
        QTest::keyClick(countdown, Qt::Key_Escape);
    else if (ending == QStringLiteral("close"))
        countdown->close();
    else if (ending != QStringLiteral("wait"))
        countdown->findChild<QPushButton *>(ending)->click();
    // Waits for deletion, not just for hiding, because a closed window that still existed could go
    // on counting.
    QTRY_VERIFY(!countdown);
    // Well past the end of the count: a cancelled countdown stays cancelled, a request goes once.
    QTest::qWait(100);
    QCOMPARE(m_requests, requests);
    // The actions must forget a finished window too, or a later powerOff() would meet a stale one.
    QVERIFY(!actions.countdown());
}

void TestDesktopActions::countdownCountsEachStep()
{
    int requests = 0;
    // The window is on the stack here, so reaching the end may only hide it, not delete it: the
    // last check still reads it.
    PowerOffCountdown countdown([&requests] { ++requests; }, 3, 10);
    // Taken before start(), so the full count has to be on the label from construction. This text
    // and three signals make the four expected below.
    QStringList shown {textOf(&countdown, "powerOffLabel")};
    QList<int> requestsAtStep;
    // The label is read inside the signal, so it must already show the new number when the signal
    // is sent.
    connect(&countdown, &PowerOffCountdown::secondsLeftChanged, this, [&] {
        shown << textOf(&countdown, "powerOffLabel");
        requestsAtStep << requests;
    });
    countdown.start();
    QTRY_COMPARE(requests, 1);
    QCOMPARE(shown,
        (QStringList {QStringLiteral("The computer will power off in 3 seconds"),
            QStringLiteral("The computer will power off in 2 seconds"),
            QStringLiteral("The computer will power off in 1 seconds"),
            QStringLiteral("The computer will power off in 0 seconds")}));
    // Still no request at 2, 1 or 0: it follows the signal for 0, so the user sees the zero first.
    QCOMPARE(requestsAtStep, (QList<int> {0, 0, 0}));
    QVERIFY(!countdown.isVisible());
}

void TestDesktopActions::countdownSpeaksTheLanguage()
{
    // Must come before the window is built, as the texts are read straight after construction. The
    // count is never started, so the label stays at 60.
    setCurrentLanguageFile(languageFilePath(QStringLiteral("German")));
    PowerOffCountdown countdown([] {}, 60, 60000);
    QCOMPARE(countdown.windowTitle(), QStringLiteral("Ausschalten"));
    QCOMPARE(textOf(&countdown, "powerOffLabel"),
        QStringLiteral("Der Computer wird in 60 Sekunden ausgeschaltet"));
    QCOMPARE(textOf(&countdown, "cancelPowerOffButton"), QStringLiteral("Abbrechen"));
    QCOMPARE(textOf(&countdown, "powerOffNowButton"), QStringLiteral("Jetzt ausschalten"));
}

void TestDesktopActions::oneCountdownAtATime()
{
    DesktopEndOfBatchActions actions(recordingSeams(60000));
    actions.powerOff();
    PowerOffCountdown *first = actions.countdown();
    actions.powerOff();
    // A second powerOff() while a countdown is open keeps the same window and neither restarts nor
    // doubles it.
    QCOMPARE(actions.countdown(), first);
    first->findChild<QPushButton *>(QStringLiteral("powerOffNowButton"))->click();
    // Compared without waiting: the click makes its request at once, and two calls to powerOff()
    // still give only one.
    QCOMPARE(m_requests, 1);
}

void TestDesktopActions::refusedPowerOffIsTold_data()
{
    QTest::addColumn<QString>("verdict"); // what logind says to CanPowerOff
    QTest::addColumn<QString>("askError"); // why CanPowerOff could not be asked
    QTest::addColumn<QString>("requestError"); // how PowerOff is refused
    // Also tells whether a countdown is expected: 0 stands for a refusal before any window opens.
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("told");
    const QString prefix = QStringLiteral("The computer could not be switched off: ");
    QTest::newRow("yes, and it goes") << "yes" << QString() << QString() << 1 << QString();
    QTest::newRow("challenge, then refused")
        << "challenge" << QString() << "Interactive authentication required." << 1
        << prefix + QStringLiteral("Interactive authentication required.");
    QTest::newRow("no") << "no" << QString() << QString() << 0
                        << prefix + QStringLiteral("the system does not allow it (logind answers \"no\")");
    QTest::newRow("na") << "na" << QString() << QString() << 0
                        << prefix + QStringLiteral("the system does not allow it (logind answers \"na\")");
    QTest::newRow("logind cannot be asked")
        << QString() << "The name org.freedesktop.login1 was not provided by any .service files" << QString()
        << 0
        << prefix + QStringLiteral("The name org.freedesktop.login1 was not provided by any .service files");
}

// The machine stays on without the user's knowing only if nobody says so: a power-off the system will not
// allow is not counted down, and one refused at the request is told.
void TestDesktopActions::refusedPowerOffIsTold()
{
    QFETCH(QString, verdict);
    QFETCH(QString, askError);
    QFETCH(QString, requestError);
    QFETCH(int, requests);
    QFETCH(QString, told);
    // Takes the place of the desktop while it lives and collects the messages. Declared before the
    // actions, so it is destroyed after them.
    FakeDesktop desktop;
    DesktopEndOfBatchActions::Seams seams = recordingSeams(10);
    int asked = 0;
    seams.canPowerOff = [&] {
        ++asked;
        return DesktopEndOfBatchActions::Seams::PowerOffAnswer {verdict, askError};
    };
    // Replaces the recording request with one that can refuse, but keeps counting in m_requests.
    seams.requestPowerOff = [&] {
        ++m_requests;
        return requestError;
    };
    DesktopEndOfBatchActions actions(std::move(seams));
    actions.powerOff();
    // The question is put inside powerOff() itself, before any countdown, and only once.
    QCOMPARE(asked, 1);
    if (requests > 0) {
        QVERIFY(actions.countdown());
        QTRY_VERIFY(!actions.countdown());
    } else {
        QVERIFY(!actions.countdown()); // nothing is counted down
    }
    // Compared without a wait, so the request and any message must be done by the time countdown()
    // returns null.
    QCOMPARE(m_requests, requests);
    if (told.isEmpty()) {
        QCOMPARE(desktop.messages.size(), 0);
    } else {
        // The size is checked first because a failed QCOMPARE leaves the function, and first()
        // needs a non-empty list.
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages.first().icon, QMessageBox::Warning);
        QCOMPARE(desktop.messages.first().text, told);
    }
}

void TestDesktopActions::soundWaitsOnlyWhileOnePlays_data()
{
    QTest::addColumn<bool>("audioOutput");
    QTest::addColumn<QByteArray>("file"); // empty: no sound started
    QTest::addColumn<bool>("atOnce");
    const QByteArray notAWave = "RIFF and then no wave at all";
    QTest::newRow("no sound started") << true << QByteArray() << true;
    // The same bytes as in the next row, so only the missing output explains why the wait is over
    // at once.
    QTest::newRow("no audio output") << false << notAWave << true;
    // Its loading fails after play() has started it.
    QTest::newRow("a file that is not a wave") << true << notAWave << false;
    QTest::newRow("an empty file") << true << QByteArray("") << true;
    // "missing" is a marker, not file content: the test then passes a path it never wrote.
    QTest::newRow("no file") << true << QByteArray("missing") << true;
}

void TestDesktopActions::soundWaitsOnlyWhileOnePlays()
{
    QFETCH(bool, audioOutput);
    QFETCH(QByteArray, file);
    QFETCH(bool, atOnce);
    DesktopEndOfBatchActions::Seams seams = recordingSeams(60000);
    seams.hasAudioOutput = [audioOutput] { return audioOutput; };
    // Longer than any test runs: whatever ends the wait, it is not this bound.
    seams.maxSoundMs = 3600 * 1000;
    DesktopEndOfBatchActions actions(std::move(seams));

    // Null, not empty, means that playSound() is not called. An empty array that is not null is
    // still written, as a file of zero bytes.
    if (!file.isNull()) {
        QString path = m_home->path() + QStringLiteral("/sound.wav");
        if (file == "missing")
            path = m_home->path() + QStringLiteral("/missing.wav");
        else
            QVERIFY(QuenaraTest::writeFile(path, file));
        actions.playSound(path);
    }
    bool done = false;
    // With nothing playing, the callback has to run inside this call, as the check for atOnce
    // follows without an event loop. Otherwise the loop must run until the failed loading ends the
    // wait.
    actions.whenSoundEnds([&done] { done = true; });
    if (atOnce)
        QVERIFY(done);
    else
        QTRY_VERIFY(done);
    QCOMPARE(m_requests, 0);
}

// Creates the application object before the tests run; the widgets cannot be built without it.
QTEST_MAIN(TestDesktopActions)
#include "tst_desktopactions.moc"
