/*
 * Drives the settings dialog through its widgets, the settings model and the stored values, and
 * checks that the three agree. Building a TestWindows plays the part of a program start: it
 * restores the store into the model and the widgets, so a test writes its stored values before
 * building one. Letting it go out of scope and building another within the same test shows what
 * the next start reads back. The isolated home keeps tests apart, and the fake desktop records the
 * messages they would show. The file of the current language is state shared by the whole process,
 * so it is cleared after each test.
 */
#include "fakedesktop.h"
#include "isolatedhome.h"
#include "settings/languagetexts.h"
#include "settings/settingsmodel.h"
#include "settings/settingsstore.h"
#include "settings/uitexts.h"
#include "testsupport.h"
#include "testwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Quenara;

namespace {

// The lookup goes through the base class of all Qt buttons, so push buttons and check boxes can
// both be asked. The result is used at once, so the name must belong to a button in that window.
QString captionOf(QWidget &window, const char *button)
{
    return childOf<QAbstractButton>(window, button)->text();
}

} // namespace

// Qt Test calls the private slots in the order of declaration, with init() before and cleanup()
// after each test function and each data row. A slot ending in _data is no test: it fills the
// table for the test of the same name, which then runs once per row.
class TestSettingsDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartStoresOnlyTheLanguage();
    void optionsSurviveARestart();
    void everyYesOrNoOptionHasItsBox();
    void languageFromTheListRelabelsAllWindows();
    void storedNameWithoutFileBringsBackEnglish();
    void typedTextChoosesNoLanguage_data();
    void typedTextChoosesNoLanguage();
    void modelChangeShowsAndAppliesTheLanguage();
    void emptyStoredLanguageMeansEnglish();
    void listsLanguageFilesOnly();
    void listsTheUsersLanguagesOnce();
    void wrongTypeEndsTheRestoreButTheDialogWorks();
    void settingsMenuOpensTheFirstPage();
    void simultaneousConversionsWithinTheCores();
    void existingOutputShowsTheStore_data();
    void existingOutputShowsTheStore();
    void existingOutputChoiceIsStored_data();
    void existingOutputChoiceIsStored();
    void existingOutputRowFitsThePage_data();
    void existingOutputRowFitsThePage();
    void firstStartSpeaksTheSystemLanguage_data();
    void firstStartSpeaksTheSystemLanguage();

private:
    // Declared before the desktop, so it is also destroyed after it if cleanup() did not get to
    // run.
    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
    std::unique_ptr<FakeDesktop> m_desktop;
};

// A new home for every row as well as every test: a value stored by one row must not look like a
// stored value to the next.
void TestSettingsDialog::init()
{
    m_home = std::make_unique<QuenaraTest::IsolatedHome>();
    // A failed check in init() makes Qt Test skip the test function, so no test goes on with a
    // home that could not be set up.
    QVERIFY(m_home->isValid());
    m_desktop = std::make_unique<FakeDesktop>();
}

// Takes things down in the reverse order of init(). The windows are locals of the tests and are
// already gone by now.
void TestSettingsDialog::cleanup()
{
    m_desktop.reset();
    m_home.reset();
    // The windows set this file when they apply a language. Left in place, it would still be
    // current when the next test begins.
    setCurrentLanguageFile(QString());
}

