#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace Quenara {

// The update file's body counts up to this many bytes; the rest is never read.
inline constexpr qsizetype VersionFileLimit = 1024;

// The result of a check taken from the update file's body: the seven characters after the first
// "Version=" when they differ from `ownVersion`, else empty. Only the first VersionFileLimit bytes count,
// and the text ends at a zero byte.
QString publishedVersionResult(const QByteArray &body, const QString &ownVersion);

// Whether the body is an update file: within its text the first "Version=" is followed by a digit. Any
// page a server may answer with instead (a captive portal's login page, junk) says nothing about
// versions.
bool isVersionFile(const QByteArray &body);

// Whether the first bytes of a body already decide publishedVersionResult() for every body that starts
// with them: the limit is reached, the text has ended at a zero byte, or "Version=" and the seven
// characters after it have arrived. A check stops reading there, whatever the server sends next.
bool versionFileDecided(const QByteArray &bodyStart);

// What one check found.
struct VersionCheckResult
{
    enum class Kind {
        NoOtherVersion, // the published version is the running one
        OtherVersion, // `version` has been published
        NoResponse, // name resolution, connection or request failed
        ServerRefused, // the server answered with a status other than 200 (redirects included)
        TimedOut, // no whole answer within the time limit
        NotVersionFile, // status 200, but the body is no update file (a login page, an error page)
    };

    Kind kind = Kind::NoOtherVersion;
    QString version;

    // The answer as quenara-cli --check-update prints it: "" (no other version), "error1" (no response,
    // or no whole answer in time: never taken for "no other version"), "error2" (refused, or an answer
    // that is no update file) or the published version.
    QString text() const;
    // Whether the check failed (text() holds "error1" or "error2").
    bool failed() const
    {
        return kind == Kind::NoResponse || kind == Kind::ServerRefused || kind == Kind::TimedOut
            || kind == Kind::NotVersionFile;
    }
    // The result for the body of a 200 answer (see publishedVersionResult); NotVersionFile unless it is
    // an update file (isVersionFile).
    static VersionCheckResult fromBody(const QByteArray &body, const QString &ownVersion);
};

} // namespace Quenara

Q_DECLARE_METATYPE(Quenara::VersionCheckResult)
