#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QTabWidget;

// The settings dialog: the three options on the General tab and the language on the Language tab. Every
// change is stored and takes effect at once; there is nothing to cancel. Its check boxes are the live
// state of the options, read by the batch and the update check.
class TFrmSettings final : public QDialog
{
    Q_OBJECT

public:
    // Created last of the three windows: applying the language writes into the other two.
    TFrmSettings(QWidget *mainWindow, QWidget *updateNotice);

    bool shutdownWhenDone() const;
    bool playSoundWhenDone() const;
    bool notifyOnNewVersion() const;

    // Shows the dialog modally on its first page, centred over `owner`.
    void showModalOver(QWidget *owner);

    void SetLanguage();
    void ListLanguages(const QString &folder);

    void CheckBox1Click();
    void CheckBox2Click();
    void cbxNotifyOnNewVersionClick();
    void cbLangChange();
    void btnOKClick();

private:
    void FormCreate();

    QWidget *m_mainWindow;
    QWidget *m_updateNotice;
    QTabWidget *PageControl1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *cbxNotifyOnNewVersion = nullptr;
    QComboBox *cbLang = nullptr;
};
