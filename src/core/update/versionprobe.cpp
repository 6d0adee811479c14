#include "versionprobe.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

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

VersionProbe::VersionProbe(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    connect(&m_limit, &QTimer::timeout, this, [this] { conclude(QString()); });
}

VersionProbe::~VersionProbe()
{
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

QUrl VersionProbe::defaultUpdateUrl()
{
    return QUrl(QStringLiteral(QUENARA_UPDATE_URL));
}

void VersionProbe::check(const QUrl &updateFileUrl)
{
    QNetworkRequest request(updateFileUrl);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Halvex Update Check"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_limit.start(TimeLimitMs);
    m_reply = m_network->get(request);
    // Never hold more of the body than is read.
    m_reply->setReadBufferSize(BodyLimit);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &VersionProbe::onReadyRead);
    connect(m_reply, &QNetworkReply::readyRead, this, &VersionProbe::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &VersionProbe::onReplyFinished);
}

void VersionProbe::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    // Any other status decides at once, whatever body follows it.
    if (status.toInt() != 200) {
        conclude(QStringLiteral("error2"));
        return;
    }
    m_body += m_reply->read(BodyLimit - m_body.size());
    // A larger or endless body is cut here and the connection closed.
    if (m_body.size() >= BodyLimit)
        conclude(publishedVersionResult(m_body, programVersion()));
}

void VersionProbe::onReplyFinished()
{
    if (m_done || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        conclude(QStringLiteral("error1"));
        return;
    }
    if (status.toInt() != 200) {
        conclude(QStringLiteral("error2"));
        return;
    }
    // A body cut short still counts for what arrived.
    m_body += m_reply->read(BodyLimit - m_body.size());
    conclude(publishedVersionResult(m_body, programVersion()));
}

void VersionProbe::conclude(const QString &result)
{
    if (m_done)
        return;
    m_done = true;
    m_limit.stop();
    if (m_reply) {
        // Closed once the reply's own signal has returned: aborting inside it confuses the reply.
        m_reply->disconnect(this);
        QNetworkReply *reply = m_reply;
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                if (reply->isRunning())
                    reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
    emit finished(result);
}

} // namespace Quenara
