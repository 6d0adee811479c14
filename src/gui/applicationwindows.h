#pragma once

#include "mainwindow.h"
#include "platform/terminationsignals.h"
#include "settingsdialog.h"
#include "updatenotice.h"

// The program's settings and its three windows, created in their fixed order and living until the program
// ends: the settings model, loaded whole from the store, then the main window, the update notice, and last
// the settings dialog, whose creation applies the saved language to all three.
class ApplicationWindows
{
public:
    ApplicationWindows();
    virtual ~ApplicationWindows() = default;

    // The settings, loaded before the windows that show them and outliving them.
    Quenara::SettingsModel settings;
    MainWindow mainWindow;
    UpdateNotice updateNotice;
    SettingsDialog settingsDialog;

private:
    void endOnSignal();

    // A logout, kill or closed terminal closes the main window the way the user would: a running
    // conversion is ended and its partial output removed first.
    Quenara::TerminationSignals m_terminationSignals;
};
