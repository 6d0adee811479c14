/*
 * Writes a moment as fixed-layout text, reads such text back, and tells whether two moments lie
 * more than a day apart. The text keeps whole seconds and no time zone.
 */
#include "updatestamp.h"

#include <QRegularExpression>

namespace Quenara {

QString formatUpdateStamp(const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> parseUpdateStamp(const QString &text)
{
    static const QRegularExpression stamp(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = stamp.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Missing seconds capture as empty, which toInt() makes 0: "5/3/2024 7:04" gives 5 March 2024,
    // 07:04:00.
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern only counts digits, so 31/02/2024 or 25:00 gets this far.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

bool updateCheckDue(const QDateTime &lastCheck, const QDateTime &now)
{
    // Exactly 86400 seconds apart is not yet due.
    return qAbs(now.toSecsSinceEpoch() - lastCheck.toSecsSinceEpoch()) > 86400;
}

} // namespace Quenara
