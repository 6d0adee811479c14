#include "commandline.h"

#include "clibatch.h"
#include "conversion/automaticconversions.h"
#include "conversion/encoderadaptation.h"
#include "conversion/partialoutput.h"
#include "conversion/profilecatalogue.h"
#include "settings/languagetexts.h"
#include "settings/settings.h"
#include "sourcelist.h"
#include "update/versionprobe.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace Quenara {

namespace {

// More simultaneous conversions than this helps no machine and can exhaust the memory.
constexpr int JobsLimit = 64;

int maximumJobs()
{
    return qMin(JobsLimit, 4 * qMax(1, QThread::idealThreadCount()));
}

struct Options
{
    QCommandLineOption listProfiles {QStringLiteral("list-profiles"),
        QStringLiteral("List the output profiles: index, name and extension, "
                       "separated by tabs.")};
    QCommandLineOption profile {{QStringLiteral("p"), QStringLiteral("profile")},
        QStringLiteral("Output profile by its index, 0 to %1, or by its name: the whole name or a "
                       "part of it that only one profile has, letter case ignored (default: the "
                       "profile chosen last in Quenara, else %2). See --list-profiles.")
            .arg(ProfileCount - 1)
            .arg(DefaultProfileIndex),
        QStringLiteral("N|NAME")};
    QCommandLineOption output {{QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Existing folder that receives the converted files "
                       "(default: the folder chosen last in Quenara, else Quenara "
                       "in your documents folder)."),
        QStringLiteral("DIR")};
    QCommandLineOption stats {QStringLiteral("stats"),
        QStringLiteral("After converting, print to standard error the processor time "
                       "of quenara-cli itself and of the converters it ran, and its "
                       "peak memory.")};
    QCommandLineOption checkUpdate {QStringLiteral("check-update"),
        QStringLiteral("Ask the maker's server (or the address given as the only "
                       "argument) whether another version has been published, "
                       "and print the answer: an empty line, error1, error2 or "
                       "the version.")};
    QCommandLineOption stallTimeout {QStringLiteral("stall-timeout"),
        QStringLiteral("End a conversion whose converter writes no message and no "
                       "output for this many seconds (default: %1).")
            .arg(ConverterRun::DefaultStallLimitSeconds),
        QStringLiteral("SECONDS")};
    QCommandLineOption jobs {{QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Convert up to N files at once, 1 to %1 (four times the processor cores, "
                       "at most %2; default: chosen as the batch runs, adding files while cores stand idle). "
                       "Result lines come in the order the files end; --jobs 1 keeps the order given.")
            .arg(maximumJobs())
            .arg(JobsLimit),
        QStringLiteral("N")};
    QCommandLineOption keepDate {
        QStringLiteral("keep-date"), QStringLiteral("Give each output its source's modification time.")};
    QCommandLineOption json {QStringLiteral("json"),
        QStringLiteral("Instead of the tab-separated line, write for each file one JSON object on one "
                       "line: source, output, status, reason, text, source_duration, "
                       "output_duration, seconds (see the manual page).")};
    QCommandLineOption filesFrom {QStringLiteral("files-from"),
        QStringLiteral("Also convert the files (or folders) named in FILE, one a line; - reads "
                       "standard input."),
        QStringLiteral("FILE")};
    QCommandLineOption null {{QStringLiteral("0"), QStringLiteral("null")},
        QStringLiteral("With --files-from: the names are separated by NUL bytes, as find -print0 "
                       "writes them.")};
    QCommandLineOption existing {QStringLiteral("existing"),
        QStringLiteral("When an output file of that name exists: 'replace' it once the new one is "
                       "complete, or 'keep' both (the new one is named \"name (2).ext\"). Default: "
                       "the main window's setting, else replace."),
        QStringLiteral("replace|keep")};
    QCommandLineOption dryRun {QStringLiteral("dry-run"),
        QStringLiteral("Start nothing; for each file print the output path, the "
                       "profile's argument line, and the command that would run "
                       "(the converter and its arguments, one per tab-separated "
                       "field).")};
};

void failWith(QTextStream &err, const QString &message)
{
    err << "quenara-cli: " << message << '\n';
    err.flush();
}

// A profile by its index, its whole name or a part of its name that only one profile has (letter case
// ignored); otherwise says why, naming the candidates when several match.
std::optional<int> profileFromText(const QString &text, QTextStream &err)
{
    bool isNumber = false;
    const int index = text.toInt(&isNumber);
    if (isNumber) {
        if (isValidProfileIndex(index))
            return index;
        failWith(err,
            QStringLiteral("the profile must be a number from 0 to %1 or a name, not '%2'")
                .arg(ProfileCount - 1)
                .arg(text));
        return std::nullopt;
    }
    QList<int> candidates;
    for (int candidate = 0; candidate < ProfileCount; ++candidate) {
        const QString name = profileAt(candidate).displayName.toString();
        if (name.compare(text, Qt::CaseInsensitive) == 0)
            return candidate;
        if (!text.isEmpty() && name.contains(text, Qt::CaseInsensitive))
            candidates.append(candidate);
    }
    if (candidates.size() == 1)
        return candidates.first();
    if (candidates.isEmpty()) {
        failWith(err, QStringLiteral("no profile is called '%1' (see --list-profiles)").arg(text));
        return std::nullopt;
    }
    err << "quenara-cli: '" << text << "' is part of " << candidates.size()
        << " profile names; give more of the one you mean:\n";
    for (const int candidate : std::as_const(candidates))
        err << "  " << candidate << '\t' << profileAt(candidate).displayName.toString() << '\n';
    err.flush();
    return std::nullopt;
}

// The profile chosen last in the main window, or the first entry.
int storedProfileIndex(QTextStream &err)
{
    try {
        if (const std::optional<int> stored = Settings::stored(Settings::ProfileIndex)) {
            if (isValidProfileIndex(*stored))
                return *stored;
        }
    } catch (const SettingsError &error) {
        err << "quenara-cli: " << error.message() << "; using profile " << DefaultProfileIndex << '\n';
    }
    return DefaultProfileIndex;
}

// The folder browsed for last in the main window when it still exists, or Quenara in the documents folder.
QString storedOutputFolder(QTextStream &err)
{
    try {
        QString stored = Settings::value(Settings::OutputFolder);
        if (!stored.isEmpty() && QFileInfo(stored).isDir())
            return stored;
    } catch (const SettingsError &error) {
        err << "quenara-cli: " << error.message() << "; using the default output folder\n";
    }
    return withTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        + QStringLiteral("Quenara/");
}

// Processor time of this program and of the converters it ran, and this program's peak memory.
void printResourceUse(QTextStream &err)
{
#ifdef Q_OS_UNIX
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    rusage self {};
    rusage children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    err << QStringLiteral("quenara-cli: cpu self %1 s, converters %2 s, peak memory %3 KiB\n")
               .arg(seconds(self.ru_utime) + seconds(self.ru_stime), 0, 'f', 3)
               .arg(seconds(children.ru_utime) + seconds(children.ru_stime), 0, 'f', 3)
               .arg(self.ru_maxrss);
    err.flush();
#else
    Q_UNUSED(err);
#endif
}

void listProfiles(QTextStream &out)
{
    for (int index = 0; index < ProfileCount; ++index) {
        const OutputProfile &profile = profileAt(index);
        out << index << '\t' << profile.displayName.toString() << '\t' << profile.extension.toString()
            << '\n';
    }
}

// Asks the maker's server, or the address given, and prints the probe's answer.
int checkForUpdate(const QStringList &addresses, QTextStream &out, QTextStream &err)
{
    if (addresses.size() > 1) {
        failWith(err, QStringLiteral("--check-update takes at most one address"));
        return ExitBadInput;
    }
    const QUrl url
        = addresses.isEmpty() ? VersionProbe::defaultUpdateUrl() : QUrl::fromUserInput(addresses.first());
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        failWith(err, QStringLiteral("not an http or https address: %1").arg(addresses.value(0)));
        return ExitBadInput;
    }
    VersionProbe probe;
    QEventLoop loop;
    VersionCheckResult result;
    QObject::connect(&probe, &VersionProbe::finished, &loop, [&](const VersionCheckResult &answer) {
        result = answer;
        loop.quit();
    });
    probe.check(url);
    loop.exec();
    // The version is the server's text: a terminal must not take its control characters as commands.
    QString answer = result.text();
    for (QChar &character : answer) {
        if (character.category() == QChar::Other_Control)
            character = u'?';
    }
    out << answer << '\n';
    return result.failed() ? ExitSomeFailed : ExitSuccess;
}

// For each source: the output path, the profile's argument line, and what really runs (the converter
// and its arguments adapted to it, one per tab-separated field).
void printDryRun(const QStringList &sources, const QString &outputFolder, int profileIndex, QTextStream &out)
{
    const ConverterTool tool = locateConverterTool();
    const QSet<QString> encoders
        = tool.program.isEmpty() ? QSet<QString>() : EncoderCatalogue::querySync(tool);
    for (const QString &source : sources) {
        const QString outputPath = outputFilePath(outputFolder, source, profileIndex);
        out << outputPath << '\n' << converterArguments(profileIndex, source, outputPath) << '\n';
        const AdaptedArguments adapted = adaptConverterArguments(
            converterArgumentList(profileIndex, source, outputPath), profileIndex, encoders);
        if (adapted.missingEncoder.isEmpty())
            out << tool.program << '\t' << adapted.arguments.join(u'\t') << '\n';
        else
            out << "This FFmpeg has no encoder " << adapted.missingEncoder << '\n';
    }
}

// The parser with every option of the program; returns the options --help and --version.
std::pair<QCommandLineOption, QCommandLineOption> describeOptions(
    QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(
        QStringLiteral("Converts video and audio files with one of Quenara's output profiles through "
                       "FFmpeg.\nUse -- before file names that begin with a dash."));
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    QCommandLineOption helpOption = parser.addHelpOption();
    QCommandLineOption versionOption = parser.addVersionOption();
    parser.addOptions({options.listProfiles, options.profile, options.output, options.dryRun,
        options.checkUpdate, options.stats, options.stallTimeout, options.jobs, options.existing,
        options.json, options.filesFrom, options.null, options.keepDate});
    parser.addPositionalArgument(QStringLiteral("FILE"),
        QStringLiteral("Source files to convert (with --check-update: the address "
                       "of the version file)."),
        QStringLiteral("FILE..."));
    return {std::move(helpOption), std::move(versionOption)};
}

void printVersion(QTextStream &out)
{
    out << "quenara-cli " << QStringLiteral(QUENARA_VERSION_TEXT) << '\n';
}

} // namespace

