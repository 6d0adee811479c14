#include "commandline.h"
#include "descriptordevice.h"
#include "platform/terminationsignals.h"
#include "resultline.h"
#include "update/versionprobe.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

int runProgram(int argc, char *argv[])
{
    // Before anything else, so that Ctrl+C or a kill while the options and files are read still gets its
    // result lines.
    Quenara::TerminationSignals::catchFromStart();
#ifdef Q_OS_UNIX
    // A closed pipe shows as a failed write, which the program answers itself (see below and CliBatch).
    std::signal(SIGPIPE, SIG_IGN);
    constexpr int ClosedOutputStatus = 128 + SIGPIPE;
#else
    constexpr int ClosedOutputStatus = 128 + 13;
#endif

    // Qt's application object (the C library's locale, the event dispatcher, the program's paths) is made
    // only for a call that needs it: --version and --list-profiles are answered from the arguments alone,
    // decoded as the application object decodes them. Declared first, it still outlives everything below.
    std::optional<QCoreApplication> app;
    const auto startApplication = [&] {
        if (app)
            return;
        app.emplace(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("quenara-cli"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QUENARA_VERSION_TEXT));
    };

    Quenara::DescriptorDevice outDevice(fileno(stdout));
    Quenara::DescriptorDevice errDevice(fileno(stderr));
    QTextStream out(&outDevice);
    QTextStream err(&errDevice);

    QStringList rawArguments;
    rawArguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    std::optional<int> answered = Quenara::answerWithoutApplication(rawArguments, out);
    if (!answered) {
        startApplication();
        // A name that is not valid UTF-8 cannot be passed on unchanged; the file gets its own error line.
        QStringList unreadableNames;
        for (int i = 1; i < argc; ++i) {
            const QByteArray raw(argv[i]);
            if (QString::fromUtf8(raw).toUtf8() != raw)
                unreadableNames.append(QString::fromUtf8(raw));
        }
        answered = Quenara::runCommandLine(QCoreApplication::arguments(), out, err, unreadableNames);
    }
    int status = *answered;
    out.flush();
    // What could not be written is an error (a full disk); a reader that went away (`| head -1`) ends the
    // program quietly, as SIGPIPE ends a filter.
    if (out.status() != QTextStream::Ok && status != ClosedOutputStatus) {
        if (outDevice.readerGone()) {
            status = ClosedOutputStatus;
        } else {
            // The reason in the user's language, as every other call words it.
            if (!app) {
                startApplication();
                outDevice.describeFailureAgain();
            }
            Quenara::reportWriteFailure(out, err);
            if (status == Quenara::ExitSuccess)
                status = Quenara::ExitSomeFailed;
        }
    }
    err.flush();
    // A signal that came where no batch ran (an option that prints and ends) ends the program as it would
    // have without us, so a script sees the signal.
    Quenara::TerminationSignals::endByUntakenSignal();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // Once the application object and everything else of the call is gone.
    return Quenara::VersionProbe::exitStatusAfterChecks(runProgram(argc, argv));
}
