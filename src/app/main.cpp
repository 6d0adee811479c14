#include "applicationwindows.h"
#include "artwork.h"
#include "conversion/partialoutput.h"
#include "desktop.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(applicationTitle());
    QApplication::setOrganizationName(QStringLiteral("Halvex"));
    QApplication::setApplicationVersion(QStringLiteral(QUENARA_VERSION_TEXT));
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("quenara"));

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
    mainWindow.show();
    return QApplication::exec();
}
