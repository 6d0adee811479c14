#pragma once

#include "convertertool.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <deque>
#include <optional>

namespace Quenara {

class ConverterMessages;

// What a look at a source found: whether FFmpeg reads it as sound or video, its length, and for video
// the picture's size and a small picture from a little way in.
struct MediaFacts
{
    enum class Kind {
        // Nothing could be learnt: no converter, the file is gone, or FFmpeg took too long.
        Unknown,
        // FFmpeg read the file to its header's end and found neither a picture nor sound in it.
        Unreadable,
        Sound,
        Video,
    };

    Kind kind = Kind::Unknown;
    std::optional<qint64> durationMs;
    // The moving picture's size; invalid for sound.
    QSize pictureSize;
    // A PNG image ThumbnailWidth pixels wide, the picture's shape kept; empty when none was made.
    QByteArray thumbnail;

    // What the header of a finished "ffmpeg -i FILE" run says; Unknown when it named no stream and no
    // failure (a run cut short), Unreadable when it read the file and found nothing to convert.
    static MediaFacts fromHeader(const ConverterMessages &messages, bool finishedOnItsOwn);
    bool operator==(const MediaFacts &other) const = default;
};

// Learns the MediaFacts of the files added to the list, in the background and in the order they were
// asked for, with the same FFmpeg the conversions use: "ffmpeg -i FILE" for the header, then for video one
// frame scaled down, written as PNG to a pipe. Each look runs in a process group of its own (the system
// ends it with the program), at most SimultaneousLimit at once, and is ended after TimeLimitMs (its facts
// then are Unknown). Nothing here waits: processes are started and read through the event loop, and one
// that must be ended is handed to the ProcessReaper.
//
// A file is known by its path, size and modification time: asked for again unchanged (added again, a
// kept list restored) it is answered from what an earlier look found, without a process.
class MediaProbe final : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSimultaneousLimit = 2;
    static constexpr int DefaultTimeLimitMs = 15000;
    static constexpr int ThumbnailWidth = 96;
    // The furthest into a source its picture is taken from; a tenth of its length when that is less.
    static constexpr double LatestPictureSeconds = 3.0;
    // Sources shorter than this show their first picture.
    static constexpr double ShortSourceSeconds = 1.0;
    // A frame this large is no thumbnail: the look gives up on the picture.
    static constexpr qsizetype ThumbnailLimitBytes = 1024 * 1024;
    // What earlier looks found is kept up to about this many bytes (mostly pictures), oldest out first.
    static constexpr qsizetype CacheLimitBytes = 32 * 1024 * 1024;
    // Answers from the cache given in one turn of the event loop: a restored list of thousands of rows
    // does not hold the window.
    static constexpr int AnswersPerTurn = 200;

    using Ticket = quint64;

    explicit MediaProbe(QObject *parent = nullptr);
    // Ends the looks still running (through the reaper) and forgets the waiting ones.
    ~MediaProbe() override;

    // The converter to run; by default locateConverterTool()'s, found at the first look.
    void setConverterTool(const ConverterTool &tool) { m_tool = tool; }
    void setSimultaneousLimit(int limit) { m_simultaneousLimit = qMax(1, limit); }
    void setTimeLimit(int milliseconds) { m_timeLimitMs = qMax(1, milliseconds); }

    // Asks for the facts of `path`; `ticket` names the request in probed() and cancel(), and must not be
    // in use by a request still open.
    void enqueue(Ticket ticket, const QString &path);
    // The request is dropped: its look is ended if it runs, and probed() never comes for it.
    void cancel(Ticket ticket);
    void cancelAll();

    // Requests waiting for their turn, and looks running now.
    int waitingCount() const { return int(m_waiting.size()); }
    int runningCount() const { return int(m_running.size()); }
    // FFmpeg processes started in all.
    int processesStarted() const { return m_processesStarted; }

    // How far into a source of `durationSeconds` its picture is taken (0: its first picture).
    static double pictureSeconds(double durationSeconds);

signals:
    void probed(Quenara::MediaProbe::Ticket ticket, const Quenara::MediaFacts &facts);
    // Nothing waits and nothing runs any more.
    void idle();

private:
    class Look;
    friend class Look;

    void scheduleDispatch();
    void dispatch();
    void finishLook(Look *look, const MediaFacts &facts);
    static QString identityOf(const QString &path);
    void remember(const QString &identity, const MediaFacts &facts);

    ConverterTool m_tool;
    bool m_toolLocated = false;
    int m_simultaneousLimit = DefaultSimultaneousLimit;
    int m_timeLimitMs = DefaultTimeLimitMs;
    int m_processesStarted = 0;
    bool m_dispatchPending = false;
    // Tickets in the order asked; a cancelled one stays here until its turn and is skipped then.
    std::deque<Ticket> m_order;
    QHash<Ticket, QString> m_waiting;
    QHash<Ticket, Look *> m_running;
    QCache<QString, MediaFacts> m_cache;
};

} // namespace Quenara
