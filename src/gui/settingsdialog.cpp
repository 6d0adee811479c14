#include "settingsdialog.h"

#include "filelistmodel.h"
#include "handlerguard.h"
#include "languagechoice.h"
#include "mainwindow.h"
#include "settings/languagetexts.h"
#include "settings/settings.h"
#include "settings/settingsmodel.h"
#include "updatenotice.h"
#include "windowparts.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>

using namespace Quenara;

namespace {

QCheckBox *makeOption(QWidget *page, const char *name, bool checked)
{
    auto *box = new QCheckBox(page);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedHeight(17);
    box->setChecked(checked);
    return box;
}

void storeOption(const QCheckBox *box, Settings::Key<bool> key)
{
    runHandler([box, key] { SettingsModel::instance().set(key, box->isChecked()); });
}

} // namespace

SettingsDialog::SettingsDialog(MainWindow *mainWindow, UpdateNotice *updateNotice)
    : QDialog(mainWindow)
    , m_mainWindow(mainWindow)
    , m_updateNotice(updateNotice)
{
    setObjectName(QStringLiteral("settingsDialog"));
    m_texts.bindWindowTitle(u"FrmSettings.Caption", this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(593, 337);
    setFont(windowFont());
    setBackground(this, QColor(0xF9, 0xF9, 0xF9));

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    auto *general = new QWidget;
    general->setObjectName(QStringLiteral("generalPage"));
    m_pages->addTab(general, QString());
    m_texts.bindTabCaption(u"FrmSettings.TabSheet2.Caption", m_pages, general);
    m_shutdownOption = makeOption(general, "CheckBox2", false);
    m_texts.bindText(u"FrmSettings.CheckBox2.Caption", m_shutdownOption);
    m_notifyOption = makeOption(general, "cbxNotifyOnNewVersion", true);
    m_texts.bindText(u"FrmSettings.cbxNotifyOnNewVersion.Caption", m_notifyOption);
    m_soundOption = makeOption(general, "cbxPlaySoundWhenDone", true);
    m_texts.bindText(u"FrmSettings.CheckBox1.Caption", m_soundOption);
    m_keepDateOption = makeOption(general, "cbxKeepDate", false);
    m_texts.bindText(u"FrmSettings.cbxKeepDate.Caption", m_keepDateOption);
    connect(m_keepDateOption, &QCheckBox::clicked, this,
        [this] { storeOption(m_keepDateOption, Settings::KeepSourceDate); });
    auto *jobsCaption = new QLabel(general);
    jobsCaption->setObjectName(QStringLiteral("lblSimultaneousConversions"));
    m_texts.bindText(u"FrmSettings.lblSimultaneousConversions.Caption", jobsCaption);
    // The designed width, or more for a longer translation; the box follows it.
    jobsCaption->setMinimumWidth(300);
    jobsCaption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_simultaneousConversions = new QSpinBox(general);
    m_simultaneousConversions->setObjectName(QStringLiteral("sbSimultaneousConversions"));
    m_simultaneousConversions->setMinimumWidth(60);
    m_simultaneousConversions->setFixedHeight(22);
    // 0, shown as "Automatic", lets the batch choose (AutomaticConversions).
    m_simultaneousConversions->setRange(0, SettingsModel::maximumSimultaneousConversions());
    m_simultaneousConversions->setValue(0);
    m_texts.bind(u"FrmSettings.sbSimultaneousConversions.SpecialValueText", [this](const QString &text) {
        m_simultaneousConversions->setSpecialValueText(text);
        m_simultaneousConversions->updateGeometry();
    });
    jobsCaption->setBuddy(m_simultaneousConversions);
    connect(m_simultaneousConversions, &QSpinBox::valueChanged, this,
        &SettingsDialog::onSimultaneousConversionsChanged);
    auto *existingCaption = new QLabel(general);
    existingCaption->setObjectName(QStringLiteral("lblExistingOutput"));
    m_texts.bindText(u"FrmSettings.lblExistingOutput.Caption", existingCaption);
    existingCaption->setMinimumWidth(300);
    existingCaption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_existingOutput = new QComboBox(general);
    m_existingOutput->setObjectName(QStringLiteral("cbExistingOutput"));
    // In the order of the stored values: 0 replaces, 1 keeps both.
    m_existingOutput->addItems({QString(), QString()});
    m_texts.bind(u"FrmSettings.cbExistingOutput.Items[0]",
        [this](const QString &text) { m_existingOutput->setItemText(0, text); });
    m_texts.bind(u"FrmSettings.cbExistingOutput.Items[1]",
        [this](const QString &text) { m_existingOutput->setItemText(1, text); });
    // As wide as the longest item of the current language needs.
    m_existingOutput->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_existingOutput->setMinimumWidth(150);
    m_existingOutput->setFixedHeight(22);
    existingCaption->setBuddy(m_existingOutput);
    connect(
        m_existingOutput, &QComboBox::currentIndexChanged, this, &SettingsDialog::onExistingOutputChanged);
    setTabOrder(m_shutdownOption, m_soundOption);
    setTabOrder(m_soundOption, m_notifyOption);
    setTabOrder(m_notifyOption, m_keepDateOption);
    setTabOrder(m_keepDateOption, m_simultaneousConversions);
    setTabOrder(m_simultaneousConversions, m_existingOutput);
    connect(m_soundOption, &QCheckBox::clicked, this, &SettingsDialog::onSoundOptionClicked);
    connect(m_shutdownOption, &QCheckBox::clicked, this, &SettingsDialog::onShutdownOptionClicked);
    connect(m_notifyOption, &QCheckBox::clicked, this, &SettingsDialog::onNotifyOptionClicked);

    auto *jobsRow = new QHBoxLayout;
    jobsRow->setSpacing(4);
    jobsRow->addWidget(jobsCaption);
    jobsRow->addWidget(m_simultaneousConversions);
    jobsRow->addStretch(1);
    auto *existingRow = new QHBoxLayout;
    existingRow->setSpacing(4);
    existingRow->addWidget(existingCaption);
    existingRow->addWidget(m_existingOutput);
    existingRow->addStretch(1);
    auto *options = new QVBoxLayout(general);
    options->setContentsMargins(16, 16, 16, 16);
    options->setSpacing(7);
    options->addWidget(m_shutdownOption);
    options->addWidget(m_notifyOption);
    options->addWidget(m_soundOption);
    options->addWidget(m_keepDateOption);
    options->addSpacing(16 - 7);
    options->addLayout(jobsRow);
    options->addLayout(existingRow);
    options->addStretch(1);

    auto *language = new QWidget;
    language->setObjectName(QStringLiteral("languagePage"));
    m_pages->addTab(language, QString());
    m_texts.bindTabCaption(u"FrmSettings.TabSheet3.Caption", m_pages, language);
    m_languageBox = new QComboBox(language);
    m_languageBox->setObjectName(QStringLiteral("cbLang"));
    m_languageBox->setFixedSize(201, 21);
    m_languageBox->setEditable(true);
    m_languageBox->setInsertPolicy(QComboBox::NoInsert);
    m_languageBox->setEditText(QStringLiteral("English"));
    connect(m_languageBox, &QComboBox::editTextChanged, this, &SettingsDialog::onLanguageChanged);
    auto *languageColumn = new QVBoxLayout(language);
    languageColumn->setContentsMargins(16, 20, 16, 16);
    languageColumn->addWidget(m_languageBox, 0, Qt::AlignLeft);
    languageColumn->addStretch(1);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("buttonPanel"));
    panel->setFixedHeight(61);
    setBackground(panel, QColor(0xEA, 0xEA, 0xEA));
    auto *ok = new QPushButton(panel);
    ok->setObjectName(QStringLiteral("btnOK"));
    m_texts.bindText(u"FrmSettings.btnOK.Caption", ok);
    ok->setMinimumWidth(105);
    ok->setFixedHeight(25);
    ok->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(16, 19, 16, 17);
    buttons->addWidget(ok);
    buttons->addStretch(1);

    // The pages over a bevel and the grey button panel.
    auto *pagesArea = new QVBoxLayout;
    pagesArea->setContentsMargins(16, 20, 16, 21);
    pagesArea->addWidget(m_pages);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(pagesArea, 1);
    column->addWidget(makeBevel("panelBevel"));
    column->addWidget(panel);
    layOutNow(this);

    // The boxes show the model: a change made anywhere shows here.
    connect(&SettingsModel::instance(), &SettingsModel::changed, this, &SettingsDialog::showOption);
    runHandler([this] { restoreSettings(); });
}

