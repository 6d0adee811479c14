#pragma once

#include <QString>
#include <QStringView>

namespace Quenara {

// Reading the converter's messages: its duration line, its progress lines and its failures.

// "hh:mm:ss" to whole seconds; the empty text gives 0. A text that is not three numbers (such as "N/A")
// gives -1, which callers take as "no time".
int timeTextToSeconds(QStringView timeText);

// "hh:mm:ss.ff" to seconds with the fraction; -1 when the text is not such a time.
double preciseTimeSeconds(QStringView timeText);

// The text strictly between the first start marker and the next end marker after it, within a window of
// at most `end position` characters after the start marker. Empty when either marker is missing.
QString textBetween(QStringView text, QStringView startMarker, QStringView endMarker);

// The duration text cut from a log ("Duration: " up to ", "), without its fraction.
QString durationText(QStringView logText);

// The reason one line gives, when it is an error line; empty otherwise.
QString errorReason(QStringView line);
// The progress time of one progress line in whole seconds; -1 when it holds none.
int progressLineSeconds(QStringView line);

} // namespace Quenara