std::optional<int> answerWithoutApplication(const QStringList &arguments, QTextStream &out)
{
    // Qt's application object takes its QML debugger's option out of the arguments (wherever it stands,
    // as the value of another option too): such a call is parsed as the application object leaves it.
    // Long options are matched whole and short ones may be run together (-0v): without --version,
    // --list-profiles or a single-dash group holding v neither is given, and the parser is not built here.
    bool mayAnswer = false;
    for (const QString &argument : arguments.sliced(qMin(qsizetype(1), arguments.size()))) {
        if (argument.startsWith(u"-qmljsdebugger") || argument.startsWith(u"--qmljsdebugger"))
            return std::nullopt;
        mayAnswer = mayAnswer || argument == u"--version" || argument == u"--list-profiles"
            || (argument.startsWith(u'-') && !argument.startsWith(u"--") && argument.contains(u'v'));
    }
    if (!mayAnswer)
        return std::nullopt;
    const Options options;
    QCommandLineParser parser;
    const auto [helpOption, versionOption] = describeOptions(parser, options);
    // An error is told by runCommandLine(), --help names the program as the application object knows it.
    if (!parser.parse(arguments) || parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all")))
        return std::nullopt;
    // In runCommandLine()'s order.
    if (parser.isSet(versionOption)) {
        printVersion(out);
        return ExitSuccess;
    }
    if (parser.isSet(options.listProfiles)) {
        listProfiles(out);
        return ExitSuccess;
    }
    return std::nullopt;
}

int runCommandLine(
    const QStringList &arguments, QTextStream &out, QTextStream &err, const QStringList &unreadableNames)
{
    const Options options;
    QCommandLineParser parser;
    const auto [helpOption, versionOption] = describeOptions(parser, options);

    if (!parser.parse(arguments)) {
        failWith(err, parser.errorText());
        return ExitBadInput;
    }
    // --help-all is offered with --help; this program has no options of Qt's own to add to it.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        out << parser.helpText();
        return ExitSuccess;
    }
    if (parser.isSet(versionOption)) {
        printVersion(out);
        return ExitSuccess;
    }
    if (parser.isSet(options.listProfiles)) {
        listProfiles(out);
        return ExitSuccess;
    }

    if (parser.isSet(options.checkUpdate))
        return checkForUpdate(parser.positionalArguments(), out, err);

    int profileIndex = -1;
    if (parser.isSet(options.profile)) {
        const std::optional<int> chosen = profileFromText(parser.value(options.profile), err);
        if (!chosen)
            return ExitBadInput;
        profileIndex = *chosen;
    }

    int stallLimit = ConverterRun::DefaultStallLimitSeconds;
    if (parser.isSet(options.stallTimeout)) {
        bool isNumber = false;
        stallLimit = parser.value(options.stallTimeout).toInt(&isNumber);
        if (!isNumber || stallLimit < 1) {
            failWith(err,
                QStringLiteral("the stall timeout must be a whole number of seconds, at least 1, not '%1'")
                    .arg(parser.value(options.stallTimeout)));
            return ExitBadInput;
        }
    }

    int jobs = AutomaticConversions;
    if (parser.isSet(options.jobs)) {
        bool isNumber = false;
        jobs = parser.value(options.jobs).toInt(&isNumber);
        if (!isNumber || jobs < 1 || jobs > maximumJobs()) {
            failWith(err,
                QStringLiteral("the number of simultaneous conversions must be from 1 to %1, not '%2'")
                    .arg(maximumJobs())
                    .arg(parser.value(options.jobs)));
            return ExitBadInput;
        }
    }

    std::optional<ExistingOutput> existing;
    if (parser.isSet(options.existing)) {
        const QString choice = parser.value(options.existing);
        if (choice == u"replace")
            existing = ExistingOutput::Replace;
        else if (choice == u"keep")
            existing = ExistingOutput::KeepBoth;
        else {
            failWith(err, QStringLiteral("--existing takes 'replace' or 'keep', not '%1'").arg(choice));
            return ExitBadInput;
        }
    }

    // Settings the CLI falls back on come from the main window's file: say when it could not be used.
    SettingsStore::setProblemHandler([&err](const SettingsStore::Problem &problem) {
        if (problem.kind == SettingsStore::Problem::Unreadable) {
            failWith(err,
                QStringLiteral("cannot read the settings file %1; using the defaults")
                    .arg(problem.settingsFile));
        } else {
            QString message = QStringLiteral("the settings file %1 is damaged; using what could be read")
                                  .arg(problem.settingsFile);
            if (!problem.keptCopy.isEmpty())
                message += QStringLiteral(" (a copy is kept as %1)").arg(problem.keptCopy);
            failWith(err, message);
        }
    });

    QString outputFolder;
    if (parser.isSet(options.output)) {
        const QFileInfo folder(parser.value(options.output));
        if (!folder.isDir()) {
            failWith(err,
                QStringLiteral("the output folder does not exist: %1").arg(parser.value(options.output)));
            return ExitBadInput;
        }
        outputFolder = withTrailingSeparator(folder.absoluteFilePath());
    }

    if (parser.isSet(options.null) && !parser.isSet(options.filesFrom)) {
        failWith(err, QStringLiteral("-0 (--null) goes with --files-from"));
        return ExitBadInput;
    }
    QStringList names = parser.positionalArguments();
    QStringList undecodable = unreadableNames;
    if (parser.isSet(options.filesFrom)) {
        QString problem;
        const std::optional<QList<QByteArray>> listed
            = readNameList(parser.value(options.filesFrom), parser.isSet(options.null), &problem);
        if (!listed) {
            failWith(err,
                QStringLiteral("cannot read the list of files %1: %2")
                    .arg(parser.value(options.filesFrom), problem));
            return ExitBadInput;
        }
        for (const QByteArray &raw : *listed) {
            const QString name = QFile::decodeName(raw);
            if (QFile::encodeName(name) != raw)
                undecodable.append(name);
            names.append(name);
        }
    }
    if (names.isEmpty()) {
        failWith(err, QStringLiteral("no files given (see --help)"));
        return ExitBadInput;
    }
    // Each name that cannot be converted gets its own line; the others are converted.
    const SourceList gathered = gatherSources(names, undecodable);
    for (const QString &folder : gathered.emptyFolders)
        failWith(err, QStringLiteral("no media files in %1").arg(folder));
    const QStringList &sources = gathered.sources;

    if (profileIndex < 0)
        profileIndex = storedProfileIndex(err);
    if (!existing) {
        try {
            existing = Settings::value(Settings::ExistingOutput) == 1 ? ExistingOutput::KeepBoth
                                                                      : ExistingOutput::Replace;
        } catch (const SettingsError &error) {
            failWith(err, error.message());
            existing = ExistingOutput::Replace;
        }
    }
    if (outputFolder.isEmpty()) {
        outputFolder = storedOutputFolder(err);
        if (!parser.isSet(options.dryRun))
            QDir().mkpath(outputFolder);
    }

    // Statuses in the language chosen in the window, as its rows would show them. The setting is read
    // here whatever the command (what it says about the settings file comes at the same point), its texts
    // only once a line needs them: a dry run whose files all exist prints none of them.
    QString language;
    try {
        language = Settings::value(Settings::Language);
        if (language.isEmpty())
            language = Settings::Language.whenAbsent.toString();
    } catch (const SettingsError &error) {
        failWith(err, error.message());
    }
    const auto useChosenLanguage = [&language] {
        if (!language.isEmpty())
            setCurrentLanguageFile(languageFilePath(language));
    };

    if (!parser.isSet(options.dryRun)) {
        useChosenLanguage();
        PartialOutputJournal::removeLeftovers();
        const QString journalFolder = PartialOutputJournal::defaultFolder();
        if (const auto state = PartialOutputJournal::folderState(journalFolder);
            state != PartialOutputJournal::FolderState::Usable)
            failWith(err, PartialOutputJournal::folderProblemText(journalFolder, state));
        BatchOptions batchOptions;
        batchOptions.profile = profileIndex;
        batchOptions.outputFolder = outputFolder;
        batchOptions.simultaneousConversions = jobs;
        batchOptions.existingOutput = *existing;
        batchOptions.keepSourceDate = parser.isSet(options.keepDate);
        CliBatch batch(batchOptions, out, err);
        batch.setStallLimit(stallLimit);
        batch.setJson(parser.isSet(options.json));
        for (const RejectedName &turnedAway : gathered.rejected)
            batch.printResult(rejectedResult(turnedAway));
        if (sources.isEmpty())
            return ExitSomeFailed;
        const int status = batch.run(sources);
        if (parser.isSet(options.stats))
            printResourceUse(err);
        return status == ExitSuccess && !gathered.rejected.isEmpty() ? int(ExitSomeFailed) : status;
    }
    if (!gathered.rejected.isEmpty())
        useChosenLanguage();
    for (const RejectedName &turnedAway : gathered.rejected)
        out << plainResultLine(rejectedResult(turnedAway)) << '\n';
    printDryRun(sources, outputFolder, profileIndex, out);
    return gathered.rejected.isEmpty() && !sources.isEmpty() ? ExitSuccess : ExitSomeFailed;
}

} // namespace Quenara
