#include "settingsdialog.h"

#include "handlerguard.h"
#include "languagechoice.h"
#include "mainwindow.h"
#include "settings/languagetexts.h"
#include "settings/uitexts.h"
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
#include <array>

using namespace Quenara;

namespace {

// The check boxes of the General tab, one row each, in the order they are shown: the yes-or-no setting a
// box shows and stores, the box's object name, its place in the tab order among the boxes, and its
// caption's key in the language files with its built-in English text.
struct OptionRow
{
    Settings::Key<bool> key;
    const char *name;
    int tabPlace;
    UiText caption;
};

constexpr OptionRow OptionRows[] = {
    {Settings::ShutdownWhenDone, "shutdownOption", 0,
        {u"FrmSettings.CheckBox2.Caption", u"Shutdown computer when done"}},
    {Settings::NotifyOnNewVersion, "notifyOption", 2,
        {u"FrmSettings.cbxNotifyOnNewVersion.Caption", u"Notify me when a new version is available"}},
    {Settings::PlaySoundWhenDone, "soundOption", 1,
        {u"FrmSettings.CheckBox1.Caption", u"Play a sound when done"}},
    {Settings::KeepSourceDate, "keepDateOption", 3,
        {u"FrmSettings.cbxKeepDate.Caption", u"Give each output its source's date"}},
};

// Each place in the tab order is taken by one box.
consteval bool tabPlacesTakenOnce()
{
    for (int place = 0; place < int(std::size(OptionRows)); ++place) {
        int boxes = 0;
        for (const OptionRow &row : OptionRows)
            boxes += row.tabPlace == place ? 1 : 0;
        if (boxes != 1)
            return false;
    }
    return true;
}
static_assert(tabPlacesTakenOnce(), "the boxes take the places 0 to n-1 of the tab order, one each");

constexpr auto OptionCaptions = [] {
    std::array<UiText, std::size(OptionRows)> captions {};
    for (std::size_t row = 0; row < captions.size(); ++row)
        captions.at(row) = OptionRows[row].caption;
    return captions;
}();

} // namespace

std::span<const UiText> SettingsDialog::optionCaptions()
{
    return OptionCaptions;
}

SettingsDialog::SettingsDialog(SettingsModel &settings, MainWindow *mainWindow, UpdateNotice *updateNotice)
    : QDialog(mainWindow)
    , m_settings(settings)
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
    m_pages->setObjectName(QStringLiteral("pages"));
    buildGeneralPage();
    buildLanguagePage();
    layOutWindow(buildButtonPanel());

    // The controls show the model: a change made anywhere shows here.
    connect(&m_settings, &SettingsModel::changed, this, &SettingsDialog::showOption);
    for (const std::function<void()> &view : m_views) {
        if (view)
            view();
    }
    runHandler([this] { restoreSettings(); });
}

QCheckBox *SettingsDialog::addOption(
    QBoxLayout *options, Settings::Key<bool> key, const char *name, const UiText &caption)
{
    auto *box = new QCheckBox(m_generalPage);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedHeight(17);
    m_texts.bindText(caption, box);
    connect(box, &QCheckBox::clicked, this,
        [this, key](bool checked) { runHandler([this, key, checked] { m_settings.set(key, checked); }); });
    m_views[int(key.id)] = [this, box, key] { box->setChecked(m_settings.value(key)); };
    options->addWidget(box);
    return box;
}

void SettingsDialog::addRow(QBoxLayout *options, QWidget *box, const char *captionName, QStringView textKey)
{
    auto *caption = new QLabel(m_generalPage);
    caption->setObjectName(QString::fromLatin1(captionName));
    m_texts.bindText(textKey, caption);
    // The designed width, or more for a longer translation; the box follows it.
    caption->setMinimumWidth(300);
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    caption->setBuddy(box);
    box->setFixedHeight(22);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(caption);
    row->addWidget(box);
    row->addStretch(1);
    options->addLayout(row);
}

