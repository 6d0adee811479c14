#include "encoderadaptation.h"

#include "encoderlistingcache.h"
#include "partialoutput.h"
#include "platform/processgroup.h"
#include "platform/processreaper.h"
#include "sourceadaptation.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace Quenara {

namespace {

struct Equivalent
{
    QStringView missing;
    QStringView replacement;
    QStringView extraOption;
    QStringView extraValue;
};

constexpr std::array<Equivalent, 4> Equivalents = {{
    {u"libvo_aacenc", u"aac", {}, {}},
    {u"libfaac", u"aac", {}, {}},
    {u"libfdk_aac", u"aac", {}, {}},
    {u"libxvid", u"mpeg4", u"-vtag", u"xvid"},
}};

constexpr int WindowsMediaAudioProfile = 51;

bool isAudioCodecOption(QStringView option)
{
    return option == u"-acodec" || option == u"-c:a" || option == u"-codec:a";
}

bool isVideoCodecOption(QStringView option)
{
    return option == u"-vcodec" || option == u"-c:v" || option == u"-codec:v";
}

const Equivalent *equivalentFor(QStringView encoder)
{
    for (const Equivalent &row : Equivalents) {
        if (row.missing == encoder)
            return &row;
    }
    return nullptr;
}

// Inserts options just before the output path, the last argument.
void insertBeforeOutput(QStringList &arguments, const QStringList &options)
{
    const qsizetype at = arguments.isEmpty() ? 0 : arguments.size() - 1;
    for (qsizetype i = 0; i < options.size(); ++i)
        arguments.insert(at + i, options.at(i));
}

bool writesThreeGp(const QStringList &arguments)
{
    for (qsizetype i = 0; i + 1 < arguments.size() - 1; ++i) {
        if (arguments.at(i) == u"-f")
            return arguments.at(i + 1) == u"3gp";
    }
    return !arguments.isEmpty() && arguments.last().endsWith(QStringLiteral(".3gp"), Qt::CaseInsensitive);
}

QString cacheKey(const ConverterTool &tool)
{
    const QFileInfo program(tool.program);
#ifdef Q_OS_UNIX
    // The modification time as the system keeps it: QFileInfo's local time would load the time zone for
    // a number that never needs it, before every converter starts.
    struct stat status
    {
    };
    const qint64 modified = ::stat(QFile::encodeName(tool.program).constData(), &status) == 0
        ? qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000
        : -1;
#else
    const qint64 modified = program.lastModified().toMSecsSinceEpoch();
#endif
    return program.absoluteFilePath() + u'|' + QString::number(modified) + u'|'
        + QString::number(program.size());
}

QHash<QString, QSet<QString>> &cache()
{
    static QHash<QString, QSet<QString>> cache;
    return cache;
}

QStringList queryArguments()
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")};
}

} // namespace

AdaptedArguments adaptConverterArguments(
    const QStringList &arguments, int profileIndex, const QSet<QString> &availableEncoders)
{
    AdaptedArguments adapted {arguments, {}};
    QStringList &list = adapted.arguments;
    if (profileIndex == WindowsMediaAudioProfile && !list.contains(QStringLiteral("-vn")))
        insertBeforeOutput(list, {QStringLiteral("-vn")});
    addSourceNeutralOptions(list);
    // An FFmpeg that cannot tell its encoders gets the lines as they stand.
    if (availableEncoders.isEmpty())
        return adapted;

    bool audioCodecNamed = false;
    bool audioDisabled = false;
    // The last argument is the output path: never an option, whatever it is called.
    for (qsizetype i = 0; i + 1 < list.size(); ++i) {
        const QString option = list.at(i);
        if (option == u"-an")
            audioDisabled = true;
        const bool audio = isAudioCodecOption(option);
        if ((!audio && !isVideoCodecOption(option)) || i + 2 >= list.size())
            continue;
        audioCodecNamed = audioCodecNamed || audio;
        const QString encoder = list.at(i + 1);
        if (encoder == u"copy" || availableEncoders.contains(encoder))
            continue;
        const Equivalent *equivalent = equivalentFor(encoder);
        if (!equivalent || !availableEncoders.contains(equivalent->replacement.toString())) {
            adapted.missingEncoder = encoder;
            return adapted;
        }
        list[i + 1] = equivalent->replacement.toString();
        if (!equivalent->extraOption.isEmpty())
            insertBeforeOutput(list, {equivalent->extraOption.toString(), equivalent->extraValue.toString()});
    }

    // FFmpeg's default audio encoder for 3GP is AMR-NB, which many builds lack.
    if (!audioCodecNamed && !audioDisabled && writesThreeGp(list)
        && !availableEncoders.contains(QStringLiteral("libopencore_amrnb"))
        && availableEncoders.contains(QStringLiteral("aac")))
        insertBeforeOutput(list, {QStringLiteral("-acodec"), QStringLiteral("aac")});
    return adapted;
}

