#include "versionprobe.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <utility>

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

namespace {

// One HTTP exchange, in a thread of its own: Qt's network layer can be kept busy for as long as a server
// sends header lines, and that must hold neither the windows nor the probe's time limit.
class Transfer final : public QObject
{
    Q_OBJECT

public:
    // Both run in the transfer's thread.
    void start(const QUrl &updateFileUrl);
    void stop();

signals:
    void answered(const QString &result);

private:
    void onReadyRead();
    void onFinished();
    void answer(const QString &result);

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_answered = false;
};

void Transfer::start(const QUrl &updateFileUrl)
{
    m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(updateFileUrl);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Halvex Update Check"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_reply = m_network->get(request);
    // Never hold more of the body than is read.
    m_reply->setReadBufferSize(VersionProbe::BodyLimit);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Transfer::onReadyRead);
    connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Transfer::onFinished);
}

void Transfer::stop()
{
    m_answered = true;
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
    }
}

void Transfer::onReadyRead()
{
    if (m_answered || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    // Any other status decides at once, whatever body follows it.
    if (status.toInt() != 200) {
        answer(QStringLiteral("error2"));
        return;
    }
    m_body += m_reply->read(VersionProbe::BodyLimit - m_body.size());
    // A larger or endless body is cut here and the connection closed.
    if (m_body.size() >= VersionProbe::BodyLimit)
        answer(publishedVersionResult(m_body, programVersion()));
}

void Transfer::onFinished()
{
    if (m_answered || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        answer(QStringLiteral("error1"));
        return;
    }
    if (status.toInt() != 200) {
        answer(QStringLiteral("error2"));
        return;
    }
    // A body cut short still counts for what arrived.
    m_body += m_reply->read(VersionProbe::BodyLimit - m_body.size());
    answer(publishedVersionResult(m_body, programVersion()));
}

void Transfer::answer(const QString &result)
{
    if (m_answered)
        return;
    m_answered = true;
    emit answered(result);
    // Closed once the reply's own signal has returned: aborting inside it confuses the reply.
    QMetaObject::invokeMethod(this, &Transfer::stop, Qt::QueuedConnection);
}

} // namespace

VersionProbe::VersionProbe(QObject *parent)
    : QObject(parent)
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    connect(&m_limit, &QTimer::timeout, this, [this] { conclude(QString()); });
}

VersionProbe::~VersionProbe()
{
    releaseTransfer();
}

QUrl VersionProbe::defaultUpdateUrl()
{
    return QUrl(QStringLiteral(QUENARA_UPDATE_URL));
}

void VersionProbe::check(const QUrl &updateFileUrl)
{
    auto *transfer = new Transfer;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("Update check"));
    transfer->moveToThread(m_thread);
    m_transfer = transfer;
    connect(m_thread, &QThread::finished, transfer, &QObject::deleteLater);
    connect(transfer, &Transfer::answered, this, &VersionProbe::conclude);
    m_thread->start();
    // The limit covers the whole check: connecting, the headers however many, and the body.
    m_limit.start(TimeLimitMs);
    QMetaObject::invokeMethod(transfer, [transfer, updateFileUrl] { transfer->start(updateFileUrl); });
}

void VersionProbe::conclude(const QString &result)
{
    if (m_done)
        return;
    m_done = true;
    m_limit.stop();
    releaseTransfer();
    emit finished(result);
}

void VersionProbe::releaseTransfer()
{
    if (!m_thread)
        return;
    // Not waited for: the thread ends, and is deleted, once the network layer lets go of it.
    if (m_transfer) {
        m_transfer->disconnect(this);
        auto *transfer = static_cast<Transfer *>(m_transfer.data());
        QMetaObject::invokeMethod(transfer, [transfer] { transfer->stop(); });
    }
    QThread *thread = std::exchange(m_thread, nullptr);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->quit();
    if (thread->isFinished())
        thread->deleteLater();
}

} // namespace Quenara

#include "versionprobe.moc"