void SettingsDialog::restoreSettings()
{
    listLanguages(languagesFolder());
    listLanguages(userLanguagesFolder());
    for (int id = 0; id < Settings::IdCount; ++id)
        showOption(Settings::Id(id));
    SettingsModel::instance().restoreOptions();
    QString language = SettingsModel::instance().value(Settings::Language);
    // The first start speaks the system's language when there is a file for it.
    if (!Settings::stored(Settings::Language)) {
        QStringList available;
        for (int item = 0; item < m_languageBox->count(); ++item)
            available.append(m_languageBox->itemData(item).toString());
        if (const QString system = LanguageChoice::systemLanguage(available); !system.isEmpty())
            language = system;
    }
    {
        const QSignalBlocker quiet(m_languageBox);
        const int listed = m_languageBox->findData(language);
        m_languageBox->setEditText(listed >= 0 ? m_languageBox->itemText(listed) : language);
    }
    onLanguageChanged();
}

QString SettingsDialog::languageName() const
{
    // An entry of the list shows the language's own name and stands for its file; typed text is a
    // file's name.
    const QString text = m_languageBox->currentText();
    const int listed = m_languageBox->findText(text, Qt::MatchExactly);
    return listed >= 0 ? m_languageBox->itemData(listed).toString() : text;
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
    case Settings::Id::KeepSourceDate:
        m_keepDateOption->setChecked(model.value(Settings::KeepSourceDate));
        break;
    case Settings::Id::SimultaneousConversions: {
        const QSignalBlocker quiet(m_simultaneousConversions);
        m_simultaneousConversions->setValue(model.value(Settings::SimultaneousConversions));
        break;
    }
    case Settings::Id::ExistingOutput: {
        const QSignalBlocker quiet(m_existingOutput);
        m_existingOutput->setCurrentIndex(model.value(Settings::ExistingOutput));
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

int SettingsDialog::existingOutput() const
{
    return m_existingOutput->currentIndex();
}

void SettingsDialog::onExistingOutputChanged()
{
    runHandler([this] {
        SettingsModel::instance().set(Settings::ExistingOutput, m_existingOutput->currentIndex());
    });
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
    if (m_mainWindow) {
        m_mainWindow->applyTexts();
        // Rows hold their states and are drawn again in the new words.
        m_mainWindow->retranslate();
    }
    applyTexts();
    if (m_updateNotice)
        m_updateNotice->applyTexts();
}

void SettingsDialog::listLanguages(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    // Filling the list changes neither the box's text nor the language.
    const QSignalBlocker quiet(m_languageBox);
    const QString text = m_languageBox->currentText();
    // Every file whose name ends in ".ini" in any letter case, hidden ones too, shown by the language's
    // own name and sorted by it among those listed already.
    QList<std::pair<QString, QString>> languages;
    for (int item = 0; item < m_languageBox->count(); ++item)
        languages.append({m_languageBox->itemText(item), m_languageBox->itemData(item).toString()});
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (!entry.fileName().endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
            continue;
        // A user's file of a shipped language's name takes its place rather than adding a second entry.
        const std::pair<QString, QString> language {
            LanguageChoice::displayName(entry.filePath()), entry.completeBaseName()};
        const auto listed = std::find_if(languages.begin(), languages.end(),
            [&language](const auto &other) { return other.second == language.second; });
        if (listed != languages.end())
            *listed = language;
        else
            languages.append(language);
    }
    std::stable_sort(languages.begin(), languages.end(),
        [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    m_languageBox->clear();
    for (const auto &[shown, name] : std::as_const(languages))
        m_languageBox->addItem(shown, name);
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
        const QString language = languageName();
        SettingsModel::instance().set(Settings::Language, language);
        setCurrentLanguageFile(languageFilePath(language));
        LanguageChoice::useQtTranslations(language);
        applyLanguage();
    });
}
