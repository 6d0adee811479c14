#include "fakedesktop.h"
#include "isolatedhome.h"
#include "settings/languagetexts.h"
#include "settings/settingsstore.h"
#include "testsupport.h"
#include "testwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace Quenara;

namespace {

constexpr RegistryRoot Root = RegistryRoot::CurrentUser;

QString Caption(QWidget &window, const char *button)
{
    return Child<QAbstractButton>(window, button)->text();
}

} // namespace

class TestSettingsDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartStoresOnlyTheLanguage();
    void optionsSurviveARestart();
    void languageFromTheListRelabelsAllWindows();
    void typedNameWithoutFileBringsBackEnglish();
    void emptyStoredLanguageMeansEnglish();
    void listsLanguageFilesOnly();
    void wrongTypeEndsTheRestoreButTheDialogWorks();
    void settingsMenuOpensTheFirstPage();

private:
    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
    std::unique_ptr<FakeDesktop> m_desktop;
};

void TestSettingsDialog::init()
{
    m_home = std::make_unique<QuenaraTest::IsolatedHome>();
    QVERIFY(m_home->isValid());
    m_desktop = std::make_unique<FakeDesktop>();
}

void TestSettingsDialog::cleanup()
{
    m_desktop.reset();
    m_home.reset();
    SetLangFile(QString());
}

void TestSettingsDialog::firstStartStoresOnlyTheLanguage()
{
    TestWindows windows;
    TFrmSettings &dialog = windows.FrmSettings;
    QVERIFY(dialog.playSoundWhenDone());
    QVERIFY(!dialog.shutdownWhenDone());
    QVERIFY(dialog.notifyOnNewVersion());
    QCOMPARE(Child<QComboBox>(dialog, "cbLang")->currentText(), QStringLiteral("English"));
    QCOMPARE(RegistryReadString(Root, sRegKey, QStringLiteral("cbLang")), QStringLiteral("English"));
    for (const char *option : {"CheckBox1", "CheckBox2", "cbxNotifyOnNewVersion"})
        QVERIFY2(!RegistryValueExists(Root, sRegKey, QString::fromLatin1(option)), option);
    QCOMPARE(LangFile(), LanguageFilePath(QStringLiteral("English")));
    QCOMPARE(dialog.size(), QSize(593, 337));
    QCOMPARE(Child<QTabWidget>(dialog, "PageControl1")->tabText(0), QStringLiteral("  General  "));
}

void TestSettingsDialog::optionsSurviveARestart()
{
    {
        TestWindows windows;
        Child<QCheckBox>(windows.FrmSettings, "CheckBox2")->click();
        Child<QCheckBox>(windows.FrmSettings, "cbxNotifyOnNewVersion")->click();
        QCOMPARE(RegistryReadBool(Root, sRegKey, QStringLiteral("CheckBox2")), true);
        QCOMPARE(RegistryReadBool(Root, sRegKey, QStringLiteral("cbxNotifyOnNewVersion")), false);
        QVERIFY(!RegistryValueExists(Root, sRegKey, QStringLiteral("CheckBox1")));
    }
    {
        TestWindows windows;
        QVERIFY(windows.FrmSettings.shutdownWhenDone());
        QVERIFY(!windows.FrmSettings.notifyOnNewVersion());
        QVERIFY(windows.FrmSettings.playSoundWhenDone());
        Child<QCheckBox>(windows.FrmSettings, "CheckBox2")->click();
    }
    TestWindows windows;
    QVERIFY(!windows.FrmSettings.shutdownWhenDone());
}

void TestSettingsDialog::languageFromTheListRelabelsAllWindows()
{
    {
        TestWindows windows;
        auto *languages = Child<QComboBox>(windows.FrmSettings, "cbLang");
        const int german = languages->findText(QStringLiteral("German"));
        QVERIFY(german >= 0);
        languages->setCurrentIndex(german);
        QCOMPARE(Caption(windows.Form1, "btnAddFiles"), QString::fromUtf8("Hinzufügen"));
        QCOMPARE(windows.FrmSettings.windowTitle(), QStringLiteral("Einstellungen"));
        QCOMPARE(Caption(windows.FrmUpdate2, "btnYes"), QStringLiteral("Ja"));
        QCOMPARE(Child<QTabWidget>(windows.FrmSettings, "PageControl1")->tabText(0),
            QStringLiteral("  Allgemein  "));
        QCOMPARE(RegistryReadString(Root, sRegKey, QStringLiteral("cbLang")), QStringLiteral("German"));
        QCOMPARE(
            SetLanguageVar(QStringLiteral("sMex8"), QStringLiteral("Completed!")), QStringLiteral("Fertig!"));
    }
    // The next start already shows the stored language.
    TestWindows windows;
    QCOMPARE(Caption(windows.Form1, "btnConvert"), QStringLiteral("Konvertieren"));
}

