#pragma once

#include <QStringList>

class QTextStream;

namespace Quenara {

enum ExitStatus : int {
    ExitSuccess = 0,
    ExitSomeFailed = 1,
    ExitBadInput = 2,
};

// Runs quenara-cli with its arguments (the program name first) and returns the exit status.
// `unreadableNames`: arguments, as decoded, that were not valid UTF-8; such a file cannot be opened.
int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err,
    const QStringList &unreadableNames = {});

} // namespace Quenara