// With an empty store the model answers with its defaults, and those defaults must stay unwritten.
// The language is the exception: it is settled at the first start and stored at once.
void TestSettingsDialog::firstStartStoresOnlyTheLanguage()
{
    TestWindows windows;
    SettingsDialog &dialog = windows.settingsDialog;
    QVERIFY(windows.settings.value(Settings::PlaySoundWhenDone));
    QVERIFY(!windows.settings.value(Settings::ShutdownWhenDone));
    QVERIFY(windows.settings.value(Settings::NotifyOnNewVersion));
    QCOMPARE(childOf<QComboBox>(dialog, "languageBox")->currentText(), QStringLiteral("English"));
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QStringLiteral("English"));
    // Automatic until the user picks a number.
    QCOMPARE(windows.settings.value(Settings::SimultaneousConversions), 0);
    QCOMPARE(windows.settings.value(Settings::ExistingOutput), 0);
    for (const char *option : {"CheckBox1", "CheckBox2", "cbxNotifyOnNewVersion", "sbSimultaneousConversions",
             "cbExistingOutput", "cbxKeepDate"})
        QVERIFY2(!SettingsStore::contains(QString::fromLatin1(option)), option);
    // The model and the store hold the plain name "English"; the text lookup works with the full
    // path made from it.
    QCOMPARE(currentLanguageFile(), languageFilePath(QStringLiteral("English")));
    QCOMPARE(dialog.size(), QSize(593, 337));
    // The blanks around the caption belong to the tab's text, and the comparison is exact.
    QCOMPARE(childOf<QTabWidget>(dialog, "pages")->tabText(0), QStringLiteral("  General  "));
    // What to do with an existing output is one of the general options.
    QVERIFY(childOf<QWidget>(dialog, "generalPage")
                ->isAncestorOf(childOf<QComboBox>(dialog, "existingOutputBox")));
}

// Three starts in a row. The braces matter: they destroy one set of windows before the next is
// built, so the later values can only come from the store.
void TestSettingsDialog::optionsSurviveARestart()
{
    {
        TestWindows windows;
        childOf<QCheckBox>(windows.settingsDialog, "shutdownOption")->click();
        childOf<QCheckBox>(windows.settingsDialog, "notifyOption")->click();
        QCOMPARE(SettingsStore::readFlag(QStringLiteral("CheckBox2")), true);
        QCOMPARE(SettingsStore::readFlag(QStringLiteral("cbxNotifyOnNewVersion")), false);
        // A click stores its own option only. The untouched one stays absent and keeps following
        // its default.
        QVERIFY(!SettingsStore::contains(QStringLiteral("CheckBox1")));
    }
    {
        TestWindows windows;
        QVERIFY(windows.settings.value(Settings::ShutdownWhenDone));
        QVERIFY(!windows.settings.value(Settings::NotifyOnNewVersion));
        QVERIFY(windows.settings.value(Settings::PlaySoundWhenDone));
        // Turns the option off again, so the third start has to read a stored false over the true
        // stored by the first.
        childOf<QCheckBox>(windows.settingsDialog, "shutdownOption")->click();
    }
    TestWindows windows;
    QVERIFY(!windows.settings.value(Settings::ShutdownWhenDone));
}