void TestSettingsDialog::typedNameWithoutFileBringsBackEnglish()
{
    RegistryWriteString(Root, sRegKey, QStringLiteral("cbLang"), QStringLiteral("Russian"));
    TestWindows windows;
    QCOMPARE(Caption(windows.Form1, "btnStop"), QString::fromUtf8("Стоп"));

    auto *languages = Child<QComboBox>(windows.FrmSettings, "cbLang");
    languages->lineEdit()->selectAll();
    QTest::keyClicks(languages->lineEdit(), QStringLiteral("Kl"));
    // Every intermediate text is stored and applied; none names a file, so the English texts show.
    QCOMPARE(RegistryReadString(Root, sRegKey, QStringLiteral("cbLang")), QStringLiteral("Kl"));
    QCOMPARE(Caption(windows.Form1, "btnStop"), QStringLiteral("Stop"));
    QCOMPARE(windows.FrmSettings.windowTitle(), QStringLiteral("Settings"));
}

void TestSettingsDialog::emptyStoredLanguageMeansEnglish()
{
    RegistryWriteString(Root, sRegKey, QStringLiteral("cbLang"), QString());
    TestWindows windows;
    QCOMPARE(Child<QComboBox>(windows.FrmSettings, "cbLang")->currentText(), QStringLiteral("English"));
    QCOMPARE(RegistryReadString(Root, sRegKey, QStringLiteral("cbLang")), QStringLiteral("English"));
}

void TestSettingsDialog::listsLanguageFilesOnly()
{
    const QString folder = m_home->path() + QStringLiteral("/Langs");
    for (const char *name : {"Alpha.ini", "beta.INI", ".hidden.ini", "pt.BR.ini", "notes.txt", "ini"})
        QVERIFY(QuenaraTest::WriteFile(folder + u'/' + QString::fromLatin1(name), "[Language]\n"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Folder.ini")));

    TestWindows windows;
    auto *languages = Child<QComboBox>(windows.FrmSettings, "cbLang");
    const int shipped = languages->count();
    windows.FrmSettings.ListLanguages(folder);
    QStringList listed;
    for (int i = shipped; i < languages->count(); ++i)
        listed << languages->itemText(i);
    listed.sort();
    QCOMPARE(listed,
        (QStringList {QStringLiteral(".hidden"), QStringLiteral("Alpha"), QStringLiteral("beta"),
            QStringLiteral("pt.BR")}));
    // Listing changes neither the text nor the stored language.
    QCOMPARE(languages->currentText(), QStringLiteral("English"));

    windows.FrmSettings.ListLanguages(m_home->path() + QStringLiteral("/missing"));
    QCOMPARE(languages->count(), shipped + 4);
}

void TestSettingsDialog::wrongTypeEndsTheRestoreButTheDialogWorks()
{
    RegistryWriteBool(Root, sRegKey, QStringLiteral("CheckBox1"), false);
    RegistryWriteString(Root, sRegKey, QStringLiteral("CheckBox2"), QStringLiteral("yes"));
    RegistryWriteBool(Root, sRegKey, QStringLiteral("cbxNotifyOnNewVersion"), false);
    RegistryWriteString(Root, sRegKey, QStringLiteral("cbLang"), QStringLiteral("German"));

    TestWindows windows;
    QCOMPARE(m_desktop->messages.size(), 1);
    QVERIFY(m_desktop->messages.first().text.contains(QStringLiteral("CheckBox2")));
    QVERIFY(!windows.FrmSettings.playSoundWhenDone()); // restored before the failure
    QVERIFY(windows.FrmSettings.notifyOnNewVersion()); // after it: initial state
    QCOMPARE(Caption(windows.Form1, "btnAddFiles"), QStringLiteral("Add")); // language not applied

    Child<QCheckBox>(windows.FrmSettings, "CheckBox2")->click();
    QCOMPARE(RegistryReadBool(Root, sRegKey, QStringLiteral("CheckBox2")), true);
}

void TestSettingsDialog::settingsMenuOpensTheFirstPage()
{
    TestWindows windows;
    auto *pages = Child<QTabWidget>(windows.FrmSettings, "PageControl1");
    pages->setCurrentIndex(1);
    int pageWhenShown = -1;
    bool wasModal = false;
    QTimer::singleShot(0, &windows.FrmSettings, [&] {
        pageWhenShown = pages->currentIndex();
        wasModal = windows.FrmSettings.isModal() && windows.FrmSettings.isVisible();
        Child<QPushButton>(windows.FrmSettings, "btnOK")->click();
    });
    windows.Form1.Settings1Click();
    QCOMPARE(pageWhenShown, 0);
    QVERIFY(wasModal);
    QVERIFY(!windows.FrmSettings.isVisible());
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