QSet<QString> parseEncoderList(const QByteArray &listing)
{
    QSet<QString> encoders;
    bool inTable = false;
    for (const QByteArray &rawLine : listing.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!inTable) {
            inTable = line.startsWith("------");
            continue;
        }
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields.at(0).size() == 6)
            encoders.insert(QString::fromLatin1(fields.at(1)));
    }
    return encoders;
}

// One "-encoders" listing, run like a conversion's converter: in a process group of its own that the
// system ends when the program dies, noted in the journal while it runs, and ended with its whole group
// when it has answered, when its time is up, or when its caller stops.
class EncoderListing final : public QObject
{
    Q_OBJECT

public:
    EncoderListing(const ConverterTool &tool, PartialOutputJournal *journal, QObject *context,
        std::function<void(const QSet<QString> &)> done)
        : QObject(context)
        , m_key(cacheKey(tool))
        , m_program(tool.program)
        , m_journal(journal)
        , m_done(std::move(done))
        , m_process(new QProcess(this))
    {
        m_limit.setSingleShot(true);
        // Read as it arrives and kept up to ListingLimit: a converter that floods cannot fill the memory.
        connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
            read();
            if (m_listing.size() >= EncoderCatalogue::ListingLimit)
                finish(false);
        });
        connect(m_process, &QProcess::started, this, &EncoderListing::noteGroup);
        connect(m_process, &QProcess::finished, this, [this] {
            read();
            finish(true);
        });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            // Nothing runs under that number any more: it is forgotten, not killed.
            if (m_journal && m_group != 0)
                m_journal->removeGroup(m_group);
            m_group = 0;
            finish(false);
        });
        connect(&m_limit, &QTimer::timeout, this, [this] { finish(false); });
        // Marked like the converters, so that the next start recognises what a killed copy left.
        prepareGroupedConverterProcess(
            *m_process, tool, queryArguments(), m_journal ? m_journal->marker() : QByteArray());
        // Only the listing is read; its messages go nowhere.
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->setStandardErrorFile(QProcess::nullDevice());
    }

    ~EncoderListing() override
    {
        // Deleted with its caller's context while it still runs: ended without an answer.
        if (m_process)
            m_process->disconnect(this);
        endGroup();
    }

    void start()
    {
        m_limit.start(EncoderCatalogue::QueryTimeoutMs);
        // The listing may start children before start() returns here; a copy killed then has a note.
        if (m_journal)
            m_journal->beginMarkedStart();
        m_process->start();
        // Noted before the event loop runs again (`started` comes through it): a copy killed a moment
        // later has already written down the group whose leftovers the next start ends.
        noteGroup();
        if (m_journal)
            m_journal->endMarkedStart();
    }

    // Ends the listing now; the caller gets the empty answer. A trace of the libraries still running is
    // let go (to the reaper), and the listing is not kept on disk.
    void cancel()
    {
        delete std::exchange(m_trace, nullptr);
        finish(false);
        answer({});
    }