// Every yes-or-no setting restored with the options has one check box on the General tab, captioned with
// its English text: a click stores that setting and no other, and a change of the model shows on the box.
void TestSettingsDialog::everyYesOrNoOptionHasItsBox()
{
    // The test does not know which box belongs to which key. It clicks each box, finds the key
    // whose value moved, and so works out the pairs without a table that would need care when an
    // option is added.
    TestWindows windows;
    QList<Settings::Key<bool>> keys;
    for (const Settings::AnyKey &key : Settings::AllKeys) {
        // Gives null for keys of other value types, which have no check box. Boolean keys restored
        // somewhere other than with the options are left out by the next condition.
        const auto *flag = std::get_if<Settings::Key<bool>>(&key);
        if (flag && flag->restoredBy == Settings::Restore::Options)
            keys.append(*flag);
    }
    QStringList captions;
    for (const UiText &caption : SettingsDialog::optionCaptions())
        captions.append(caption.defaultText.toString());
    const QList<QCheckBox *> boxes
        = childOf<QWidget>(windows.settingsDialog, "generalPage")->findChildren<QCheckBox *>();
    // Equal counts, together with the check below that no key is met twice, prove the pairing
    // complete: a box without a key or a key without a box would upset one of the two.
    QCOMPARE(boxes.size(), keys.size());
    QCOMPARE(captions.size(), keys.size());

    QList<Settings::Id> stored;
    for (QCheckBox *box : boxes) {
        QVERIFY2(captions.contains(box->text()), qPrintable(box->text()));
        // The values of all keys before the click. Comparing all of them afterwards, not just one,
        // is what shows a click that moves a second setting along.
        QList<bool> before;
        for (const Settings::Key<bool> &key : std::as_const(keys))
            before.append(windows.settings.value(key));
        box->click();
        QList<qsizetype> changed;
        for (qsizetype row = 0; row < keys.size(); ++row) {
            if (windows.settings.value(keys.at(row)) != before.at(row))
                changed.append(row);
        }
        QCOMPARE(changed.size(), 1);
        const Settings::Key<bool> key = keys.at(changed.first());
        // Two boxes wired to the same key would both pass the check for a single change; the
        // second one is caught here.
        QVERIFY(!stored.contains(key.id));
        stored.append(key.id);
        // Nothing was stored, so the box began at the key's default and one click gives the
        // opposite. An option that is on when absent must now be off, both on the box and in the
        // store.
        QCOMPARE(box->isChecked(), !key.whenAbsent);
        QCOMPARE(SettingsStore::readFlag(key.storedName.toString()), !key.whenAbsent);
        // Sets the default back through the model, not the box, to test the other direction. It
        // also leaves the settings as they were for the next round.
        windows.settings.set(key, key.whenAbsent);
        QCOMPARE(box->isChecked(), key.whenAbsent);
    }
}

// Choosing in the list must reach the dialog itself, the main window, the update notice, the store
// and Qt's own texts in one go.
void TestSettingsDialog::languageFromTheListRelabelsAllWindows()
{
    {
        TestWindows windows;
        auto *languages = childOf<QComboBox>(windows.settingsDialog, "languageBox");
        // Each language by its own name, in the order of those names; the file's name behind it.
        QStringList shown;
        for (int item = 0; item < languages->count(); ++item)
            shown.append(languages->itemText(item));
        QCOMPARE(shown,
            (QStringList {QStringLiteral("Deutsch"), QStringLiteral("English"), QString::fromUtf8("Español"),
                QString::fromUtf8("Français"), QStringLiteral("Italiano"), QString::fromUtf8("Português"),
                QString::fromUtf8("Русский")}));
        // The visible text is "Deutsch" while the data behind it is "German", the name that is
        // stored and that finds the file. Lookups therefore go by data. Row 0 follows from the
        // sorting, as "Deutsch" comes first.
        const int german = languages->findData(QStringLiteral("German"));
        QCOMPARE(german, 0);
        languages->setCurrentIndex(german);
        QCOMPARE(languages->currentText(), QStringLiteral("Deutsch"));
        QCOMPARE(captionOf(windows.mainWindow, "addButton"), QString::fromUtf8("Hinzufügen"));
        QCOMPARE(windows.settingsDialog.windowTitle(), QStringLiteral("Einstellungen"));
        QCOMPARE(captionOf(windows.updateNotice, "yesButton"), QStringLiteral("Ja"));
        QCOMPARE(childOf<QTabWidget>(windows.settingsDialog, "pages")->tabText(0),
            QStringLiteral("  Allgemein  "));
        QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QStringLiteral("German"));
        // The second argument is the English text used when the language file has none, so getting
        // "Fertig!" shows that the German file was read.
        QCOMPARE(uiText(QStringLiteral("sMex8"), QStringLiteral("Completed!")), QStringLiteral("Fertig!"));
        // Qt's own dialogs and buttons speak it too.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        // Going back to English must also take Qt's German texts away again, not just stop adding
        // new ones.
        languages->setCurrentIndex(languages->findData(QStringLiteral("English")));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        // German is chosen once more so that it is the stored language when the windows close; the
        // start below depends on it.
        languages->setCurrentIndex(german);
    }
    // The next start already shows the stored language.
    TestWindows windows;
    QCOMPARE(captionOf(windows.mainWindow, "convertButton"), QStringLiteral("Konvertieren"));
}

