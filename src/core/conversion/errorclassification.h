#pragma once

#include <QString>
#include <QStringView>
#include <span>

namespace Quenara {

// The known converter failure messages, in the order in which they are tried.
std::span<const QStringView> converterErrorPatterns();

// A pattern as a row shows it: every ": " removed, the first letter a to z raised to upper case.
QString normaliseErrorPattern(QStringView pattern);

} // namespace Quenara
