#include "scriptedhttpserver.h"
#include "update/versionprobe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Quenara;
using QuenaraTest::ScriptedHttpServer;

Q_DECLARE_METATYPE(QuenaraTest::ScriptedHttpServer::Answer)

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
    if (!finished.wait(60000))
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

// Every proxy variable curl or the desktop's proxy query reads; each test sets the ones it means, so the
// machine's own settings never reach a check.
const char *const ProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
    "ALL_PROXY", "no_proxy", "NO_PROXY"};

void clearProxyVariables()
{
    for (const char *name : ProxyVariables)
        qunsetenv(name);
}

// One write of an answer, `afterMs` after the one before it.
struct Piece
{
    int afterMs = 0;
    QByteArray bytes;
};

// Writes the pieces in turn and then closes the connection, or keeps it open when `hold` is set.
ScriptedHttpServer::Answer answerInPieces(const QList<Piece> &pieces, bool hold = false)
{
    return [pieces, hold](QTcpSocket *socket, const QByteArray &) {
        int at = 0;
        for (const Piece &piece : pieces) {
            at += piece.afterMs;
            QTimer::singleShot(at, socket, [socket, bytes = piece.bytes] { socket->write(bytes); });
        }
        if (!hold)
            QTimer::singleShot(at, socket, [socket] { socket->disconnectFromHost(); });
    };
}

// Writes `bytes` over and over, one piece every `everyMs`, while the connection lasts.
ScriptedHttpServer::Answer answerRepeating(const QByteArray &bytes, int everyMs)
{
    return [bytes, everyMs](QTcpSocket *socket, const QByteArray &) {
        auto *feed = new QTimer(socket);
        QObject::connect(feed, &QTimer::timeout, socket, [socket, bytes] { socket->write(bytes); });
        feed->start(everyMs);
    };
}

// Writes the answer one byte at a time, one a second.
ScriptedHttpServer::Answer answerOneByteASecond(const QByteArray &answer)
{
    return [answer](QTcpSocket *socket, const QByteArray &) {
        auto *drip = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(drip, &QTimer::timeout, socket, [socket, answer, sent] {
            if (*sent < answer.size())
                socket->write(answer.mid((*sent)++, 1));
        });
        drip->start(1000);
    };
}

} // namespace

class TestVersionProbe final : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearProxyVariables(); }
    void cleanup() { clearProxyVariables(); }
    void ownVersion();
    void bodies_data();
    void bodies();
    void statuses_data();
    void statuses();
    void requestIsOneUncachedGetWithTheAgent();
    void hugeBodyIsCutAtItsStart();
    void slowServerIsError1AfterTheLimit();
    void closedOrRefusedConnectionIsError1();
    void answersInOtherShapes_data();
    void answersInOtherShapes();
    void overlappingChecksEachGetTheirOwnResult();
    void ordinaryAndHostileServers_data();
    void ordinaryAndHostileServers();
    void proxies_data();
    void proxies();
    void probeDeletedDuringItsCheck();
    void everyWorkerHasEndedOnceTheChecksAreEnded();
    void httpsAddressIsTried();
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
    // A 200 answer that is no update file is no answer (a captive portal's page, say): "error2".
    QTest::newRow("lower-case key") << QByteArray("version=1.0.1.0\n") << "error2";
    QTest::newRow("two-digit part") << QByteArray("Version=1.0.10.0\n") << "1.0.10.";
    QTest::newRow("short version takes the line end")
        << QByteArray("Version=2.0\r\nFoo=1\r\n") << "2.0\r\nFo";
    QTest::newRow("marker at the very end") << QByteArray("x\nVersion=") << "error2";
    QTest::newRow("older version is returned too") << QByteArray("Version=0.9.0.0") << "0.9.0.0";
    QTest::newRow("only the first entry counts")
        << QByteArray("Version=1.2.3.4\nVersion=1.0.0.0\n") << "1.2.3.4";
    QTest::newRow("text ends at a zero byte") << QByteArray("a\0Version=1.0.1.0", 17) << "error2";
    QTest::newRow("empty body") << QByteArray() << "error2";
    QTest::newRow("captive portal's login page") << QByteArray(
        "<!DOCTYPE html>\n<html><head><title>Hotel Wi-Fi</title></head>\n"
        "<body><form action=\"/login\">Room number: <input name=\"room\"></form></body></html>\n")
                                                 << "error2";
    QTest::newRow("2 MiB of junk") << QByteArray(2 * 1024 * 1024, 'j') << "error2";
    QTest::newRow("marker followed by no version") << QByteArray("Version=\x1b]0;owned\x07\n") << "error2";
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
    // Nothing else names the program or the machine: the host, the agent and the two that keep a cache
    // from answering.
    QList<QByteArray> names;
    for (const QByteArray &line : request.split('\n').mid(1)) {
        if (!line.trimmed().isEmpty())
            names.append(line.left(line.indexOf(':')));
    }
    QCOMPARE(names, QList<QByteArray>({"Host", "User-Agent", "Cache-Control", "Pragma"}));
    QVERIFY(request.contains("Cache-Control: no-cache\r\n"));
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