void TestSettingsDialog::storedNameWithoutFileBringsBackEnglish()
{
    // A language whose file is gone (or a name typed into an older version) is shown and used: there is
    // no file for it, so the English texts show.
    SettingsStore::writeText(QStringLiteral("cbLang"), QStringLiteral("Kl"));
    TestWindows windows;
    auto *languages = childOf<QComboBox>(windows.settingsDialog, "languageBox");
    // The unknown name is kept in the box and in the model and is not replaced by "English",
    // although the English texts are in use.
    QCOMPARE(languages->currentText(), QStringLiteral("Kl"));
    QCOMPARE(windows.settings.value(Settings::Language), QStringLiteral("Kl"));
    QCOMPARE(captionOf(windows.mainWindow, "stopButton"), QStringLiteral("Stop"));
    QCOMPARE(windows.settingsDialog.windowTitle(), QStringLiteral("Settings"));
    // Choosing a listed language replaces it.
    languages->setCurrentIndex(languages->findData(QStringLiteral("Russian")));
    QCOMPARE(captionOf(windows.mainWindow, "stopButton"), QString::fromUtf8("Стоп"));
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QStringLiteral("Russian"));
}

// Neither row may match the start of a listed name. The second one does match the data of an
// entry, which typing must not search.
void TestSettingsDialog::typedTextChoosesNoLanguage_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a name without a file") << "xyz";
    QTest::newRow("a language's file name, not its listed name") << "German";
}

void TestSettingsDialog::typedTextChoosesNoLanguage()
{
    QFETCH(QString, typed);
    // Russian is stored because it differs from the default: a fall back to English would show in
    // each of the checks below.
    SettingsStore::writeText(QStringLiteral("cbLang"), QStringLiteral("Russian"));
    TestWindows windows;
    auto *languages = childOf<QComboBox>(windows.settingsDialog, "languageBox");
    QVERIFY(!languages->isEditable());
    // A combo box that is not editable has no line edit, so there is no free text that could be
    // taken for a language name.
    QVERIFY(!languages->lineEdit());
    languages->setFocus();
    // Qt joins keys typed in quick succession into one search text. "German" is thus sought as
    // "G", "Ge" and so on, and its "e" alone does not lead to "English".
    QTest::keyClicks(languages, typed);
    // Typing finds no listed name starting so ("Deutsch" is German's): nothing is chosen, stored or
    // applied, and the box shows what the settings hold.
    QCOMPARE(windows.settings.value(Settings::Language), QStringLiteral("Russian"));
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QStringLiteral("Russian"));
    QCOMPARE(languages->currentData().toString(), QStringLiteral("Russian"));
    QCOMPARE(captionOf(windows.mainWindow, "stopButton"), QString::fromUtf8("Стоп"));
    QCOMPARE(currentLanguageFile(), languageFilePath(QStringLiteral("Russian")));
}

// No widget is touched here. The change enters through the model and has to reach both the list,
// which shows "Français" for the stored "French", and the other windows.
void TestSettingsDialog::modelChangeShowsAndAppliesTheLanguage()
{
    TestWindows windows;
    windows.settings.set(Settings::Language, QStringLiteral("French"));
    QCOMPARE(childOf<QComboBox>(windows.settingsDialog, "languageBox")->currentText(),
        QString::fromUtf8("Français"));
    QCOMPARE(captionOf(windows.mainWindow, "addButton"), QStringLiteral("Ajouter"));
    windows.settings.set(Settings::ShutdownWhenDone, true);
    QVERIFY(childOf<QCheckBox>(windows.settingsDialog, "shutdownOption")->isChecked());
}

