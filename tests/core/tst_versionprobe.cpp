#include "scriptedhttpserver.h"
#include "update/versionprobe.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Quenara;
using QuenaraTest::ScriptedHttpServer;

namespace {

// Runs one probe against the URL and returns its result and how long it took.
QPair<QString, qint64> runProbe(const QString &url, int timeLimitMs = VersionProbe::TimeLimitMs)
{
    VersionProbe probe;
    probe.setTimeLimit(timeLimitMs);
    QSignalSpy finished(&probe, &VersionProbe::finished);
    QElapsedTimer clock;
    clock.start();
    probe.check(QUrl(url));
    if (!finished.wait(20000))
        return {QStringLiteral("<no answer>"), clock.elapsed()};
    return {finished.first().first().value<VersionCheckResult>().text(), clock.elapsed()};
}

ScriptedHttpServer::Answer answerWith(const QByteArray &response)
{
    return [response](QTcpSocket *socket, const QByteArray &) {
        socket->write(response);
        socket->disconnectFromHost();
    };
}

} // namespace

class TestVersionProbe final : public QObject
{
    Q_OBJECT

private slots:
    void ownVersion();
    void bodies_data();
    void bodies();
    void statuses_data();
    void statuses();
    void requestIsOneUncachedGetWithTheAgent();
    void hugeBodyIsCutAtItsStart();
    void slowServerGivesEmptyAfterTheLimit();
    void closedOrRefusedConnectionIsError1();
    void answersInOtherShapes_data();
    void answersInOtherShapes();
    void overlappingChecksEachGetTheirOwnResult();
};

void TestVersionProbe::ownVersion()
{
    QCOMPARE(programVersion(), QStringLiteral("1.0.0.0"));
}

void TestVersionProbe::bodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("own version") << QByteArray("[Update]\r\nVersion=1.0.0.0\r\n") << "";
    QTest::newRow("newer version with a line end") << QByteArray("Version=1.0.1.0\r\n") << "1.0.1.0";
    QTest::newRow("lower-case key") << QByteArray("version=1.0.1.0\n") << "";
    QTest::newRow("two-digit part") << QByteArray("Version=1.0.10.0\n") << "1.0.10.";
    QTest::newRow("short version takes the line end")
        << QByteArray("Version=2.0\r\nFoo=1\r\n") << "2.0\r\nFo";
    QTest::newRow("marker at the very end") << QByteArray("x\nVersion=") << "";
    QTest::newRow("older version is returned too") << QByteArray("Version=0.9.0.0") << "0.9.0.0";
    QTest::newRow("only the first entry counts")
        << QByteArray("Version=1.2.3.4\nVersion=1.0.0.0\n") << "1.2.3.4";
    QTest::newRow("text ends at a zero byte") << QByteArray("a\0Version=1.0.1.0", 17) << "";
    QTest::newRow("empty body") << QByteArray() << "";
}

void TestVersionProbe::bodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    ScriptedHttpServer server(answerWith(ScriptedHttpServer::response(200, body)));
    QCOMPARE(runProbe(server.url()).first, result);
}

void TestVersionProbe::statuses_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::newRow("302 is not followed")
        << ScriptedHttpServer::response(302, "Version=1.0.1.0", "Location: http://127.0.0.1:1/v.ini\r\n");
    QTest::newRow("redirect to another scheme")
        << ScriptedHttpServer::response(301, {}, "Location: ftp://example/\r\n");
    QTest::newRow("404") << ScriptedHttpServer::response(404, "Version=1.0.1.0");
    QTest::newRow("500 with an endless body")
        << QByteArray("HTTP/1.1 500 Oops\r\n\r\n") + QByteArray(64 * 1024, 'x');
}

void TestVersionProbe::statuses()
{
    QFETCH(QByteArray, response);
    ScriptedHttpServer server(
        [response](QTcpSocket *socket, const QByteArray &) { socket->write(response); });
    const auto [result, elapsed] = runProbe(server.url());
    QCOMPARE(result, QStringLiteral("error2"));
    QVERIFY(elapsed < VersionProbe::TimeLimitMs);
    QCOMPARE(server.requests.size(), 1);
}

void TestVersionProbe::requestIsOneUncachedGetWithTheAgent()
{
    ScriptedHttpServer server(answerWith(ScriptedHttpServer::response(200, "Version=1.0.0.0")));
    QCOMPARE(runProbe(server.url()).first, QString());
    QCOMPARE(runProbe(server.url()).first, QString());
    QCOMPARE(server.requests.size(), 2); // nothing came from a cache
    const QByteArray request = server.requests.first();
    QVERIFY2(request.startsWith("GET /updates/quenara/version.ini HTTP/1.1\r\n"), request.constData());
    QVERIFY(request.contains("User-Agent: Halvex Update Check\r\n"));
    QCOMPARE(VersionProbe::defaultUpdateUrl().path(), QStringLiteral("/updates/quenara/version.ini"));
    QCOMPARE(VersionProbe::defaultUpdateUrl().scheme(), QStringLiteral("http"));
}

