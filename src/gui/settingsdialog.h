#pragma once

#include "settings/settingsmodel.h"
#include "settings/uitexts.h"
#include "translatedwindow.h"

#include <QDialog>
#include <array>
#include <functional>
#include <span>

class MainWindow;
class QBoxLayout;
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
    // Created last of the three windows: applying the language writes into the other two. `settings`
    // outlives the dialog.
    SettingsDialog(Quenara::SettingsModel &settings, MainWindow *mainWindow, UpdateNotice *updateNotice);

    // Shows the dialog modally on its first page, centred over `owner`.
    void showModalOver(QWidget *owner);

    // Puts the current language on all three windows.
    void applyLanguage();
    // Adds the language files of `folder` to the list, each by the language's own name.
    void listLanguages(const QString &folder);

    // The captions of the General tab's check boxes, each with its key in the language files and its
    // English text. They are held where each box is declared, beside its setting; the dialog's other
    // texts are in windowTexts().
    static std::span<const Quenara::UiText> optionCaptions();

private:
    void buildGeneralPage();
    void buildLanguagePage();
    QWidget *buildButtonPanel();
    void layOutWindow(QWidget *buttonPanel);
    // A check box for a yes-or-no setting: shows the model, stores each click.
    QCheckBox *addOption(QBoxLayout *options, Quenara::Settings::Key<bool> key, const char *name,
        const Quenara::UiText &caption);
    // A caption and a box beside it, in a row of their own.
    void addRow(QBoxLayout *options, QWidget *box, const char *captionName, QStringView textKey);
    void restoreSettings();
    // Shows the model's value of `id` in its control.
    void showOption(Quenara::Settings::Id id);
    // A language chosen from the list: the file name behind the entry.
    void onLanguageChosen(int index);
    // Puts the model's language to use: its file, Qt's own translations and the texts of all windows.
    void useLanguage();

    Quenara::SettingsModel &m_settings;
    MainWindow *m_mainWindow;
    UpdateNotice *m_updateNotice;
    // How each setting the dialog holds is shown.
    std::array<std::function<void()>, Quenara::Settings::IdCount> m_views;
    QTabWidget *m_pages = nullptr;
    QWidget *m_generalPage = nullptr;
    QComboBox *m_languageBox = nullptr;
};
