#include "applicationwindows.h"
#include "artwork.h"
#include "conversion/liststate.h"
#include "conversion/partialoutput.h"
#include "desktop.h"
#include "settings/settingsstore.h"
#include "singleinstance.h"
#include "update/versionprobe.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace {

// --version and --help, answered before any window system is needed, so they work without a display too;
// nothing when neither is asked for.
std::optional<int> answerWithoutWindows(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            break;
        if (argument == "--version" || argument == "-v") {
            std::printf("quenara %s\n", QUENARA_VERSION_TEXT);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::printf("Usage: quenara [FILE...]\n\nConverts video and audio files with one of 57 output "
                        "profiles through FFmpeg.\nThe files given (and the media files inside folders "
                        "given) start in the list; when Quenara is running already, its window takes them.\n"
                        "quenara-cli converts from a terminal.\n\n"
                        "  -h, --help     Show this help and end.\n"
                        "  -v, --version  Show the version and end.\n");
            return 0;
        }
    }
    return std::nullopt;
}

// What is left once Qt has taken its own options: files, made absolute (the running copy that may take
// them works in another folder). Nothing, after saying so, for an option this program does not know.
std::optional<QStringList> filesFromArguments()
{
    QStringList files;
    bool optionsEnded = false;
    for (const QString &argument : QApplication::arguments().mid(1)) {
        if (!optionsEnded && argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            std::fprintf(stderr, "quenara: unknown option %s\nTry 'quenara --help'.\n", qPrintable(argument));
            return std::nullopt;
        } else {
            files.append(QFileInfo(argument).absoluteFilePath());
        }
    }
    return files;
}

void describeApplication()
{
    QApplication::setApplicationName(applicationTitle());
    QApplication::setOrganizationName(QStringLiteral("Halvex"));
    QApplication::setApplicationVersion(QStringLiteral(QUENARA_VERSION_TEXT));
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("example.halvex.Quenara"));
}

void showSettingsProblem(const Quenara::SettingsStore::Problem &problem)
{
    QString text;
    if (problem.kind == Quenara::SettingsStore::Problem::Unreadable) {
        text = QStringLiteral("The settings file %1 cannot be read. Quenara runs with its default settings "
                              "and does not change that file.")
                   .arg(problem.settingsFile);
    } else {
        text = QStringLiteral("The settings file %1 was damaged. The settings that could be read are "
                              "used; the others are back at their defaults.")
                   .arg(problem.settingsFile);
        if (!problem.keptCopy.isEmpty())
            text += QStringLiteral("\n\nA copy of the damaged file was kept as %1.").arg(problem.keptCopy);
    }
    Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(), text);
}

// Removes the partial outputs that a killed copy of the program left behind, and says at each start,
// while it lasts, when their journal's folder cannot be used: nothing else would show that a killed
// copy's leftovers stay.
void removeLeftovers()
{
    Quenara::PartialOutputJournal::removeLeftovers();
    const QString journalFolder = Quenara::PartialOutputJournal::defaultFolder();
    if (const auto state = Quenara::PartialOutputJournal::folderState(journalFolder);
        state != Quenara::PartialOutputJournal::FolderState::Usable) {
        Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(),
            Quenara::PartialOutputJournal::folderProblemText(journalFolder, state));
    }
}

// "Open with" from a file manager, or files named on the command line.
void openGivenFiles(MainWindow &mainWindow, const QStringList &files)
{
    for (const QString &file : files) {
        if (!QFileInfo::exists(file))
            std::fprintf(stderr, "quenara: %s cannot be found\n", qPrintable(file));
    }
    if (!files.isEmpty())
        mainWindow.openFiles(files);
}

int runProgram(int argc, char *argv[])
{
    if (const std::optional<int> answered = answerWithoutWindows(argc, argv))
        return *answered;

    QApplication app(argc, argv);
    const std::optional<QStringList> files = filesFromArguments();
    if (!files)
        return 2;

    // A window is open already: it takes the files and comes to the front.
    SingleInstance instance;
    if (instance.handOver(*files))
        return 0;
    instance.listen();

    describeApplication();
    Quenara::SettingsStore::setProblemHandler(showSettingsProblem);
    removeLeftovers();

    ApplicationWindows windows;
    MainWindow &mainWindow = windows.mainWindow;
    mainWindow.placeOnScreen();
    // The list as it stood when the program last ended, however it ended.
    mainWindow.keepList(Quenara::ListState::defaultFolder());
    mainWindow.show();
    QObject::connect(&instance, &SingleInstance::filesReceived, &mainWindow, &MainWindow::openFiles);
    openGivenFiles(mainWindow, *files);
    // A termination signal that came while a box was open here has closed the window already, before the
    // event loop that would end the program with its last window was running.
    if (!mainWindow.isVisible())
        return 0;
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Once the windows and the application object are gone.
    return Quenara::VersionProbe::exitStatusAfterChecks(runProgram(argc, argv));
}
