#include "applicationwindows.h"
#include "artwork.h"
#include "conversion/liststate.h"
#include "conversion/partialoutput.h"
#include "desktop.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Answered before any window system is needed, so they work without a display too.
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
                        "given) start in the list.\nquenara-cli converts from a terminal.\n");
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(applicationTitle());
    QApplication::setOrganizationName(QStringLiteral("Halvex"));
    QApplication::setApplicationVersion(QStringLiteral(QUENARA_VERSION_TEXT));
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("example.halvex.Quenara"));

    Quenara::SettingsStore::setProblemHandler([](const Quenara::SettingsStore::Problem &problem) {
        QString text;
        if (problem.kind == Quenara::SettingsStore::Problem::Unreadable) {
            text = QStringLiteral(
                "The settings file %1 cannot be read. Quenara runs with its default settings "
                "and does not change that file.")
                       .arg(problem.settingsFile);
        } else {
            text = QStringLiteral("The settings file %1 was damaged. The settings that could be read are "
                                  "used; the others are back at their defaults.")
                       .arg(problem.settingsFile);
            if (!problem.keptCopy.isEmpty())
                text
                    += QStringLiteral("\n\nA copy of the damaged file was kept as %1.").arg(problem.keptCopy);
        }
        Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(), text);
    });

    // Partial outputs that a killed copy of the program left behind.
    Quenara::PartialOutputJournal::removeLeftovers();

    ApplicationWindows windows;
    MainWindow &mainWindow = windows.mainWindow;
    if (const QScreen *screen = mainWindow.screen())
        mainWindow.move(screen->availableGeometry().center() - mainWindow.rect().center());
    // The list as it stood when the program last ended, however it ended.
    mainWindow.keepList(Quenara::ListState::defaultFolder());
    mainWindow.show();
    // "Open with" from a file manager, or files named on the command line.
    QStringList files = QApplication::arguments().mid(1);
    files.removeAll(QStringLiteral("--"));
    mainWindow.addPaths(files);
    return QApplication::exec();
}
