#include "isolatedhome.h"
#include "singleinstance.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// One window per user: later starts hand their files over through a socket only the user can reach.
class TestSingleInstance final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void socketLivesInTheUsersRuntimeFolder();
    void laterStartHandsItsFilesOver();
    void socketOfADeadCopyIsReplaced();
    void programHandsOverAndRefusesUnknownOptions();

private:
    // handOver() blocks until the running copy answers: it runs beside the event loop here.
    static bool handOverAside(const SingleInstance &instance, const QStringList &files);

    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
};

void TestSingleInstance::init()
{
    m_home = std::make_unique<QuenaraTest::IsolatedHome>();
    QVERIFY(m_home->isValid());
    QVERIFY(QFile::setPermissions(m_home->path() + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void TestSingleInstance::cleanup()
{
    m_home.reset();
}

bool TestSingleInstance::handOverAside(const SingleInstance &instance, const QStringList &files)
{
    auto result = std::async(std::launch::async, [&] { return instance.handOver(files); });
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return result.get();
}

void TestSingleInstance::socketLivesInTheUsersRuntimeFolder()
{
    const QString path = SingleInstance::serverPath();
    QCOMPARE(QFileInfo(path).absolutePath(), m_home->path() + QStringLiteral("/runtime"));
    QVERIFY(QFileInfo(path).fileName().endsWith(QString::number(::getuid())));
    SingleInstance first;
    QVERIFY(first.listen());
    // Nobody but the user may connect.
    const QFile::Permissions permissions = QFileInfo(path).permissions();
    QVERIFY(!(permissions
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther)));
}

void TestSingleInstance::laterStartHandsItsFilesOver()
{
    SingleInstance nobody;
    // No copy runs: the start opens its own window.
    QVERIFY(!handOverAside(nobody, {QStringLiteral("/v/a.wav")}));

    SingleInstance first;
    QVERIFY(first.listen());
    QSignalSpy received(&first, &SingleInstance::filesReceived);
    const QStringList files {QStringLiteral("/v/a.wav"), QString::fromUtf8("/v/ä b.mp4")};
    SingleInstance second;
    QVERIFY(handOverAside(second, files));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 30000);
    QCOMPARE(received.first().first().toStringList(), files);
    // Without files, the start only brings the window to the front.
    QVERIFY(handOverAside(second, {}));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 30000);
    QVERIFY(received.last().first().toStringList().isEmpty());
}

void TestSingleInstance::socketOfADeadCopyIsReplaced()
{
    // A socket whose copy was killed: the file stays, nobody listens.
    const QString path = SingleInstance::serverPath();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));

    SingleInstance later;
    QVERIFY(!handOverAside(later, {QStringLiteral("/v/a.wav")}));
    QVERIFY(later.listen());
    QSignalSpy received(&later, &SingleInstance::filesReceived);
    SingleInstance third;
    QVERIFY(handOverAside(third, {QStringLiteral("/v/b.wav")}));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 30000);
}

void TestSingleInstance::programHandsOverAndRefusesUnknownOptions()
{
    QProcess unknown;
    unknown.start(QStringLiteral(QUENARA_PROGRAM_PATH), {QStringLiteral("--frobnicate")});
    QVERIFY(unknown.waitForFinished(60000));
    QCOMPARE(unknown.exitCode(), 2);
    QVERIFY(unknown.readAllStandardError().contains("unknown option --frobnicate"));

    // A copy runs (here the test's own listener stands for it): a second start hands its files over,
    // relative names made absolute, and ends without a window.
    SingleInstance running;
    QVERIFY(running.listen());
    QSignalSpy received(&running, &SingleInstance::filesReceived);
    QProcess second;
    second.setWorkingDirectory(m_home->path());
    second.start(QStringLiteral(QUENARA_PROGRAM_PATH),
        {QStringLiteral("clip.mp4"), QStringLiteral("--"), QStringLiteral("-odd.wav")});
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 120000);
    QCOMPARE(received.first().first().toStringList(),
        (QStringList {
            m_home->path() + QStringLiteral("/clip.mp4"), m_home->path() + QStringLiteral("/-odd.wav")}));
    if (second.state() != QProcess::NotRunning)
        QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
