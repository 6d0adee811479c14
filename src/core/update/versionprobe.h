#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QThread;

namespace Quenara {

// The running program's own version, "1.0.0.0".
QString programVersion();

// The result of a check taken from the update file's body: the seven characters after the first
// "Version=" when they differ from `ownVersion`, else empty. Only the first 1024 bytes count, and the
// text ends at a zero byte.
QString publishedVersionResult(const QByteArray &body, const QString &ownVersion);

// Asks the maker's web server whether another version has been published: one GET of the update file,
// through the system's proxy settings, never from or into a cache, redirects not followed. The answer
// comes as `finished` with one of the results:
//   ""        no other version (or no answer within the time limit),
//   "error1"  no response (name resolution, connection or request failed),
//   "error2"  the server answered with a status other than 200 (redirects included),
//   a version the published version, when it differs from the running one.
// Each probe answers once; a late answer after the time limit is dropped.
class VersionProbe final : public QObject
{
    Q_OBJECT

public:
    static constexpr int TimeLimitMs = 8000;
    static constexpr qint64 BodyLimit = 1024;

    explicit VersionProbe(QObject *parent = nullptr);
    ~VersionProbe() override;

    void check(const QUrl &updateFileUrl);
    static QUrl defaultUpdateUrl();

signals:
    void finished(const QString &result);

private:
    void conclude(const QString &result);
    void releaseTransfer();

    QThread *m_thread = nullptr;
    QPointer<QObject> m_transfer;
    QTimer m_limit;
    bool m_done = false;
};

} // namespace Quenara
