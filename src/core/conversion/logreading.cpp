#include "logreading.h"

#include <QList>
#include <limits>

namespace Quenara {

namespace {

QString withoutFraction(QString time)
{
    const qsizetype dot = time.indexOf(u'.');
    if (dot >= 0)
        time.truncate(dot);
    return time;
}

} // namespace

int timeTextToSeconds(QStringView timeText)
{
    if (timeText.isEmpty())
        return 0;
    const QList<QStringView> fields = timeText.split(u':');
    if (fields.size() != 3)
        return -1;
    bool hoursOk = false;
    bool minutesOk = false;
    bool secondsOk = false;
    const qlonglong hours = fields[0].toLongLong(&hoursOk);
    const qlonglong minutes = fields[1].toLongLong(&minutesOk);
    const double seconds = fields[2].toDouble(&secondsOk);
    // Beyond any real duration: refused before the sum could overflow.
    if (!hoursOk || !minutesOk || !secondsOk || hours < 0 || minutes < 0 || !(seconds >= 0) || hours > 500000
        || minutes > 30000000 || seconds > 1e9)
        return -1;
    const qlonglong total = hours * 3600 + minutes * 60 + qlonglong(seconds);
    return total > std::numeric_limits<int>::max() ? -1 : int(total);
}

double preciseTimeSeconds(QStringView timeText)
{
    const qsizetype dot = timeText.indexOf(u'.');
    const int whole = timeTextToSeconds(dot < 0 ? timeText : timeText.left(dot));
    if (timeText.isEmpty() || whole < 0)
        return -1;
    double fraction = 0;
    if (dot >= 0) {
        bool ok = false;
        fraction = (QStringLiteral("0") + timeText.mid(dot).toString()).toDouble(&ok);
        if (!ok)
            return -1;
    }
    return whole + fraction;
}

QString textBetween(QStringView text, QStringView startMarker, QStringView endMarker)
{
    const qsizetype s = text.indexOf(startMarker); // positions from 0 here, from 1 in the rule
    if (s < 0)
        return {};
    const qsizetype e = text.indexOf(endMarker, s + 1);
    if (e < 0)
        return {};
    // The window holds at most e + 1 characters (the end marker's 1-based position) after the start marker.
    const QStringView window = text.mid(s + startMarker.size(), e + 1);
    const qsizetype end = window.indexOf(endMarker);
    if (end < 0)
        return {};
    return window.left(end).toString();
}

QString durationText(QStringView logText)
{
    return withoutFraction(textBetween(logText, u"Duration: ", u", "));
}

QString errorReason(QStringView line)
{
    // The converter's last words before it gave up: "<what>: <Reason>", or a sentence of its own such as
    // "Output file #0 does not contain any stream". Indented lines describe the streams and progress lines
    // report progress; neither is an error.
    if (line.isEmpty() || line.front().isSpace() || (line.contains(u"time=") && line.contains(u"bitrate="))
        || line == u"Conversion failed!" || line.endsWith(u':') || line.startsWith(u"Input #")
        || line.startsWith(u"Output #") || line.startsWith(u"Press [q]"))
        return {};
    const qsizetype colon = line.lastIndexOf(u": ");
    const QStringView reason = (colon < 0 ? line : line.mid(colon + 2)).trimmed();
    if (!reason.isEmpty() && reason.front().isUpper())
        return reason.toString();
    return {};
}

int progressLineSeconds(QStringView line)
{
    const QString time = withoutFraction(textBetween(line, u"time=", u" bitrate="));
    if (time.isEmpty())
        return -1;
    return timeTextToSeconds(time);
}

} // namespace Quenara
