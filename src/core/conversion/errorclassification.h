#pragma once

#include <QString>
#include <QStringView>
#include <span>

namespace Quenara {

// The known converter failure messages, in the order in which they are tried.
std::span<const QStringView> converterErrorPatterns();

// The message of the first known pattern (in list order, not log order) found in the log;
// empty when none occurs.
QString classifyConverterLog(QStringView logText);

// A pattern as a row shows it: every ": " removed, the first letter a to z raised to upper case.
QString normaliseErrorPattern(QStringView pattern);

} // namespace Quenara