void TestVersionProbe::hugeBodyIsCutAtItsStart()
{
    // A megabyte announced, written in pieces as the client reads: the probe stops after its first 1024
    // bytes.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\nVersion=1.0.1.0\r\n";
    ScriptedHttpServer server([head](QTcpSocket *socket, const QByteArray &) {
        socket->write(head);
        auto *feed = new QTimer(socket);
        QObject::connect(feed, &QTimer::timeout, socket, [socket] {
            if (socket->bytesToWrite() < 65536)
                socket->write(QByteArray(16384, 'z'));
        });
        feed->start(1);
    });
    const auto [result, elapsed] = runProbe(server.url());
    QCOMPARE(result, QStringLiteral("1.0.1.0"));
    QVERIFY(elapsed < VersionProbe::TimeLimitMs);
}

void TestVersionProbe::slowServerGivesEmptyAfterTheLimit()
{
    // A short limit of its own, so the test does not wait for the real one.
    constexpr int Limit = 400;
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        QTimer::singleShot(5 * Limit, socket,
            [socket] { socket->write(ScriptedHttpServer::response(200, "Version=1.0.1.0")); });
    });
    const auto [result, elapsed] = runProbe(server.url(), Limit);
    QCOMPARE(result, QString());
    // It gave up at its limit instead of waiting for the late answer.
    QVERIFY2(elapsed >= Limit - 50, qPrintable(QString::number(elapsed)));
}

void TestVersionProbe::closedOrRefusedConnectionIsError1()
{
    ScriptedHttpServer closing([](QTcpSocket *socket, const QByteArray &) { socket->abort(); });
    QCOMPARE(runProbe(closing.url()).first, QStringLiteral("error1"));

    quint16 unusedPort = 0;
    {
        QTcpServer probePort;
        probePort.listen(QHostAddress::LocalHost);
        unusedPort = probePort.serverPort();
    }
    QCOMPARE(runProbe(QStringLiteral("http://127.0.0.1:%1/v.ini").arg(unusedPort)).first,
        QStringLiteral("error1"));
}

void TestVersionProbe::overlappingChecksEachGetTheirOwnResult()
{
    // The first server answers late, the second at once: each check gets its own answer.
    ScriptedHttpServer slow([](QTcpSocket *socket, const QByteArray &) {
        QTimer::singleShot(
            1500, socket, [socket] { socket->write(ScriptedHttpServer::response(200, "Version=1.1.1.1")); });
    });
    ScriptedHttpServer quick(answerWith(ScriptedHttpServer::response(404, {})));
    VersionProbe first;
    VersionProbe second;
    QSignalSpy firstDone(&first, &VersionProbe::finished);
    QSignalSpy secondDone(&second, &VersionProbe::finished);
    first.check(QUrl(slow.url()));
    second.check(QUrl(quick.url()));
    QVERIFY(secondDone.wait(5000));
    QCOMPARE(firstDone.size(), 0);
    QVERIFY(firstDone.wait(5000));
    QCOMPARE(firstDone.first().first().value<VersionCheckResult>().text(), QStringLiteral("1.1.1.1"));
    QCOMPARE(secondDone.first().first().value<VersionCheckResult>().text(), QStringLiteral("error2"));
    QCOMPARE(secondDone.size(), 1);
}

void TestVersionProbe::answersInOtherShapes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");
    QTest::newRow("chunked body") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                "5\r\nVersi\r\na;x=1\r\non=1.0.1.0\r\n2\r\n\r\n\r\n0\r\n\r\n")
                                  << "1.0.1.0";
    QTest::newRow("interim answer first") << QByteArray(
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\nVersion=1.0.1.0")
                                          << "1.0.1.0";
    QTest::newRow("no length, ends with the connection")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nVersion=1.0.2.0\r\n") << "1.0.2.0";
    QTest::newRow("header lines without end")
        << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray("X-Padding: 0123456789abcdef\r\n").repeated(2000)
        << "error1";
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << "error1";
}

void TestVersionProbe::answersInOtherShapes()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);
    ScriptedHttpServer server(answerWith(answer));
    QCOMPARE(runProbe(server.url()).first, result);
}

QTEST_GUILESS_MAIN(TestVersionProbe)
#include "tst_versionprobe.moc"