void TestVersionProbe::slowServerIsError1AfterTheLimit()
{
    // A short limit of its own, so the test does not wait for the real one.
    constexpr int Limit = 400;
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        QTimer::singleShot(5 * Limit, socket,
            [socket] { socket->write(ScriptedHttpServer::response(200, "Version=1.0.1.0")); });
    });
    const auto [result, elapsed] = runProbe(server.url(), Limit);
    // No answer in time is no answer, never "no other version".
    QCOMPARE(result, QStringLiteral("error1"));
    // It gave up at its limit instead of waiting for the late answer.
    QVERIFY2(elapsed >= Limit - 300, qPrintable(QString::number(elapsed)));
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
    QVERIFY(secondDone.wait(60000));
    QCOMPARE(firstDone.size(), 0);
    QVERIFY(firstDone.wait(60000));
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

void TestVersionProbe::ordinaryAndHostileServers_data()
{
    // Servers that never give a whole answer get a short limit, so each takes about a second.
    constexpr int Short = 1000;
    QTest::addColumn<ScriptedHttpServer::Answer>("answer");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("result");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("chunked, the chunk's line end in a later read")
        << answerInPieces({{0, chunked + "f\r\nVersion=9.9.9.9"}, {300, "\r\n0\r\n\r\n"}})
        << VersionProbe::TimeLimitMs << "9.9.9.9";
    QTest::newRow("chunked, split inside the chunk line ends")
        << answerInPieces({{0, chunked + "8\r\nVersion=\r"}, {300, "\n7\r"}, {300, "\n9.9.9.9\r\n0\r\n\r\n"}})
        << VersionProbe::TimeLimitMs << "9.9.9.9";
    QTest::newRow("folded header line") << answerWith(
        ok + "Content-Length: 15\r\nX-Note: a\r\n Transfer-Encoding: chunked\r\n\r\nVersion=9.9.9.9")
                                        << VersionProbe::TimeLimitMs << "9.9.9.9";
    QTest::newRow("HTTP/1.0, bare line feeds, no length")
        << answerWith("HTTP/1.0 200 OK\nContent-Type: text/plain\n\nVersion=9.9.9.9\n")
        << VersionProbe::TimeLimitMs << "9.9.9.9";
    QTest::newRow("no length, a short version ends with the connection")
        << answerWith("HTTP/1.0 200 OK\n\nVersion=9.9\n") << VersionProbe::TimeLimitMs << "9.9\n";
    QTest::newRow("two blanks in the status line")
        << answerWith("HTTP/1.1  200 OK\r\nContent-Length: 15\r\n\r\nVersion=9.9.9.9")
        << VersionProbe::TimeLimitMs << "9.9.9.9";
    QTest::newRow("length shorter than the body, connection held")
        << answerInPieces({{0, ok + "Content-Length: 11\r\n\r\nVersion=9.9.9.9\r\n"}}, true)
        << VersionProbe::TimeLimitMs << "9.9";
    QTest::newRow("version sent, connection held")
        << answerInPieces({{0, ok + "Content-Length: 100\r\n\r\nVersion=9.9.9.9\r\n"}}, true) << Short
        << "9.9.9.9";
    QTest::newRow("own version sent, connection held")
        << answerInPieces({{0, ok + "Transfer-Encoding: chunked\r\n\r\n11\r\nVersion=1.0.0.0\r\n\r\n"}}, true)
        << Short << "";
    QTest::newRow("silent server") << ScriptedHttpServer::Answer([](QTcpSocket *, const QByteArray &) {})
                                   << Short << "error1";
    QTest::newRow("one byte a second")
        << answerOneByteASecond(ScriptedHttpServer::response(200, "Version=9.9.9.9")) << Short << "error1";
    QTest::newRow("100 Continue without end, slowly")
        << answerRepeating("HTTP/1.1 100 Continue\r\n\r\n", 50) << Short << "error1";
    QTest::newRow("100 Continue without end, fast")
        << answerRepeating(QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(100), 1) << Short << "error1";
    QTest::newRow("headers, then silence")
        << answerInPieces({{0, ok + "Content-Length: 15\r\n\r\n"}}, true) << Short << "error1";
    QTest::newRow("part of the version, then silence")
        << answerInPieces({{0, ok + "Content-Length: 15\r\n\r\nVersion=9.9"}}, true) << Short << "error1";
}

void TestVersionProbe::ordinaryAndHostileServers()
{
    QFETCH(ScriptedHttpServer::Answer, answer);
    QFETCH(int, limit);
    QFETCH(QString, result);
    ScriptedHttpServer server(answer);
    QCOMPARE(runProbe(server.url(), limit).first, result);
    QCOMPARE(server.requests.size(), 1);
}

