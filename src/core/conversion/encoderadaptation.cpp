#include "encoderadaptation.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <array>
#include <memory>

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
    return program.absoluteFilePath() + u'|' + QString::number(program.lastModified().toMSecsSinceEpoch())
        + u'|' + QString::number(program.size());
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

std::optional<QSet<QString>> EncoderCatalogue::cached(const ConverterTool &tool)
{
    const auto found = cache().constFind(cacheKey(tool));
    if (found == cache().constEnd())
        return std::nullopt;
    return *found;
}

void EncoderCatalogue::query(
    const ConverterTool &tool, QObject *context, std::function<void(const QSet<QString> &)> done)
{
    if (const auto known = cached(tool)) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done), encoders = *known] { done(encoders); }, Qt::QueuedConnection);
        return;
    }
    auto *process = new QProcess(context);
    auto *limit = new QTimer(process);
    limit->setSingleShot(true);
    auto listing = std::make_shared<QByteArray>();
    const QString key = cacheKey(tool);
    const auto finish = [process, key, done = std::move(done), listing](bool answered) {
        if (process->property("finished").toBool())
            return;
        process->setProperty("finished", true);
        QSet<QString> encoders;
        if (answered) {
            encoders = parseEncoderList(*listing);
            if (!encoders.isEmpty())
                cache().insert(key, encoders);
        } else {
            process->kill();
        }
        process->deleteLater();
        done(encoders);
    };
    // Read as it arrives and kept up to ListingLimit: a converter that floods cannot fill the memory.
    QObject::connect(process, &QProcess::readyReadStandardOutput, context, [process, listing, finish] {
        const QByteArray bytes = process->readAllStandardOutput();
        listing->append(bytes.first(qMin(bytes.size(), ListingLimit - listing->size())));
        if (listing->size() >= ListingLimit)
            finish(false);
    });
    QObject::connect(process, &QProcess::finished, context, [process, listing, finish] {
        const QByteArray bytes = process->readAllStandardOutput();
        listing->append(bytes.first(qMin(bytes.size(), ListingLimit - listing->size())));
        finish(true);
    });
    QObject::connect(process, &QProcess::errorOccurred, context, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    QObject::connect(limit, &QTimer::timeout, context, [finish] { finish(false); });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setWorkingDirectory(tool.workingFolder);
    limit->start(QueryTimeoutMs);
    process->start(tool.program, queryArguments());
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