// An entry that is present but empty counts like a missing one, and the start writes the language
// it settled on over it.
void TestSettingsDialog::emptyStoredLanguageMeansEnglish()
{
    SettingsStore::writeText(QStringLiteral("cbLang"), QString());
    TestWindows windows;
    QCOMPARE(
        childOf<QComboBox>(windows.settingsDialog, "languageBox")->currentText(), QStringLiteral("English"));
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QStringLiteral("English"));
}

void TestSettingsDialog::listsLanguageFilesOnly()
{
    const QString folder = m_home->path() + QStringLiteral("/Langs");
    // The suffix counts in any letter case, and only the last one is cut off: "pt.BR.ini" becomes
    // "pt.BR". A leading dot does not hide a file. "notes.txt" and the bare "ini" have no such
    // suffix and must stay out.
    for (const char *name : {"Alpha.ini", "beta.INI", ".hidden.ini", "pt.BR.ini", "notes.txt", "ini"})
        QVERIFY(QuenaraTest::writeFile(folder + u'/' + QString::fromLatin1(name), "[Language]\n"));
    // A folder may carry the suffix too, but it is no language file.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Folder.ini")));

    TestWindows windows;
    auto *languages = childOf<QComboBox>(windows.settingsDialog, "languageBox");
    const int shipped = languages->count();
    // Remembers the entries present before the call, by their data, so that the new ones can be
    // told apart wherever sorting puts them.
    QStringList shippedNames;
    for (int i = 0; i < shipped; ++i)
        shippedNames << languages->itemData(i).toString();
    // Adds to the list and does not start it afresh; the count at the end relies on the first
    // entries still being there.
    windows.settingsDialog.listLanguages(folder);
    // A file that does not name its language is listed by its name.
    QStringList listed;
    for (int i = 0; i < languages->count(); ++i) {
        if (!shippedNames.contains(languages->itemData(i).toString())) {
            QCOMPARE(languages->itemText(i), languages->itemData(i).toString());
            listed << languages->itemText(i);
        }
    }
    // Makes the comparison independent of the order in the box. This sort goes by character code:
    // the dot comes before capitals, and capitals before small letters, hence "Alpha" before
    // "beta".
    listed.sort();
    QCOMPARE(listed,
        (QStringList {QStringLiteral(".hidden"), QStringLiteral("Alpha"), QStringLiteral("beta"),
            QStringLiteral("pt.BR")}));
    // Listing changes neither the text nor the stored language.
    QCOMPARE(languages->currentText(), QStringLiteral("English"));

    // A folder that does not exist adds nothing and removes nothing: the four files found above
    // are still listed.
    windows.settingsDialog.listLanguages(m_home->path() + QStringLiteral("/missing"));
    QCOMPARE(languages->count(), shipped + 4);
}

void TestSettingsDialog::listsTheUsersLanguagesOnce()
{
    const QString userFolder = userLanguagesFolder();
    // Makes sure the folder lies inside the isolated home before anything is written, so that a
    // wrong path cannot put files among the languages of whoever runs the tests.
    QVERIFY(userFolder.startsWith(m_home->path()));
    // Has the same file name as a shipped language and is written before the windows are built,
    // because the list is filled while they start.
    QVERIFY(QuenaraTest::writeFile(
        userFolder + QStringLiteral("/German.ini"), "[Language]\nForm1.btnConvert.Caption=Los\n"));
    QVERIFY(QuenaraTest::writeFile(
        userFolder + QStringLiteral("/Klingon.ini"), "[Language]\nForm1.btnConvert.Caption=Ghorgh\n"));

    TestWindows windows;
    auto *languages = childOf<QComboBox>(windows.settingsDialog, "languageBox");
    QStringList listed;
    for (int i = 0; i < languages->count(); ++i)
        listed << languages->itemText(i);
    // Each is listed by its own name; a file without one (both of the user's here) by its file name.
    QCOMPARE(listed.count(QStringLiteral("German")), 1);
    // The shipped file would have been listed as "Deutsch". Its absence shows that the user's file
    // took its place and was not added beside it.
    QCOMPARE(listed.count(QStringLiteral("Deutsch")), 0);
    QCOMPARE(listed.count(QStringLiteral("Klingon")), 1);
    QVERIFY(listed.contains(QStringLiteral("Français")));

    // Choosing the name takes the user's file, which wins over the shipped one.
    for (const auto &[language, caption] : {std::pair {"German", "Los"}, std::pair {"Klingon", "Ghorgh"}}) {
        // Finds the entry by file name. The caption then tells which file was read: "Los" stands
        // only in the user's German file, while the shipped one has "Konvertieren".
        languages->setCurrentIndex(languages->findData(QString::fromLatin1(language)));
        QCOMPARE(captionOf(windows.mainWindow, "convertButton"), QString::fromLatin1(caption));
    }
}