void TestVersionProbe::proxies_data()
{
    // The update file's address names a port where nothing listens: only a proxy can answer for it.
    QTest::addColumn<QByteArray>("proxyLogin");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("proxyRequests");
    QTest::newRow("proxy with its login")
        << QByteArray("user:pw@") << QByteArray() << "http://127.0.0.1:1/v.ini"
        << "9.9.9.9" << 1;
    QTest::newRow("proxy without the login it needs")
        << QByteArray() << QByteArray() << "http://127.0.0.1:1/v.ini"
        << "error2" << 1;
    QTest::newRow("no_proxy=* goes straight to the server")
        << QByteArray("user:pw@") << QByteArray("*") << "server"
        << "1.0.3.0" << 0;
}

void TestVersionProbe::proxies()
{
    QFETCH(QByteArray, proxyLogin);
    QFETCH(QByteArray, noProxy);
    QFETCH(QString, address);
    QFETCH(QString, result);
    QFETCH(int, proxyRequests);
    // A proxy that serves the update file only to a client that logs in ("user", "pw").
    ScriptedHttpServer proxy([](QTcpSocket *socket, const QByteArray &request) {
        if (request.startsWith("GET http://127.0.0.1:1/v.ini HTTP/1.1\r\n")
            && request.contains("\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n"))
            socket->write(ScriptedHttpServer::response(200, "Version=9.9.9.9"));
        else
            socket->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                          "realm=\"updates\"\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
    });
    ScriptedHttpServer server(answerWith(ScriptedHttpServer::response(200, "Version=1.0.3.0")));
    qputenv("http_proxy", "http://" + proxyLogin + "127.0.0.1:" + QByteArray::number(proxy.serverPort()));
    if (!noProxy.isEmpty())
        qputenv("no_proxy", noProxy);
    QCOMPARE(runProbe(address == u"server" ? server.url() : address).first, result);
    QCOMPARE(proxy.requests.size(), proxyRequests);
    QCOMPARE(server.requests.size(), 1 - proxyRequests);
}

void TestVersionProbe::probeDeletedDuringItsCheck()
{
    // The window closes while its check runs: the worker finishes on its own, and its answer reaches
    // nothing, whether the probe goes before the server answers or just as it does.
    ScriptedHttpServer silent([](QTcpSocket *, const QByteArray &) {});
    ScriptedHttpServer quick(answerWith(ScriptedHttpServer::response(200, "Version=1.0.1.0")));
    int answers = 0;
    int answersBeforeDeletion = 0;
    for (int round = 0; round < 10; ++round) {
        for (const ScriptedHttpServer *server : {&silent, &quick}) {
            auto *probe = new VersionProbe;
            probe->setTimeLimit(500);
            QObject::connect(probe, &VersionProbe::finished, [&answers] { ++answers; });
            probe->check(QUrl(server->url()));
            QTest::qWait(round * 5);
            delete probe;
            answersBeforeDeletion = answers;
        }
    }
    // Long enough for every worker to have ended and anything it sent to have been delivered.
    QTest::qWait(1500);
    QCOMPARE(answers, answersBeforeDeletion);
}

// Threads of this process.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

void TestVersionProbe::everyWorkerHasEndedOnceTheChecksAreEnded()
{
    // What the program does before it exits: no worker may still be releasing its connection (and the TLS
    // library its per-thread state) while the process ends.
    ScriptedHttpServer silent([](QTcpSocket *, const QByteArray &) {});
    const int before = threadCount();
    std::vector<std::unique_ptr<VersionProbe>> probes;
    for (int i = 0; i < 3; ++i) {
        probes.push_back(std::make_unique<VersionProbe>());
        probes.back()->check(QUrl(silent.url()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(silent.requests.size() == 3, 30000); // every worker is at the server
    probes.erase(probes.begin()); // one probe goes during its check, the others are still waiting
    VersionProbe::endRunningChecks();
    QCOMPARE(threadCount(), before);
    // A later check works as before.
    ScriptedHttpServer quick(answerWith(ScriptedHttpServer::response(200, "Version=1.0.1.0")));
    QCOMPARE(runProbe(quick.url()).first, QStringLiteral("1.0.1.0"));
}

void TestVersionProbe::httpsAddressIsTried()
{
    // An https address is fetched like any other: here nothing listens, so there is no response.
    quint16 unusedPort = 0;
    {
        QTcpServer probePort;
        probePort.listen(QHostAddress::LocalHost);
        unusedPort = probePort.serverPort();
    }
    QCOMPARE(runProbe(QStringLiteral("https://127.0.0.1:%1/v.ini").arg(unusedPort)).first,
        QStringLiteral("error1"));
    // A plain HTTP server is no TLS server.
    ScriptedHttpServer plain(answerWith(ScriptedHttpServer::response(200, "Version=1.0.1.0")));
    QCOMPARE(runProbe(plain.url().replace(QStringLiteral("http:"), QStringLiteral("https:"))).first,
        QStringLiteral("error1"));
}

QTEST_GUILESS_MAIN(TestVersionProbe)
#include "tst_versionprobe.moc"
