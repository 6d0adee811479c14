#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace Quenara {

// The moment of the last automatic update check, stored as "dd/mm/yyyy hh:nn:ss" in local time with
// these separators whatever the user's regional settings.
QString formatUpdateStamp(const QDateTime &moment);
// Also reads single-digit day, month and time parts, missing seconds and surrounding blanks; nothing
// when the date parts are not separated by "/" or the date does not exist.
std::optional<QDateTime> parseUpdateStamp(const QString &text);
// More than a day (86400 seconds) between the two moments, in either direction.
bool updateCheckDue(const QDateTime &lastCheck, const QDateTime &now);

} // namespace Quenara