// The options are restored in a fixed order, and a value of the wrong type stops the rest. Both
// neighbours are stored as false against a default of true, so false means restored and true means
// not reached.
void TestSettingsDialog::wrongTypeEndsTheRestoreButTheDialogWorks()
{
    SettingsStore::writeFlag(QStringLiteral("CheckBox1"), false);
    SettingsStore::writeText(QStringLiteral("CheckBox2"), QStringLiteral("yes"));
    SettingsStore::writeFlag(QStringLiteral("cbxNotifyOnNewVersion"), false);
    SettingsStore::writeText(QStringLiteral("cbLang"), QStringLiteral("German"));

    TestWindows windows;
    // One message for the whole failed restore, and it names the entry that caused it.
    QCOMPARE(m_desktop->messages.size(), 1);
    QVERIFY(m_desktop->messages.first().text.contains(QStringLiteral("CheckBox2")));
    QVERIFY(!windows.settings.value(Settings::PlaySoundWhenDone)); // restored before the failure
    QVERIFY(windows.settings.value(Settings::NotifyOnNewVersion)); // after it: initial state
    QCOMPARE(captionOf(windows.mainWindow, "addButton"), QStringLiteral("Add")); // language not applied

    // The failed option stayed off, so the click turns it on. Storing that replaces the text of
    // the wrong type, and the entry can be read as a flag again.
    childOf<QCheckBox>(windows.settingsDialog, "shutdownOption")->click();
    QCOMPARE(SettingsStore::readFlag(QStringLiteral("CheckBox2")), true);
}

void TestSettingsDialog::settingsMenuOpensTheFirstPage()
{
    TestWindows windows;
    auto *pages = childOf<QTabWidget>(windows.settingsDialog, "pages");
    // Leaves the dialog on another page first; otherwise page 0 below would prove nothing.
    pages->setCurrentIndex(1);
    // No page has this index, so it would still be here if the timer's code never ran.
    int pageWhenShown = -1;
    bool wasModal = false;
    // showSettings() returns only when the dialog is closed. The timer has to be started before
    // that call: it fires inside the dialog's own event loop, looks at the open dialog and presses
    // OK to let the call return.
    QTimer::singleShot(0, &windows.settingsDialog, [&] {
        pageWhenShown = pages->currentIndex();
        wasModal = windows.settingsDialog.isModal() && windows.settingsDialog.isVisible();
        childOf<QPushButton>(windows.settingsDialog, "okButton")->click();
    });
    windows.mainWindow.showSettings();
    QCOMPARE(pageWhenShown, 0);
    QVERIFY(wasModal);
    QVERIFY(!windows.settingsDialog.isVisible());
}

