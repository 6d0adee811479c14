#include "settingsdialog.h"

#include "filelistmodel.h"
#include "handlerguard.h"
#include "mainwindow.h"
#include "settings/languagetexts.h"
#include "settings/settings.h"
#include "settings/settingsmodel.h"
#include "settings/uitexts.h"
#include "uitextapplier.h"
#include "windowparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

using namespace Quenara;

namespace {

QCheckBox *makeOption(
    QWidget *page, const char *name, const QString &caption, const QRect &place, bool checked)
{
    auto *box = new QCheckBox(caption, page);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setChecked(checked);
    return box;
}

void storeOption(const QCheckBox *box, Settings::Key<bool> key)
{
    runHandler([box, key] { SettingsModel::instance().set(key, box->isChecked()); });
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *mainWindow, QWidget *updateNotice)
    : QDialog(mainWindow)
    , m_mainWindow(mainWindow)
    , m_updateNotice(updateNotice)
{
    setObjectName(QStringLiteral("FrmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(593, 337);
    setFont(windowFont());
    setBackground(this, QColor(0xF9, 0xF9, 0xF9));

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->setGeometry(16, 20, 561, 233);

    auto *general = new QWidget;
    general->setObjectName(QStringLiteral("TabSheet2"));
    m_pages->addTab(general, QStringLiteral(" General "));
    m_shutdownOption = makeOption(
        general, "CheckBox2", QStringLiteral("Shutdown computer when done"), {16, 16, 497, 17}, false);
    m_notifyOption = makeOption(general, "cbxNotifyOnNewVersion",
        QStringLiteral("Notify me when a new version is available"), {16, 40, 409, 17}, true);
    m_soundOption
        = makeOption(general, "CheckBox1", QStringLiteral("Play a sound when done"), {16, 64, 497, 17}, true);
    auto *jobsCaption = new QLabel(QStringLiteral("Simultaneous conversions"), general);
    jobsCaption->setObjectName(QStringLiteral("lblSimultaneousConversions"));
    jobsCaption->setGeometry(16, 100, 300, 17);
    m_simultaneousConversions = new QSpinBox(general);
    m_simultaneousConversions->setObjectName(QStringLiteral("sbSimultaneousConversions"));
    m_simultaneousConversions->setGeometry(320, 97, 60, 22);
    m_simultaneousConversions->setRange(1, SettingsModel::maximumSimultaneousConversions());
    m_simultaneousConversions->setValue(1);
    jobsCaption->setBuddy(m_simultaneousConversions);
    connect(m_simultaneousConversions, &QSpinBox::valueChanged, this,
        &SettingsDialog::onSimultaneousConversionsChanged);
    setTabOrder(m_shutdownOption, m_soundOption);
    setTabOrder(m_soundOption, m_notifyOption);
    setTabOrder(m_notifyOption, m_simultaneousConversions);
    connect(m_soundOption, &QCheckBox::clicked, this, &SettingsDialog::onSoundOptionClicked);
    connect(m_shutdownOption, &QCheckBox::clicked, this, &SettingsDialog::onShutdownOptionClicked);
    connect(m_notifyOption, &QCheckBox::clicked, this, &SettingsDialog::onNotifyOptionClicked);

    auto *language = new QWidget;
    language->setObjectName(QStringLiteral("TabSheet3"));
    m_pages->addTab(language, QStringLiteral(" Language "));
    m_languageBox = new QComboBox(language);
    m_languageBox->setObjectName(QStringLiteral("cbLang"));
    m_languageBox->setGeometry(16, 20, 201, 21);
    m_languageBox->setEditable(true);
    m_languageBox->setInsertPolicy(QComboBox::NoInsert);
    m_languageBox->setEditText(QStringLiteral("English"));
    connect(m_languageBox, &QComboBox::editTextChanged, this, &SettingsDialog::onLanguageChanged);

    addBevel(this, "Bevel1", {0, 337 - 61 - 2, 593, 2});

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 337 - 61, 593, 61);
    setBackground(panel, QColor(0xEA, 0xEA, 0xEA));
    auto *ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setGeometry(16, 19, 105, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);

    // The boxes show the model: a change made anywhere shows here.
    connect(&SettingsModel::instance(), &SettingsModel::changed, this, &SettingsDialog::showOption);
    runHandler([this] { restoreSettings(); });
}

void SettingsDialog::restoreSettings()
{
    listLanguages(languagesFolder());
    for (int id = 0; id < Settings::IdCount; ++id)
        showOption(Settings::Id(id));
    SettingsModel::instance().restoreOptions();
    {
        const QSignalBlocker quiet(m_languageBox);
        m_languageBox->setEditText(SettingsModel::instance().value(Settings::Language));
    }
    onLanguageChanged();
}

void SettingsDialog::showOption(Settings::Id id)
{
    const SettingsModel &model = SettingsModel::instance();
    switch (id) {
    case Settings::Id::PlaySoundWhenDone:
        m_soundOption->setChecked(model.value(Settings::PlaySoundWhenDone));
        break;
    case Settings::Id::ShutdownWhenDone:
        m_shutdownOption->setChecked(model.value(Settings::ShutdownWhenDone));
        break;
    case Settings::Id::NotifyOnNewVersion:
        m_notifyOption->setChecked(model.value(Settings::NotifyOnNewVersion));
        break;
    case Settings::Id::SimultaneousConversions: {
        const QSignalBlocker quiet(m_simultaneousConversions);
        m_simultaneousConversions->setValue(model.value(Settings::SimultaneousConversions));
        break;
    }
    default:
        break;
    }
}

bool SettingsDialog::shutdownWhenDone() const
{
    return m_shutdownOption->isChecked();
}

bool SettingsDialog::playSoundWhenDone() const
{
    return m_soundOption->isChecked();
}

bool SettingsDialog::notifyOnNewVersion() const
{
    return m_notifyOption->isChecked();
}

int SettingsDialog::simultaneousConversions() const
{
    return m_simultaneousConversions->value();
}

void SettingsDialog::onSimultaneousConversionsChanged()
{
    runHandler([this] {
        SettingsModel::instance().set(Settings::SimultaneousConversions, m_simultaneousConversions->value());
    });
}

void SettingsDialog::showModalOver(QWidget *owner)
{
    m_pages->setCurrentIndex(0);
    if (owner)
        move(owner->frameGeometry().center() - rect().center());
    exec();
}

void SettingsDialog::applyLanguage()
{
    const QList<QWidget *> windows {m_mainWindow, this, m_updateNotice};
    for (const UiText &text : windowTexts())
        applyWindowText(windows, text.key, uiText(text.key.toString(), text.defaultText.toString()));
    // Rows hold their states and are drawn again in the new words.
    if (auto *window = qobject_cast<MainWindow *>(m_mainWindow))
        window->fileList()->retranslate();
}

void SettingsDialog::listLanguages(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    // Filling the list changes neither the box's text nor the language.
    const QSignalBlocker quiet(m_languageBox);
    const QString text = m_languageBox->currentText();
    // Every file whose name ends in ".ini" in any letter case, hidden ones too, in the folder's own order.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (entry.fileName().endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
            m_languageBox->addItem(entry.completeBaseName());
    }
    m_languageBox->setEditText(text);
}

void SettingsDialog::onSoundOptionClicked()
{
    storeOption(m_soundOption, Settings::PlaySoundWhenDone);
}

void SettingsDialog::onShutdownOptionClicked()
{
    storeOption(m_shutdownOption, Settings::ShutdownWhenDone);
}

void SettingsDialog::onNotifyOptionClicked()
{
    storeOption(m_notifyOption, Settings::NotifyOnNewVersion);
}

void SettingsDialog::onLanguageChanged()
{
    runHandler([this] {
        const QString language = m_languageBox->currentText();
        SettingsModel::instance().set(Settings::Language, language);
        setCurrentLanguageFile(languageFilePath(language));
        applyLanguage();
    });
}
