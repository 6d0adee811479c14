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
    QApplication::setApplicationName(ApplicationTitle());
    QApplication::setOrganizationName(QStringLiteral("Halvex"));
    QApplication::setApplicationVersion(QStringLiteral(QUENARA_VERSION_TEXT));
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("quenara"));

    Quenara::SetSettingsDamageHandler([](const QString &file, const QString &copy) {
        QString text = QStringLiteral("The settings file %1 was damaged. The settings that could be read are "
                                      "used; the others are back at their defaults.")
                           .arg(file);
        if (!copy.isEmpty())
            text += QStringLiteral("\n\nA copy of the damaged file was kept as %1.").arg(copy);
        Desktop::instance().showMessage(QMessageBox::Warning, ApplicationTitle(), text);
    });

    // Partial outputs that a killed copy of the program left behind.
    Quenara::PartialOutputJournal::RemoveLeftovers();

    ApplicationWindows windows;
    TForm1 &form1 = windows.Form1;
    if (const QScreen *screen = form1.screen())
        form1.move(screen->availableGeometry().center() - form1.rect().center());
    form1.show();
    return QApplication::exec();
}