void TestSettingsDialog::simultaneousConversionsWithinTheCores()
{
    // At least 1, so the expected limit stays usable whatever number Qt reports for the machine.
    const int cores = qMax(1, QThread::idealThreadCount());
    // A value stored on a bigger machine is brought within this one's cores.
    SettingsStore::writeInteger(QStringLiteral("sbSimultaneousConversions"), cores + 7);
    {
        TestWindows windows;
        QCOMPARE(windows.settings.value(Settings::SimultaneousConversions), cores);
        auto *box = childOf<QSpinBox>(windows.settingsDialog, "simultaneousConversionsBox");
        QCOMPARE(box->maximum(), cores);
        QCOMPARE(childOf<QLabel>(windows.settingsDialog, "simultaneousConversionsCaption")->text(),
            QStringLiteral("Simultaneous conversions"));
        box->setValue(1);
        QCOMPARE(SettingsStore::readInteger(QStringLiteral("sbSimultaneousConversions")), 1);
    }
    TestWindows windows;
    QCOMPARE(windows.settings.value(Settings::SimultaneousConversions), 1);
}

void TestSettingsDialog::existingOutputShowsTheStore_data()
{
    // Because -1 is the mark for an empty store, the row below the choices uses -5.
    QTest::addColumn<int>("stored"); // -1: nothing stored
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing stored") << -1 << 0 << "Replace it";
    QTest::newRow("replace") << 0 << 0 << "Replace it";
    QTest::newRow("keep both") << 1 << 1 << "Keep both";
    // Numbers outside the two choices go to the nearer end: 7 becomes 1 and -5 becomes 0.
    QTest::newRow("above the choices") << 7 << 1 << "Keep both";
    QTest::newRow("below the choices") << -5 << 0 << "Replace it";
}

void TestSettingsDialog::existingOutputShowsTheStore()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(QString, text);
    if (stored != -1)
        SettingsStore::writeInteger(QStringLiteral("cbExistingOutput"), stored);
    TestWindows windows;
    auto *box = childOf<QComboBox>(windows.settingsDialog, "existingOutputBox");
    // The model already holds the corrected number, so code that asks it never meets one without a
    // matching choice.
    QCOMPARE(windows.settings.value(Settings::ExistingOutput), shown);
    QCOMPARE(box->currentText(), text);
    QCOMPARE(childOf<QLabel>(windows.settingsDialog, "existingOutputCaption")->text(),
        QStringLiteral("When the output file exists"));
    // Showing a stored value stores nothing.
    QCOMPARE(SettingsStore::contains(QStringLiteral("cbExistingOutput")), stored != -1);
}

void TestSettingsDialog::existingOutputChoiceIsStored_data()
{
    QTest::addColumn<int>("stored"); // -1: nothing stored
    // The key travels as a plain int, which needs no further type in the table, and is turned back
    // into a Qt::Key where it is pressed.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("chosen");
    // One key press moves one row, so each row of the table must start at the other choice: Down
    // leads from 0 to 1, Up from 1 to 0.
    QTest::newRow("keep both instead of the default") << -1 << int(Qt::Key_Down) << 1;
    QTest::newRow("replace instead of keeping both") << 1 << int(Qt::Key_Up) << 0;
}

void TestSettingsDialog::existingOutputChoiceIsStored()
{
    QFETCH(int, stored);
    QFETCH(int, key);
    QFETCH(int, chosen);
    if (stored != -1)
        SettingsStore::writeInteger(QStringLiteral("cbExistingOutput"), stored);
    {
        TestWindows windows;
        // Works the box as a user would from the keyboard. Both the store and the model must have
        // the choice right after the key, without OK being pressed.
        QTest::keyClick(childOf<QComboBox>(windows.settingsDialog, "existingOutputBox"), Qt::Key(key));
        QCOMPARE(SettingsStore::readInteger(QStringLiteral("cbExistingOutput")), chosen);
        QCOMPARE(windows.settings.value(Settings::ExistingOutput), chosen);
    }
    TestWindows windows;
    QCOMPARE(windows.settings.value(Settings::ExistingOutput), chosen);
}

