#include "applicationwindows.h"

ApplicationWindows::ApplicationWindows()
    : mainWindow()
    , updateNotice(&mainWindow)
    , settingsDialog(&mainWindow, &updateNotice)
{
    mainWindow.setCompanions(&settingsDialog, &updateNotice);
    QObject::connect(
        &m_terminationSignals, &Quenara::TerminationSignals::received, &mainWindow, &QWidget::close);
}
