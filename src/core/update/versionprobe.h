#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

namespace Quenara {

// The running program's own version, "1.0.0.0".
QString programVersion();

// The result of a check taken from the update file's body: the seven characters after the first
// "Version=" when they differ from `ownVersion`, else empty. Only the first 1024 bytes count, and the
// text ends at a zero byte.
QString publishedVersionResult(const QByteArray &body, const QString &ownVersion);

// What one check found.
struct VersionCheckResult
{
    enum class Kind {
        NoOtherVersion, // the published version is the running one, or the file names none
        OtherVersion, // `version` has been published
        NoResponse, // name resolution, connection or request failed
        ServerRefused, // the server answered with a status other than 200 (redirects included)
        TimedOut, // no whole answer within the time limit
    };

    Kind kind = Kind::NoOtherVersion;
    QString version;

    // The answer as quenara-cli --check-update prints it: "" (no other version, or no answer in time),
    // "error1" (no response), "error2" (refused) or the published version.
    QString text() const;
    // The result for the update file's body (see publishedVersionResult).
    static VersionCheckResult fromBody(const QByteArray &body, const QString &ownVersion);
};

// Asks the maker's web server whether another version has been published: one HTTP/1.1 GET of the update
// file, through the system's proxy settings, never from or into a cache, redirects not followed. Every
// part of the answer is bounded: the status line and headers together to HeaderLimit bytes (a server
// that sends header lines without end is answered "error1"), the body to BodyLimit, the whole check to
// TimeLimitMs. The answer comes as `finished` with a VersionCheckResult. Each probe answers once; a late
// answer after the time limit is dropped.
class VersionProbe final : public QObject
{
    Q_OBJECT

public:
    static constexpr int TimeLimitMs = 8000;
    static constexpr qint64 BodyLimit = 1024;
    static constexpr qsizetype HeaderLimit = 16 * 1024;

    explicit VersionProbe(QObject *parent = nullptr);
    ~VersionProbe() override;

    void check(const QUrl &updateFileUrl);
    // The limit of the checks to come; TimeLimitMs unless set (tests use a short one).
    void setTimeLimit(int milliseconds) { m_limit.setInterval(milliseconds); }
    static QUrl defaultUpdateUrl();

signals:
    void finished(const Quenara::VersionCheckResult &result);

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    // Reads the status line and headers from m_buffer; false while they are incomplete.
    bool readHead();
    // Moves the body bytes of m_buffer into m_body, undoing a chunked encoding; true once it is whole.
    bool readBody();
    void conclude(const VersionCheckResult &result);
    void conclude(VersionCheckResult::Kind kind) { conclude(VersionCheckResult {kind, {}}); }

    QUrl m_url;
    QTcpSocket *m_socket = nullptr;
    QTimer m_limit;
    QByteArray m_request;
    QByteArray m_buffer;
    QByteArray m_body;
    bool m_headRead = false;
    bool m_chunked = false;
    qint64 m_contentLength = -1;
    qint64 m_chunkLeft = 0;
    bool m_done = false;
};

} // namespace Quenara

Q_DECLARE_METATYPE(Quenara::VersionCheckResult)
