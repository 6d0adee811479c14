#include "settingsdialog.h"

#include "handlerguard.h"
#include "settings/languagetexts.h"
#include "settings/settingsstore.h"
#include "settings/uitexts.h"
#include "uitextapplier.h"
#include "windowparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

using namespace Quenara;

namespace {

QCheckBox *MakeOption(
    QWidget *page, const char *name, const QString &caption, const QRect &place, bool checked)
{
    auto *box = new QCheckBox(caption, page);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setChecked(checked);
    return box;
}

// Reads an option only when it is stored; otherwise the box keeps its initial state.
void RestoreOption(QCheckBox *box)
{
    const QString name = box->objectName();
    if (RegistryValueExists(RegistryRoot::CurrentUser, sRegKey, name))
        box->setChecked(RegistryReadBool(RegistryRoot::CurrentUser, sRegKey, name));
}

void StoreOption(const QCheckBox *box)
{
    RunHandler([box] {
        RegistryWriteBool(RegistryRoot::CurrentUser, sRegKey, box->objectName(), box->isChecked());
    });
}

} // namespace

TFrmSettings::TFrmSettings(QWidget *mainWindow, QWidget *updateNotice)
    : QDialog(mainWindow)
    , m_mainWindow(mainWindow)
    , m_updateNotice(updateNotice)
{
    setObjectName(QStringLiteral("FrmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(593, 337);
    setFont(WindowFont());
    SetBackground(this, QColor(0xF9, 0xF9, 0xF9));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(16, 20, 561, 233);

    auto *general = new QWidget;
    general->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(general, QStringLiteral(" General "));
    CheckBox2 = MakeOption(
        general, "CheckBox2", QStringLiteral("Shutdown computer when done"), {16, 16, 497, 17}, false);
    cbxNotifyOnNewVersion = MakeOption(general, "cbxNotifyOnNewVersion",
        QStringLiteral("Notify me when a new version is available"), {16, 40, 409, 17}, true);
    CheckBox1
        = MakeOption(general, "CheckBox1", QStringLiteral("Play a sound when done"), {16, 64, 497, 17}, true);
    setTabOrder(CheckBox2, CheckBox1);
    setTabOrder(CheckBox1, cbxNotifyOnNewVersion);
    connect(CheckBox1, &QCheckBox::clicked, this, &TFrmSettings::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TFrmSettings::CheckBox2Click);
    connect(cbxNotifyOnNewVersion, &QCheckBox::clicked, this, &TFrmSettings::cbxNotifyOnNewVersionClick);

    auto *language = new QWidget;
    language->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(language, QStringLiteral(" Language "));
    cbLang = new QComboBox(language);
    cbLang->setObjectName(QStringLiteral("cbLang"));
    cbLang->setGeometry(16, 20, 201, 21);
    cbLang->setEditable(true);
    cbLang->setInsertPolicy(QComboBox::NoInsert);
    cbLang->setEditText(QStringLiteral("English"));
    connect(cbLang, &QComboBox::editTextChanged, this, &TFrmSettings::cbLangChange);

    AddBevel(this, "Bevel1", {0, 337 - 61 - 2, 593, 2});

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 337 - 61, 593, 61);
    SetBackground(panel, QColor(0xEA, 0xEA, 0xEA));
    auto *ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setGeometry(16, 19, 105, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TFrmSettings::btnOKClick);

    RunHandler([this] { FormCreate(); });
}

void TFrmSettings::FormCreate()
{
    ListLanguages(LanguagesFolder());
    RestoreOption(CheckBox1);
    RestoreOption(CheckBox2);
    RestoreOption(cbxNotifyOnNewVersion);
    const QString languageValue = QStringLiteral("cbLang");
    if (RegistryValueExists(RegistryRoot::CurrentUser, sRegKey, languageValue)) {
        const QSignalBlocker quiet(cbLang);
        cbLang->setEditText(RegistryReadString(RegistryRoot::CurrentUser, sRegKey, languageValue));
    }
    if (cbLang->currentText().isEmpty()) {
        const QSignalBlocker quiet(cbLang);
        cbLang->setEditText(QStringLiteral("English"));
    }
    cbLangChange();
}

bool TFrmSettings::shutdownWhenDone() const
{
    return CheckBox2->isChecked();
}

bool TFrmSettings::playSoundWhenDone() const
{
    return CheckBox1->isChecked();
}

bool TFrmSettings::notifyOnNewVersion() const
{
    return cbxNotifyOnNewVersion->isChecked();
}

void TFrmSettings::showModalOver(QWidget *owner)
{
    PageControl1->setCurrentIndex(0);
    if (owner)
        move(owner->frameGeometry().center() - rect().center());
    exec();
}

void TFrmSettings::SetLanguage()
{
    const QList<QWidget *> windows {m_mainWindow, this, m_updateNotice};
    for (const UiText &text : WindowTexts())
        ApplyWindowText(windows, text.key, SetLanguageVar(text.key.toString(), text.defaultText.toString()));
}

void TFrmSettings::ListLanguages(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    // Filling the list changes neither the box's text nor the language.
    const QSignalBlocker quiet(cbLang);
    const QString text = cbLang->currentText();
    // Every file whose name ends in ".ini" in any letter case, hidden ones too, in the folder's own order.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (entry.fileName().endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
            cbLang->addItem(entry.completeBaseName());
    }
    cbLang->setEditText(text);
}

void TFrmSettings::CheckBox1Click()
{
    StoreOption(CheckBox1);
}

void TFrmSettings::CheckBox2Click()
{
    StoreOption(CheckBox2);
}

void TFrmSettings::cbxNotifyOnNewVersionClick()
{
    StoreOption(cbxNotifyOnNewVersion);
}

void TFrmSettings::cbLangChange()
{
    RunHandler([this] {
        const QString language = cbLang->currentText();
        RegistryWriteString(RegistryRoot::CurrentUser, sRegKey, QStringLiteral("cbLang"), language);
        SetLangFile(LanguageFilePath(language));
        SetLanguage();
    });
}

void TFrmSettings::btnOKClick()
{
    close();
}
