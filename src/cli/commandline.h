#pragma once

#include <QStringList>
#include <optional>

class QTextStream;

namespace Quenara {

enum ExitStatus : int {
    ExitSuccess = 0,
    ExitSomeFailed = 1,
    ExitBadInput = 2,
};

// Answers the calls that need no more than their arguments (--version, --list-profiles) before Qt's
// application object exists: the exit status once the answer is written, nothing for any other call.
// `arguments`: the program name first, each decoded as QCoreApplication::arguments() decodes it.
std::optional<int> answerWithoutApplication(const QStringList &arguments, QTextStream &out);

// Runs quenara-cli with its arguments (the program name first) and returns the exit status.
// `unreadableNames`: arguments, as decoded, that were not valid UTF-8; such a file cannot be opened.
int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err,
    const QStringList &unreadableNames = {});

} // namespace Quenara