void TestSettingsDialog::existingOutputRowFitsThePage_data()
{
    QTest::addColumn<QString>("language");
    // The same seven languages that the list test expects. A further shipped language needs its
    // name here to have its layout checked.
    for (const char *language :
        {"English", "German", "Russian", "French", "Italian", "Portuguese", "Spanish"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

void TestSettingsDialog::existingOutputRowFitsThePage()
{
    QFETCH(QString, language);
    // Stored before the start, so the page is laid out with these texts from the beginning.
    SettingsStore::writeText(QStringLiteral("cbLang"), language);
    TestWindows windows;
    SettingsDialog &dialog = windows.settingsDialog;
    dialog.show();
    // Positions and sizes are settled only once the window is really shown; measured earlier, they
    // could be those of an unfinished layout.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(593, 337));
    auto *page = childOf<QWidget>(dialog, "generalPage");
    auto *box = childOf<QComboBox>(dialog, "existingOutputBox");
    auto *caption = childOf<QLabel>(dialog, "existingOutputCaption");
    auto *jobs = childOf<QSpinBox>(dialog, "simultaneousConversionsBox");
    // Below the simultaneous conversions, lined up with them, inside the page, and wide enough for the
    // longest choice.
    QVERIFY(box->geometry().top() > jobs->geometry().bottom());
    QCOMPARE(box->x(), jobs->x());
    QCOMPARE(caption->x(), childOf<QLabel>(dialog, "simultaneousConversionsCaption")->x());
    // The right edge of a QRect is its last column, x + width - 1. On a page 500 wide the box may
    // therefore end at 499 at most.
    QVERIFY2(box->geometry().right() < page->width(), qPrintable(language));
    QVERIFY2(box->geometry().bottom() < page->height(), qPrintable(language));
    // A label narrower than its size hint would cut its text off.
    QVERIFY(caption->width() >= caption->sizeHint().width());
    // Measures the bare text, without the frame and the arrow of the box, so this is a lower limit
    // for the width.
    for (int item = 0; item < box->count(); ++item)
        QVERIFY2(box->width() > box->fontMetrics().horizontalAdvance(box->itemText(item)),
            qPrintable(box->itemText(item)));
}

void TestSettingsDialog::firstStartSpeaksTheSystemLanguage_data()
{
    QTest::addColumn<QLocale>("system");
    // An empty text here means that no language was stored before the start.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("addCaption");
    // Austria is given on purpose: the language decides, not the country.
    QTest::newRow("German system, first start") << QLocale(QLocale::German, QLocale::Austria) << QString()
                                                << "German" << QString::fromUtf8("Hinzufügen");
    QTest::newRow("Russian system, first start")
        << QLocale(QLocale::Russian) << QString() << "Russian" << QString::fromUtf8("Добавить");
    QTest::newRow("no file for the system's language") << QLocale(QLocale::Japanese) << QString() << "English"
                                                       << "Add";
    QTest::newRow("a language chosen before stays") << QLocale(QLocale::German) << "French"
                                                    << "French"
                                                    << "Ajouter";
}

void TestSettingsDialog::firstStartSpeaksTheSystemLanguage()
{
    QFETCH(QLocale, system);
    QFETCH(QString, stored);
    QFETCH(QString, language);
    QFETCH(QString, addCaption);
    // A QLocale made without arguments is the default of that moment, so this copy has to be taken
    // before the default is changed.
    const QLocale before;
    QLocale::setDefault(system);
    // A failed check leaves the function early. The guard puts the default back even then, as it
    // holds for the whole process and would colour the rows and tests that follow.
    const auto back = qScopeGuard([&] { QLocale::setDefault(before); });
    if (!stored.isEmpty())
        SettingsStore::writeText(QStringLiteral("cbLang"), stored);
    TestWindows windows;
    QCOMPARE(captionOf(windows.mainWindow, "addButton"), addCaption);
    // The language found from the system is stored as if it had been chosen, so later starts no
    // longer depend on the system's language.
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), language);
    QCOMPARE(windows.settings.value(Settings::Language), language);
}

// Creates the QApplication that the widgets need and runs the tests. The class has Q_OBJECT inside
// a .cpp file, which is why the generated code is included below it.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
