#pragma once

#include "settings/settings.h"
#include "translatedwindow.h"

#include <QDialog>

class MainWindow;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QTabWidget;
class UpdateNotice;

// The settings dialog: the options on the General tab and the language on the Language tab, a view of
// the settings model. Every change is stored and takes effect at once; there is nothing to cancel.
class SettingsDialog final : public QDialog, public TranslatedWindow
{
    Q_OBJECT

public:
    // Created last of the three windows: applying the language writes into the other two.
    SettingsDialog(MainWindow *mainWindow, UpdateNotice *updateNotice);

    bool shutdownWhenDone() const;
    bool playSoundWhenDone() const;
    bool notifyOnNewVersion() const;
    // 0 (automatic), or 1 to the number of processor cores.
    int simultaneousConversions() const;
    // 0 replaces an existing output file, 1 keeps both (Settings::ExistingOutput).
    int existingOutput() const;

    // Shows the dialog modally on its first page, centred over `owner`.
    void showModalOver(QWidget *owner);

    // Puts the current language on all three windows.
    void applyLanguage();
    void listLanguages(const QString &folder);
    // The language chosen: the file name (without ".ini") of the entry shown, or the text typed.
    QString languageName() const;

    void onSoundOptionClicked();
    void onShutdownOptionClicked();
    void onNotifyOptionClicked();
    void onSimultaneousConversionsChanged();
    void onExistingOutputChanged();
    void onLanguageChanged();

private:
    void restoreSettings();
    void showOption(Quenara::Settings::Id id);

    MainWindow *m_mainWindow;
    UpdateNotice *m_updateNotice;
    QTabWidget *m_pages = nullptr;
    QCheckBox *m_soundOption = nullptr;
    QCheckBox *m_shutdownOption = nullptr;
    QCheckBox *m_notifyOption = nullptr;
    QCheckBox *m_keepDateOption = nullptr;
    QSpinBox *m_simultaneousConversions = nullptr;
    QComboBox *m_existingOutput = nullptr;
    QComboBox *m_languageBox = nullptr;
};
