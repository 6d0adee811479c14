#include "applicationwindows.h"

#include "desktop.h"

#include <QApplication>
#include <QDialog>

namespace {

Quenara::SettingsModel &loadedSettings(Quenara::SettingsModel &settings)
{
    settings.load();
    return settings;
}

} // namespace

ApplicationWindows::ApplicationWindows()
    : mainWindow(loadedSettings(settings))
    , updateNotice(settings, &mainWindow)
    , settingsDialog(settings, &mainWindow, &updateNotice)
{
    mainWindow.setCompanions(&settingsDialog, &updateNotice);
    QObject::connect(&m_terminationSignals, &Quenara::TerminationSignals::received, &mainWindow,
        [this] { endOnSignal(); });
}

void ApplicationWindows::endOnSignal()
{
    // An open box or dialog runs an event loop of its own, and a box without an owner window keeps the
    // program alive after the main window has closed: each is answered "no", and no new box opens.
    Desktop::instance().refuseMessages();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
            dialog->reject();
    }
    mainWindow.close();
}
