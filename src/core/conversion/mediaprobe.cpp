#include "mediaprobe.h"

#include "convertermessages.h"
#include "platform/processreaper.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cmath>
#include <utility>

namespace Quenara {

namespace {

const QByteArray PngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

QStringList headerArguments(const QString &path)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-i"), path};
}

QStringList pictureArguments(const QString &path, double seconds)
{
    QStringList arguments {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
        QStringLiteral("error")};
    // Before the input: FFmpeg jumps to the nearest key frame there instead of decoding its way to it.
    if (seconds > 0)
        arguments << QStringLiteral("-ss") << QString::number(seconds, 'f', 3);
    // The shape the picture is shown in (its display aspect), never less than two rows.
    const QString scale
        = QStringLiteral("scale=%1:max(2\\,trunc(%1/dar/2)*2),setsar=1").arg(MediaProbe::ThumbnailWidth);
    arguments << QStringLiteral("-i") << path << QStringLiteral("-an") << QStringLiteral("-sn")
              << QStringLiteral("-dn") << QStringLiteral("-frames:v") << QStringLiteral("1")
              << QStringLiteral("-vf") << scale << QStringLiteral("-f") << QStringLiteral("image2pipe")
              << QStringLiteral("-c:v") << QStringLiteral("png") << QStringLiteral("-");
    return arguments;
}

} // namespace

MediaFacts MediaFacts::fromHeader(const ConverterMessages &messages, bool finishedOnItsOwn)
{
    MediaFacts facts;
    const ConverterMessages::InputStreams &streams = messages.inputStreams();
    if (streams.video) {
        facts.kind = Kind::Video;
        if (streams.width > 0 && streams.height > 0)
            facts.pictureSize = QSize(streams.width, streams.height);
    } else if (streams.audio) {
        facts.kind = Kind::Sound;
    } else {
        // Only a run that ended by itself has said all it had to say about the file.
        facts.kind = finishedOnItsOwn ? Kind::Unreadable : Kind::Unknown;
        return facts;
    }
    if (const double seconds = messages.exactDuration(); seconds >= 0)
        facts.durationMs = std::llround(seconds * 1000.0);
    return facts;
}

// One file's look: the header run, then for video the picture run, both within one time limit.
class MediaProbe::Look final : public QObject
{
public:
    Look(MediaProbe *probe, Ticket ticket, QString path, QString identity)
        : QObject(probe)
        , m_ticket(ticket)
        , m_identity(std::move(identity))
        , m_probe(probe)
        , m_path(std::move(path))
        , m_messages({m_path.toUtf8()})
    {
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] {
            // Too slow: what the header said stands (for a picture run), nothing otherwise.
            conclude(m_phase == Phase::Picture ? m_facts : MediaFacts {});
        });
    }

    ~Look() override { endProcess(); }

    Ticket ticket() const { return m_ticket; }
    const QString &identity() const { return m_identity; }

    void start(const ConverterTool &tool, int timeLimitMs)
    {
        m_tool = tool;
        if (m_tool.program.isEmpty()) {
            QMetaObject::invokeMethod(
                this, [this] { conclude({}); }, Qt::QueuedConnection);
            return;
        }
        m_limit.start(timeLimitMs);
        startProcess(headerArguments(m_path));
    }

    // Ended by the probe's owner: no answer comes.
    void abandon()
    {
        m_done = true;
        m_limit.stop();
        endProcess();
        deleteLater();
    }

private:
    enum class Phase { Header, Picture };

    void startProcess(const QStringList &arguments)
    {
        m_process = new QProcess(this);
        // Set up as the conversions' converter is: its own process group, ended with the program.
        prepareGroupedConverterProcess(*m_process, m_tool, arguments, {});
        if (m_phase == Phase::Picture) {
            // The picture comes on standard output; the messages are not wanted.
            m_process->setProcessChannelMode(QProcess::SeparateChannels);
            m_process->setStandardErrorFile(QProcess::nullDevice());
        }
        connect(m_process, &QProcess::readyReadStandardOutput, this, &Look::read);
        connect(m_process, &QProcess::finished, this, &Look::onFinished);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                conclude(m_phase == Phase::Picture ? m_facts : MediaFacts {});
        });
        m_process->start();
        m_group = m_process->processId();
        ++m_probe->m_processesStarted;
    }

    void read()
    {
        const QByteArray bytes = m_process->readAllStandardOutput();
        if (m_phase == Phase::Header) {
            m_messages.append(bytes);
        } else if (m_picture.size() + bytes.size() <= ThumbnailLimitBytes) {
            m_picture.append(bytes);
        } else {
            m_picture.clear();
            conclude(m_facts);
        }
    }

    void onFinished()
    {
        if (m_done)
            return;
        read();
        const bool crashed = m_process->exitStatus() != QProcess::NormalExit;
        const int exitCode = m_process->exitCode();
        QProcess *ended = std::exchange(m_process, nullptr);
        ended->deleteLater();
        if (m_done)
            return;
        if (m_phase == Phase::Header) {
            // "-i" alone always ends with a complaint that no output was named; the header came before.
            m_messages.finish();
            m_facts = MediaFacts::fromHeader(m_messages, !crashed);
            if (m_facts.kind != MediaFacts::Kind::Video) {
                conclude(m_facts);
                return;
            }
            m_phase = Phase::Picture;
            m_seek = pictureSeconds(m_facts.durationMs ? double(*m_facts.durationMs) / 1000.0 : -1);
            startProcess(pictureArguments(m_path, m_seek));
            return;
        }
        if (!crashed && exitCode == 0 && m_picture.startsWith(PngSignature)) {
            m_facts.thumbnail = m_picture;
            conclude(m_facts);
        } else if (m_seek > 0) {
            // No picture at that point (a length the header got wrong): the first one will do.
            m_seek = 0;
            m_picture.clear();
            startProcess(pictureArguments(m_path, 0));
        } else {
            conclude(m_facts);
        }
    }

    void conclude(const MediaFacts &facts)
    {
        if (m_done)
            return;
        m_done = true;
        m_limit.stop();
        endProcess();
        m_probe->finishLook(this, facts);
    }

    void endProcess()
    {
        if (!m_process)
            return;
        m_process->disconnect(this);
        // Never deleted while it runs (that would wait for it): the reaper kills it and lets it go.
        ProcessReaper::reap(std::exchange(m_process, nullptr), m_group);
        m_group = 0;
    }

    Ticket m_ticket;
    QString m_identity;
    MediaProbe *m_probe;
    QString m_path;
    ConverterTool m_tool;
    ConverterMessages m_messages;
    QProcess *m_process = nullptr;
    qint64 m_group = 0;
    QTimer m_limit;
    Phase m_phase = Phase::Header;
    MediaFacts m_facts;
    QByteArray m_picture;
    double m_seek = 0;
    bool m_done = false;
};

