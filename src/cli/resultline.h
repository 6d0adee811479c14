#pragma once

#include <QString>

class QTextStream;

namespace Quenara {

// What quenara-cli reports of one file given to it.
struct FileResult
{
    QString source;
    // The file written; empty when none was kept.
    QString output;
    // rowStatusCode(): "completed", "incomplete", "failed", "stopped", "not-started".
    QString status;
    // For "failed": failureCode() or one of the command line's own ("no-such-file", "cannot-read",
    // "name-not-utf8"); empty otherwise.
    QString reason;
    // The status as the window's row shows it, in the chosen language.
    QString text;
    // Media seconds; negative while unknown.
    double sourceDuration = -1;
    double outputDuration = -1;
    // Wall-clock seconds the file took; negative when it never started.
    double seconds = -1;
    // What FFmpeg was run again with because the source did not fit the profile's line; empty when the
    // line ran as it stands.
    QString adapted;
};

// The text as the body of a JSON string: quotes, backslashes and control characters (a line break, a
// tab) escaped, so that a name can never split or shift its line.
QString jsonEscaped(const QString &text);

// "source<TAB>status text": the line quenara-cli has always written, names escaped as in JSON.
QString plainResultLine(const FileResult &result);
// One JSON object on one line; the fields are listed in the man page.
QString jsonResultLine(const FileResult &result);

// How writing to standard output has gone so far.
enum class WriteState {
    Ok,
    // The reader went away (a closed pipe: `| head -1`).
    ReaderGone,
    // Any other failure (a full disk, /dev/full, a lost terminal).
    Failed,
};
WriteState writeState(QTextStream &out);
// Tells on `err`, once, why standard output could not be written.
void reportWriteFailure(QTextStream &out, QTextStream &err);

} // namespace Quenara
