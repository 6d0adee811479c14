#include "versionfile.h"

namespace Quenara {

namespace {

constexpr char Marker[] = "Version=";
constexpr qsizetype MarkerLength = sizeof(Marker) - 1;
constexpr qsizetype VersionLength = 7;

// The body as text: its first VersionFileLimit bytes, up to a zero byte.
QByteArray bodyText(const QByteArray &body, bool *ended = nullptr)
{
    QByteArray text = body.left(VersionFileLimit);
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    if (ended)
        *ended = zero >= 0 || body.size() >= VersionFileLimit;
    return text;
}

} // namespace

QString publishedVersionResult(const QByteArray &body, const QString &ownVersion)
{
    const QByteArray text = bodyText(body);
    const qsizetype marker = text.indexOf(Marker);
    if (marker < 0)
        return {};
    const QString published = QString::fromLatin1(text.mid(marker + MarkerLength, VersionLength));
    return published == ownVersion ? QString() : published;
}

bool isVersionFile(const QByteArray &body)
{
    const QByteArray text = bodyText(body);
    const qsizetype marker = text.indexOf(Marker);
    if (marker < 0 || marker + MarkerLength >= text.size())
        return false;
    const char first = text.at(marker + MarkerLength);
    return first >= '0' && first <= '9';
}

bool versionFileDecided(const QByteArray &bodyStart)
{
    bool ended = false;
    const QByteArray text = bodyText(bodyStart, &ended);
    if (ended)
        return true;
    // A marker cut at the end of what has arrived may still be completed, and only the first one counts,
    // so the first whole marker decides once its seven characters are there.
    const qsizetype marker = text.indexOf(Marker);
    return marker >= 0 && text.size() >= marker + MarkerLength + VersionLength;
}

QString VersionCheckResult::text() const
{
    switch (kind) {
    case Kind::OtherVersion:
        return version;
    case Kind::NoResponse:
    case Kind::TimedOut:
        return QStringLiteral("error1");
    case Kind::ServerRefused:
    case Kind::NotVersionFile:
        return QStringLiteral("error2");
    case Kind::NoOtherVersion:
        break;
    }
    return {};
}

VersionCheckResult VersionCheckResult::fromBody(const QByteArray &body, const QString &ownVersion)
{
    if (!isVersionFile(body))
        return {Kind::NotVersionFile, {}};
    const QString published = publishedVersionResult(body, ownVersion);
    if (published.isEmpty())
        return {Kind::NoOtherVersion, {}};
    return {Kind::OtherVersion, published};
}

} // namespace Quenara