MediaProbe::MediaProbe(QObject *parent)
    : QObject(parent)
    , m_cache(CacheLimitBytes)
{ }

MediaProbe::~MediaProbe()
{
    cancelAll();
}

double MediaProbe::pictureSeconds(double durationSeconds)
{
    if (!(durationSeconds >= ShortSourceSeconds))
        return 0;
    return qMin(durationSeconds / 10.0, LatestPictureSeconds);
}

void MediaProbe::enqueue(Ticket ticket, const QString &path)
{
    m_waiting.insert(ticket, path);
    m_order.push_back(ticket);
    scheduleDispatch();
}

void MediaProbe::cancel(Ticket ticket)
{
    if (m_waiting.remove(ticket) > 0) {
        // Left in m_order, skipped at its turn.
        if (m_waiting.isEmpty())
            m_order.clear();
        return;
    }
    if (Look *look = m_running.take(ticket)) {
        look->abandon();
        scheduleDispatch();
    }
}

void MediaProbe::cancelAll()
{
    m_order.clear();
    m_waiting.clear();
    const QHash<Ticket, Look *> running = std::exchange(m_running, {});
    for (Look *look : running)
        look->abandon();
}

void MediaProbe::scheduleDispatch()
{
    if (m_dispatchPending)
        return;
    m_dispatchPending = true;
    QTimer::singleShot(0, this, &MediaProbe::dispatch);
}

void MediaProbe::dispatch()
{
    m_dispatchPending = false;
    int answered = 0;
    while (!m_order.empty()) {
        const Ticket ticket = m_order.front();
        const auto waiting = m_waiting.constFind(ticket);
        if (waiting == m_waiting.constEnd()) {
            m_order.pop_front();
            continue;
        }
        const QString identity = identityOf(*waiting);
        const MediaFacts *known = identity.isEmpty() ? nullptr : m_cache.object(identity);
        const bool needsLook = !identity.isEmpty() && !known;
        if (needsLook && m_running.size() >= m_simultaneousLimit)
            break;
        if (answered >= AnswersPerTurn) {
            // The rest after the window has had its turn.
            scheduleDispatch();
            return;
        }
        const QString path = m_waiting.take(ticket);
        m_order.pop_front();
        if (!needsLook) {
            ++answered;
            // A file that is gone (or no regular file) is not looked at: nothing is known of it.
            emit probed(ticket, known ? *known : MediaFacts {});
            continue;
        }
        if (!m_toolLocated && m_tool.program.isEmpty())
            m_tool = locateConverterTool();
        m_toolLocated = true;
        auto *look = new Look(this, ticket, path, identity);
        m_running.insert(ticket, look);
        look->start(m_tool, m_timeLimitMs);
    }
    if (m_order.empty() && m_running.isEmpty())
        emit idle();
}

void MediaProbe::finishLook(Look *look, const MediaFacts &facts)
{
    const auto running = m_running.constFind(look->ticket());
    if (running == m_running.constEnd() || *running != look)
        return;
    m_running.erase(running);
    if (facts.kind != MediaFacts::Kind::Unknown)
        remember(look->identity(), facts);
    const Ticket ticket = look->ticket();
    look->deleteLater();
    scheduleDispatch();
    emit probed(ticket, facts);
}

QString MediaProbe::identityOf(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return {};
    return file.absoluteFilePath() + u'\n' + QString::number(file.size()) + u'\n'
        + QString::number(file.lastModified().toMSecsSinceEpoch());
}

void MediaProbe::remember(const QString &identity, const MediaFacts &facts)
{
    m_cache.insert(identity, new MediaFacts(facts), qMax<qsizetype>(1, facts.thumbnail.size() + 256));
}

} // namespace Quenara
