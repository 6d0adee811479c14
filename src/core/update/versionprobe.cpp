#include "versionprobe.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTcpSocket>

namespace Quenara {

QString programVersion()
{
    return QStringLiteral(QUENARA_VERSION_TEXT);
}

QString publishedVersionResult(const QByteArray &body, const QString &ownVersion)
{
    QByteArray text = body.left(VersionProbe::BodyLimit);
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    const qsizetype marker = text.indexOf("Version=");
    if (marker < 0)
        return {};
    const QString published = QString::fromLatin1(text.mid(marker + 8, 7));
    return published == ownVersion ? QString() : published;
}

QString VersionCheckResult::text() const
{
    switch (kind) {
    case Kind::OtherVersion:
        return version;
    case Kind::NoResponse:
        return QStringLiteral("error1");
    case Kind::ServerRefused:
        return QStringLiteral("error2");
    case Kind::NoOtherVersion:
    case Kind::TimedOut:
        break;
    }
    return {};
}

VersionCheckResult VersionCheckResult::fromBody(const QByteArray &body, const QString &ownVersion)
{
    const QString published = publishedVersionResult(body, ownVersion);
    if (published.isEmpty())
        return {Kind::NoOtherVersion, {}};
    return {Kind::OtherVersion, published};
}

VersionProbe::VersionProbe(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Quenara::VersionCheckResult>();
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    m_limit.setInterval(TimeLimitMs);
    connect(&m_limit, &QTimer::timeout, this, [this] { conclude(VersionCheckResult::Kind::TimedOut); });
}

VersionProbe::~VersionProbe()
{
    if (m_socket)
        m_socket->abort();
}

QUrl VersionProbe::defaultUpdateUrl()
{
    return QUrl(QStringLiteral(QUENARA_UPDATE_URL));
}

void VersionProbe::check(const QUrl &updateFileUrl)
{
    m_url = updateFileUrl;
    // The limit covers the whole check: the name lookup, connecting, the headers and the body.
    m_limit.start();
    m_socket = new QTcpSocket(this);
    m_socket->setReadBufferSize(64 * 1024);
    connect(m_socket, &QTcpSocket::connected, this, &VersionProbe::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &VersionProbe::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &VersionProbe::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            onDisconnected();
        else
            conclude(VersionCheckResult::Kind::NoResponse);
    });

    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QString host = m_url.host(QUrl::FullyEncoded);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const int port = m_url.port(80);
    const QByteArray hostHeader
        = host.toLatin1() + (port == 80 ? QByteArray() : ':' + QByteArray::number(port));

    // The system's proxy: an HTTP proxy gets the whole address, a SOCKS proxy carries the connection.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(m_url));
    const QNetworkProxy proxy = proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    QString connectHost = m_url.host();
    quint16 connectPort = quint16(port);
    if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy) {
        target = "http://" + hostHeader + target;
        connectHost = proxy.hostName();
        connectPort = proxy.port();
        m_socket->setProxy(QNetworkProxy::NoProxy);
    } else {
        m_socket->setProxy(
            proxy.type() == QNetworkProxy::Socks5Proxy ? proxy : QNetworkProxy(QNetworkProxy::NoProxy));
    }
    m_request = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader
        + "\r\nUser-Agent: Halvex Update Check\r\nAccept: */*\r\nCache-Control: no-cache\r\n"
          "Pragma: no-cache\r\nConnection: close\r\n\r\n";
    m_socket->connectToHost(connectHost, connectPort);
}

void VersionProbe::onConnected()
{
    m_socket->write(m_request);
}

void VersionProbe::onReadyRead()
{
    if (m_done)
        return;
    m_buffer += m_socket->readAll();
    if (!m_headRead) {
        if (!readHead())
            return;
    }
    if (!m_done && readBody())
        conclude(VersionCheckResult::fromBody(m_body, programVersion()));
}

void VersionProbe::onDisconnected()
{
    if (m_done)
        return;
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_done)
        return;
    // Closed before a status line: no response. Closed during the body: what arrived counts.
    if (!m_headRead)
        conclude(VersionCheckResult::Kind::NoResponse);
    else
        conclude(VersionCheckResult::fromBody(m_body, programVersion()));
}

bool VersionProbe::readHead()
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // A status line that is not HTTP, or a head without end, is no response.
            if ((m_buffer.size() >= 5 && !m_buffer.startsWith("HTTP/")) || m_buffer.size() > HeaderLimit)
                conclude(VersionCheckResult::Kind::NoResponse);
            return false;
        }
        if (end > HeaderLimit) {
            conclude(VersionCheckResult::Kind::NoResponse);
            return false;
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        bool ok = false;
        const int code = status.value(1).toInt(&ok);
        if (!lines.first().startsWith("HTTP/1.") || !ok) {
            conclude(VersionCheckResult::Kind::NoResponse);
            return false;
        }
        if (code >= 100 && code < 200)
            continue; // an interim answer; the real one follows
        // Any other status decides at once, whatever body follows it; redirects are not followed.
        if (code != 200) {
            conclude(VersionCheckResult::Kind::ServerRefused);
            return false;
        }
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "transfer-encoding" && value.contains("chunked"))
                m_chunked = true;
            else if (name == "content-length")
                m_contentLength = value.toLongLong();
        }
        m_headRead = true;
        return true;
    }
}

bool VersionProbe::readBody()
{
    if (!m_chunked) {
        m_body += m_buffer.left(BodyLimit - m_body.size());
        m_buffer.clear();
        // Cut at BodyLimit; the rest of a larger or endless body is never read.
        return m_body.size() >= BodyLimit || (m_contentLength >= 0 && m_body.size() >= m_contentLength);
    }
    while (m_body.size() < BodyLimit) {
        if (m_chunkLeft == 0) {
            const qsizetype lineEnd = m_buffer.indexOf("\r\n");
            if (lineEnd < 0) {
                if (m_buffer.size() > HeaderLimit)
                    conclude(VersionCheckResult::Kind::NoResponse);
                return false;
            }
            bool ok = false;
            m_chunkLeft = m_buffer.left(lineEnd).split(';').first().trimmed().toLongLong(&ok, 16);
            m_buffer.remove(0, lineEnd + 2);
            if (!ok || m_chunkLeft < 0) {
                conclude(VersionCheckResult::Kind::NoResponse);
                return false;
            }
            if (m_chunkLeft == 0)
                return true; // the last chunk
        }
        const qsizetype taken = qsizetype(qMin<qint64>(m_chunkLeft, m_buffer.size()));
        if (taken == 0)
            return false;
        m_body += m_buffer.left(taken);
        m_buffer.remove(0, taken);
        m_chunkLeft -= taken;
        if (m_chunkLeft == 0) {
            if (m_buffer.size() < 2)
                return m_body.size() >= BodyLimit;
            m_buffer.remove(0, 2); // the chunk's line end
        }
    }
    return true;
}

void VersionProbe::conclude(const VersionCheckResult &result)
{
    if (m_done)
        return;
    m_done = true;
    m_limit.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        // Closed once the socket's own signal has returned.
        QTcpSocket *socket = m_socket;
        m_socket = nullptr;
        QMetaObject::invokeMethod(
            socket,
            [socket] {
                socket->abort();
                socket->deleteLater();
            },
            Qt::QueuedConnection);
    }
    emit finished(result);
}

} // namespace Quenara