void SettingsDialog::buildGeneralPage()
{
    m_generalPage = new QWidget;
    m_generalPage->setObjectName(QStringLiteral("generalPage"));
    m_pages->addTab(m_generalPage, QString());
    m_texts.bindTabCaption(u"FrmSettings.TabSheet2.Caption", m_pages, m_generalPage);
    auto *options = new QVBoxLayout(m_generalPage);
    options->setContentsMargins(16, 16, 16, 16);
    options->setSpacing(7);

    // The boxes in their tab order.
    std::array<QCheckBox *, std::size(OptionRows)> boxes {};
    for (const OptionRow &row : OptionRows)
        boxes.at(std::size_t(row.tabPlace)) = addOption(options, row.key, row.name, row.caption);
    options->addSpacing(16 - 7);

    auto *jobs = new QSpinBox(m_generalPage);
    jobs->setObjectName(QStringLiteral("simultaneousConversionsBox"));
    jobs->setMinimumWidth(60);
    // 0, shown as "Automatic", lets the batch choose (AutomaticConversions).
    jobs->setRange(0, SettingsModel::maximumSimultaneousConversions());
    m_texts.bind(u"FrmSettings.sbSimultaneousConversions.SpecialValueText", [jobs](const QString &text) {
        jobs->setSpecialValueText(text);
        jobs->updateGeometry();
    });
    connect(jobs, &QSpinBox::valueChanged, this, [this](int value) {
        runHandler([this, value] { m_settings.set(Settings::SimultaneousConversions, value); });
    });
    m_views[int(Settings::Id::SimultaneousConversions)] = [this, jobs] {
        const QSignalBlocker quiet(jobs);
        jobs->setValue(m_settings.value(Settings::SimultaneousConversions));
    };
    addRow(
        options, jobs, "simultaneousConversionsCaption", u"FrmSettings.lblSimultaneousConversions.Caption");

    auto *existing = new QComboBox(m_generalPage);
    existing->setObjectName(QStringLiteral("existingOutputBox"));
    // In the order of the stored values: 0 replaces, 1 keeps both.
    existing->addItems({QString(), QString()});
    m_texts.bind(u"FrmSettings.cbExistingOutput.Items[0]",
        [existing](const QString &text) { existing->setItemText(0, text); });
    m_texts.bind(u"FrmSettings.cbExistingOutput.Items[1]",
        [existing](const QString &text) { existing->setItemText(1, text); });
    // As wide as the longest item of the current language needs.
    existing->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    existing->setMinimumWidth(150);
    connect(existing, &QComboBox::currentIndexChanged, this, [this](int index) {
        runHandler([this, index] { m_settings.set(Settings::ExistingOutput, index); });
    });
    m_views[int(Settings::Id::ExistingOutput)] = [this, existing] {
        const QSignalBlocker quiet(existing);
        existing->setCurrentIndex(m_settings.value(Settings::ExistingOutput));
    };
    addRow(options, existing, "existingOutputCaption", u"FrmSettings.lblExistingOutput.Caption");
    options->addStretch(1);

    for (std::size_t place = 1; place < boxes.size(); ++place)
        setTabOrder(boxes.at(place - 1), boxes.at(place));
    setTabOrder(boxes.back(), jobs);
    setTabOrder(jobs, existing);
}

void SettingsDialog::buildLanguagePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("languagePage"));
    m_pages->addTab(page, QString());
    m_texts.bindTabCaption(u"FrmSettings.TabSheet3.Caption", m_pages, page);
    // A choice of the listed languages only: each entry stands for its file, whatever name it shows.
    m_languageBox = new QComboBox(page);
    m_languageBox->setObjectName(QStringLiteral("languageBox"));
    m_languageBox->setFixedSize(201, 21);
    m_languageBox->setEditable(false);
    connect(m_languageBox, &QComboBox::currentIndexChanged, this, &SettingsDialog::onLanguageChosen);
    m_views[int(Settings::Id::Language)] = [this] {
        const QString language = m_settings.value(Settings::Language);
        const QSignalBlocker quiet(m_languageBox);
        int listed = m_languageBox->findData(language);
        // A stored language that is not listed (its file is gone) is shown and used all the same.
        if (listed < 0) {
            m_languageBox->addItem(language, language);
            listed = m_languageBox->count() - 1;
        }
        m_languageBox->setCurrentIndex(listed);
    };
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 20, 16, 16);
    column->addWidget(m_languageBox, 0, Qt::AlignLeft);
    column->addStretch(1);
}

QWidget *SettingsDialog::buildButtonPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("buttonPanel"));
    panel->setFixedHeight(61);
    setBackground(panel, QColor(0xEA, 0xEA, 0xEA));
    auto *ok = new QPushButton(panel);
    ok->setObjectName(QStringLiteral("okButton"));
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
    return panel;
}

// The pages over a bevel and the grey button panel.
void SettingsDialog::layOutWindow(QWidget *buttonPanel)
{
    auto *pagesArea = new QVBoxLayout;
    pagesArea->setContentsMargins(16, 20, 16, 21);
    pagesArea->addWidget(m_pages);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(pagesArea, 1);
    column->addWidget(makeBevel("panelBevel"));
    column->addWidget(buttonPanel);
    layOutNow(this);
}

// A value of the wrong type among the options ends the restore: the error is shown, and the language is
// neither stored nor applied, so the windows keep their built-in texts.
void SettingsDialog::restoreSettings()
{
    listLanguages(languagesFolder());
    listLanguages(userLanguagesFolder());
    m_settings.raiseLoadError(Settings::Restore::Options);
    QString language = m_settings.value(Settings::Language);
    // The first start speaks the system's language when there is a file for it.
    if (!m_settings.isStored(Settings::Id::Language)) {
        QStringList available;
        for (int item = 0; item < m_languageBox->count(); ++item)
            available.append(m_languageBox->itemData(item).toString());
        if (const QString system = LanguageChoice::systemLanguage(available); !system.isEmpty())
            language = system;
    }
    // Stored at every start. A language the model had already is put to use here, a new one as it changes.
    const bool unchanged = language == m_settings.value(Settings::Language);
    m_settings.set(Settings::Language, language);
    if (unchanged)
        useLanguage();
}

void SettingsDialog::showOption(Settings::Id id)
{
    if (const std::function<void()> &view = m_views.at(int(id)))
        view();
    if (id == Settings::Id::Language)
        useLanguage();
}

void SettingsDialog::onLanguageChosen(int index)
{
    if (index < 0)
        return;
    const QString language = m_languageBox->itemData(index).toString();
    runHandler([this, language] { m_settings.set(Settings::Language, language); });
}

void SettingsDialog::useLanguage()
{
    const QString language = m_settings.value(Settings::Language);
    setCurrentLanguageFile(languageFilePath(language));
    LanguageChoice::useQtTranslations(language);
    applyLanguage();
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
    // Filling the list changes neither the language chosen nor what the box shows.
    const QSignalBlocker quiet(m_languageBox);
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
    m_views[int(Settings::Id::Language)]();
}
