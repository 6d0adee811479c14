#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

namespace QuenaraTest {

// A real HTTP server on 127.0.0.1 whose answer a test scripts: the request it received is recorded, and
// the answer is written by the test's function, which may also hold the connection open, trickle bytes or
// close it.
class ScriptedHttpServer final : public QTcpServer
{
    Q_OBJECT

public:
    using Answer = std::function<void(QTcpSocket *socket, const QByteArray &request)>;

    explicit ScriptedHttpServer(Answer answer);

    QString url(const QString &path = QStringLiteral("/updates/quenara/version.ini")) const;
    QList<QByteArray> requests;

    // A complete answer with a status line, the given headers and the body.
    static QByteArray response(int status, const QByteArray &body, const QByteArray &headers = {});

private:
    void onNewConnection();
    Answer m_answer;
};

} // namespace QuenaraTest