private:
    void noteGroup()
    {
        if (m_group != 0 || m_process->processId() <= 0)
            return;
        m_group = m_process->processId();
        if (m_journal)
            m_journal->addGroup(m_group);
    }

    void read()
    {
        const QByteArray bytes = m_process->readAllStandardOutput();
        m_listing.append(bytes.first(qMin(bytes.size(), EncoderCatalogue::ListingLimit - m_listing.size())));
    }

    void finish(bool answered)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_limit.stop();
        // What the listing started itself goes with it, answered or not.
        endGroup();
        QSet<QString> encoders;
        if (answered) {
            encoders = parseEncoderList(m_listing);
            if (!encoders.isEmpty()) {
                cache().insert(m_key, encoders);
                // Kept on disk only with the libraries that decide it. The caller is answered once the
                // loader has named them, so that whatever starts with the answer finds the listing kept.
                m_trace = EncoderListingCache::traceSharedLibraries(m_program, this);
                if (m_trace) {
                    connect(m_trace, &BoundedProcess::finished, this, [this, encoders] {
                        if (const auto libraries = EncoderListingCache::librariesInTrace(m_trace->result()))
                            EncoderListingCache().write(m_program, encoders, *libraries);
                        answer(encoders);
                    });
                    return;
                }
            }
        }
        answer(encoders);
    }

    void answer(const QSet<QString> &encoders)
    {
        if (!m_done)
            return;
        const auto done = std::exchange(m_done, nullptr);
        deleteLater();
        done(encoders);
    }

    void endGroup()
    {
        // A listing still running is left to the reaper: waiting for it here would hold the caller's
        // event loop. It is ended with its group now, so its leftovers need no note in the journal.
        if (m_process && m_process->state() != QProcess::NotRunning)
            ProcessReaper::reap(std::exchange(m_process, nullptr), m_group);
        ProcessGroup::kill(m_group);
        if (m_journal && m_group != 0)
            m_journal->removeGroup(m_group);
        m_group = 0;
    }

    QTimer m_limit;
    QByteArray m_listing;
    QString m_key;
    QString m_program;
    PartialOutputJournal *m_journal;
    std::function<void(const QSet<QString> &)> m_done;
    // Owned; handed to the reaper when it is ended while it runs (nothing is asked of it after that).
    QProcess *m_process;
    // The loader's trace of the libraries, once the listing has answered; a child.
    BoundedProcess *m_trace = nullptr;
    qint64 m_group = 0;
    bool m_finished = false;
};

std::optional<QSet<QString>> EncoderCatalogue::cached(const ConverterTool &tool)
{
    const QString key = cacheKey(tool);
    if (const auto found = cache().constFind(key); found != cache().constEnd())
        return *found;
    // What an earlier run learnt from this very FFmpeg, kept on disk.
    std::optional<QSet<QString>> kept = EncoderListingCache().read(tool.program);
    if (kept)
        cache().insert(key, *kept);
    return kept;
}

void EncoderCatalogue::forget(const ConverterTool &tool)
{
    cache().remove(cacheKey(tool));
    EncoderListingCache().remove(tool.program);
}

void EncoderCatalogue::query(const ConverterTool &tool, QObject *context,
    std::function<void(const QSet<QString> &)> done, PartialOutputJournal *journal)
{
    if (const auto known = cached(tool)) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done), encoders = *known] { done(encoders); }, Qt::QueuedConnection);
        return;
    }
    auto *listing = new EncoderListing(tool, journal, context, std::move(done));
    listing->start();
}

void EncoderCatalogue::endQueries(QObject *context)
{
    if (!context)
        return;
    const QList<EncoderListing *> listings
        = context->findChildren<EncoderListing *>(Qt::FindDirectChildrenOnly);
    for (const QPointer<EncoderListing> listing : listings) {
        if (listing)
            listing->cancel();
    }
}

QSet<QString> EncoderCatalogue::querySync(const ConverterTool &tool)
{
    if (const auto known = cached(tool))
        return *known;
    QEventLoop loop;
    QSet<QString> encoders;
    query(tool, &loop, [&](const QSet<QString> &answer) {
        encoders = answer;
        loop.quit();
    });
    loop.exec();
    return encoders;
}

} // namespace Quenara

#include "encoderadaptation.moc"
