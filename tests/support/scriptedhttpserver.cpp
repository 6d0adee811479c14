/*
 * Listens on a loopback port, gathers a connection's bytes until the blank line that ends the
 * headers, then logs the request and hands the socket to the test's answer function. Tests get the
 * address from url and can build the bytes to write with response.
 */
#include "scriptedhttpserver.h"

#include <QTcpSocket>

namespace QuenaraTest {

ScriptedHttpServer::ScriptedHttpServer(Answer answer)
    : m_answer(std::move(answer))
{
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
}

QString ScriptedHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

QByteArray ScriptedHttpServer::response(int status, const QByteArray &body, const QByteArray &headers)
{
    QByteArray reason = status == 200 ? "OK"
        : status == 302               ? "Found"
        : status == 404               ? "Not Found"
                                      : "Status";
    // Each extra header must bring its own line ending, since the blank line follows directly.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

void ScriptedHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // The property limits a connection to one answer, even if more bytes arrive later.
            if (!buffer->contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            requests.append(*buffer);
            m_answer(socket, *buffer);
        });
    }
}

} // namespace QuenaraTest
