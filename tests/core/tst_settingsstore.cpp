#include "settings/settingsfileformat.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Quenara;

namespace {

constexpr RegistryRoot Root = RegistryRoot::CurrentUser;

} // namespace

class TestSettingsStore final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void absentValuesGiveTheirDefaults();
    void typesSurviveAFreshProcess();
    void wrongTypeFailsNamingTheValue_data();
    void wrongTypeFailsNamingTheValue();
    void readingRules();
    void fileStaysReadableAndEditable();
    void damagedFileKeepsReadableValuesAndACopy();
    void fullDiskLeavesThePreviousFile();
    void concurrentWritersNeverCorruptTheFile();
    void formatRoundTrip_data();
    void formatRoundTrip();

private:
    QuenaraTest::ProcessResult helper(const QStringList &arguments)
    {
        return QuenaraTest::RunProgram(QStringLiteral(QUENARA_SETTINGS_HELPER), arguments, m_home->path());
    }
    QString settingsFile() const { return m_home->filePath(QStringLiteral(".config/Halvex/Quenara.conf")); }

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestSettingsStore::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", m_home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral(".config")).toUtf8());
    QCOMPARE(SettingsLocation(), settingsFile());
}

void TestSettingsStore::absentValuesGiveTheirDefaults()
{
    QVERIFY(!RegistryValueExists(Root, sRegKey, QStringLiteral("ComboBox1")));
    QCOMPARE(RegistryReadInteger(Root, sRegKey, QStringLiteral("ComboBox1")), 1);
    QCOMPARE(RegistryReadBool(Root, sRegKey, QStringLiteral("CheckBox1")), false);
    QCOMPARE(RegistryReadString(Root, sRegKey, QStringLiteral("edOutputDir")), QString());
    // Reading creates nothing.
    QVERIFY(!QFileInfo::exists(settingsFile()));
}

void TestSettingsStore::typesSurviveAFreshProcess()
{
    RegistryWriteInteger(Root, sRegKey, QStringLiteral("ComboBox1"), -7);
    RegistryWriteBool(Root, sRegKey, QStringLiteral("CheckBox1"), false);
    RegistryWriteBool(Root, sRegKey, QStringLiteral("CheckBox2"), true);
    const QString folder = QString::fromUtf8("/home/ann/Vidéos \"x\"\\y\n日本/");
    RegistryWriteString(Root, sRegKey, QStringLiteral("edOutputDir"), folder);

    QCOMPARE(
        helper({QStringLiteral("read-int"), QStringLiteral("ComboBox1")}).standardOutput, QByteArray("-7\n"));
    QCOMPARE(helper({QStringLiteral("read-bool"), QStringLiteral("CheckBox1")}).standardOutput,
        QByteArray("false\n"));
    QCOMPARE(
        helper({QStringLiteral("exists"), QStringLiteral("CheckBox1")}).standardOutput, QByteArray("true\n"));
    QCOMPARE(helper({QStringLiteral("read-bool"), QStringLiteral("CheckBox2")}).standardOutput,
        QByteArray("true\n"));
    QCOMPARE(QString::fromUtf8(
                 helper({QStringLiteral("read-string"), QStringLiteral("edOutputDir")}).standardOutput),
        folder + u'\n');

    // And the other way: what another process wrote is seen at once, nothing is cached.
    QCOMPARE(
        helper({QStringLiteral("write-int"), QStringLiteral("ComboBox1"), QStringLiteral("33")}).exitCode, 0);
    QCOMPARE(RegistryReadInteger(Root, sRegKey, QStringLiteral("ComboBox1")), 33);
    QCOMPARE(helper({QStringLiteral("write-string"), QStringLiteral("cbLang"), QString()}).exitCode, 0);
    QVERIFY(RegistryValueExists(Root, sRegKey, QStringLiteral("cbLang")));
    QCOMPARE(RegistryReadString(Root, sRegKey, QStringLiteral("cbLang")), QString());
}

void TestSettingsStore::wrongTypeFailsNamingTheValue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::newRow("integer from text") << "string"
                                       << "integer";
    QTest::newRow("boolean from text") << "string"
                                       << "boolean";
    QTest::newRow("text from integer") << "integer"
                                       << "string";
}

void TestSettingsStore::wrongTypeFailsNamingTheValue()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    const QString name = QStringLiteral("ComboBox1");
    if (stored == QStringLiteral("string"))
        RegistryWriteString(Root, sRegKey, name, QStringLiteral("14"));
    else
        RegistryWriteInteger(Root, sRegKey, name, 14);

    try {
        if (asked == QStringLiteral("integer"))
            RegistryReadInteger(Root, sRegKey, name);
        else if (asked == QStringLiteral("boolean"))
            RegistryReadBool(Root, sRegKey, name);
        else
            RegistryReadString(Root, sRegKey, name);
        QFAIL("the read should have failed");
    } catch (const SettingsError &error) {
        QCOMPARE(error.valueName(), name);
        QVERIFY2(error.message().contains(QStringLiteral("'ComboBox1'")), qPrintable(error.message()));
    }
    // A writer replaces a value whatever its earlier type.
    RegistryWriteInteger(Root, sRegKey, name, 3);
    QCOMPARE(RegistryReadInteger(Root, sRegKey, name), 3);
}

void TestSettingsStore::readingRules()
{
    RegistryWriteInteger(Root, sRegKey, QStringLiteral("CheckBox1"), 5);
    QCOMPARE(RegistryReadBool(Root, sRegKey, QStringLiteral("CheckBox1")), true);
    RegistryWriteInteger(Root, sRegKey, QStringLiteral("CheckBox1"), -1);
    QCOMPARE(RegistryReadBool(Root, sRegKey, QStringLiteral("CheckBox1")), true);
    RegistryWriteBool(Root, sRegKey, QStringLiteral("CheckBox1"), false);
    QVERIFY(RegistryValueExists(Root, sRegKey, QStringLiteral("CheckBox1")));
    QCOMPARE(RegistryReadInteger(Root, sRegKey, QStringLiteral("CheckBox1")), 0);
    RegistryWriteBool(Root, sRegKey, QStringLiteral("CheckBox1"), true);
    QCOMPARE(RegistryReadInteger(Root, sRegKey, QStringLiteral("CheckBox1")), 1);
    RegistryWriteInteger(Root, sRegKey, QStringLiteral("ComboBox1"), std::numeric_limits<qint32>::min());
    QCOMPARE(
        RegistryReadInteger(Root, sRegKey, QStringLiteral("ComboBox1")), std::numeric_limits<qint32>::min());
    // A text ends at its first zero character.
    RegistryWriteString(Root, sRegKey, QStringLiteral("cbLang"),
        QStringLiteral("Ger") + QChar(u'\0') + QStringLiteral("man"));
    QCOMPARE(RegistryReadString(Root, sRegKey, QStringLiteral("cbLang")), QStringLiteral("Ger"));
}

void TestSettingsStore::fileStaysReadableAndEditable()
{
    RegistryWriteInteger(Root, sRegKey, QStringLiteral("ComboBox1"), 14);
    RegistryWriteString(Root, sRegKey, QStringLiteral("edOutputDir"), QStringLiteral("/home/ann/Out/"));
    const QByteArray text = QuenaraTest::ReadFileBytes(settingsFile());
    QVERIFY2(text.contains("[Software\\Halvex\\Quenara]\nComboBox1=14\nedOutputDir=\"/home/ann/Out/\"\n"),
        text.constData());

    // A person edits it: other letter case, blanks, comments, CR LF line ends.
    QVERIFY(QuenaraTest::WriteFile(settingsFile(),
        "# mine\r\n[ software\\halvex\\quenara ]\r\n  combobox1 = 33 \r\n; note\r\n"
        "CheckBox2=1\r\nedOutputDir = \"/srv/media/\"\r\n"));
    QCOMPARE(RegistryReadInteger(Root, sRegKey, QStringLiteral("ComboBox1")), 33);
    QCOMPARE(RegistryReadBool(Root, sRegKey, QStringLiteral("CheckBox2")), true);
    QCOMPARE(RegistryReadString(Root, sRegKey, QStringLiteral("edOutputDir")), QStringLiteral("/srv/media/"));
    // Writing a name in another letter case replaces the value rather than adding a second one.
    RegistryWriteInteger(Root, sRegKey, QStringLiteral("ComboBox1"), 2);
    QCOMPARE(QuenaraTest::ReadFileBytes(settingsFile()).count("ComboBox1="), 1);
    QVERIFY(!QuenaraTest::ReadFileBytes(settingsFile()).contains("combobox1"));
}

void TestSettingsStore::damagedFileKeepsReadableValuesAndACopy()
{
    const QByteArray damaged
        = "[Software\\Halvex\\Quenara]\nComboBox1=33\n\xff\xfe garbage \x01\nCheckBox1=\"unterminated\n"
          "CheckBox2=99999999999\nedOutputDir=\"/srv/\"\n";
    QVERIFY(QuenaraTest::WriteFile(settingsFile(), damaged));

    QStringList told;
    SetSettingsDamageHandler([&told](const QString &file, const QString &copy) { told << file << copy; });
    QCOMPARE(RegistryReadInteger(Root, sRegKey, QStringLiteral("ComboBox1")), 33);
    QCOMPARE(RegistryReadString(Root, sRegKey, QStringLiteral("edOutputDir")), QStringLiteral("/srv/"));
    QVERIFY(!RegistryValueExists(Root, sRegKey, QStringLiteral("CheckBox1")));
    QVERIFY(!RegistryValueExists(Root, sRegKey, QStringLiteral("CheckBox2")));
    RegistryWriteInteger(Root, sRegKey, QStringLiteral("ComboBox1"), 5);
    SetSettingsDamageHandler({});

    QCOMPARE(told.size(), 2); // once, however many operations met the damage
    QCOMPARE(told.at(0), settingsFile());
    QVERIFY(told.at(1).startsWith(settingsFile() + QStringLiteral(".damaged-")));
    QCOMPARE(QuenaraTest::ReadFileBytes(told.at(1)), damaged);
    // The rewritten file holds the readable values and nothing damaged.
    const ParsedSettings rewritten = ParseSettingsText(QuenaraTest::ReadFileBytes(settingsFile()));
    QCOMPARE(rewritten.damagedLines, 0);
    QCOMPARE(rewritten.values.size(), 2);
}

void TestSettingsStore::fullDiskLeavesThePreviousFile()
{
    RegistryWriteString(Root, sRegKey, QStringLiteral("edOutputDir"), QStringLiteral("/home/ann/Out/"));
    const QByteArray before = QuenaraTest::ReadFileBytes(settingsFile());

    // The new file may not grow past 64 bytes: the write fails part-way, as on a full disk.
    const auto result = helper({QStringLiteral("--file-size-limit"), QStringLiteral("64"),
        QStringLiteral("write-string"), QStringLiteral("edOutputDir"), QString(500, u'x')});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.standardOutput.contains("Failed to set data for 'edOutputDir'"),
        result.standardOutput.constData());
    QCOMPARE(QuenaraTest::ReadFileBytes(settingsFile()), before);
    QCOMPARE(QDir(QFileInfo(settingsFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("Quenara.conf")});
}

void TestSettingsStore::concurrentWritersNeverCorruptTheFile()
{
    const QString program = QStringLiteral(QUENARA_SETTINGS_HELPER);
    QList<QProcess *> writers;
    for (const char *name : {"First", "Second", "Third"}) {
        auto *process = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral(".config")));
        process->setProcessEnvironment(environment);
        process->start(program,
            {QStringLiteral("write-string"), QString::fromUtf8(name), QStringLiteral("v"),
                QStringLiteral("40")});
        writers << process;
    }
    for (QProcess *process : writers) {
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
    }
    const ParsedSettings parsed = ParseSettingsText(QuenaraTest::ReadFileBytes(settingsFile()));
    QCOMPARE(parsed.damagedLines, 0);
    // Every writer's last value is there: no write was lost to another.
    for (const char *name : {"First", "Second", "Third"})
        QCOMPARE(RegistryReadString(Root, sRegKey, QString::fromUtf8(name)), QStringLiteral("v39"));
}

void TestSettingsStore::formatRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("zero") << QVariant(0);
    QTest::newRow("largest") << QVariant(std::numeric_limits<qint32>::max());
    QTest::newRow("empty text") << QVariant(QString());
    QTest::newRow("digits as text") << QVariant(QStringLiteral("14"));
    QTest::newRow("escapes") << QVariant(QStringLiteral("a\\b\"c\r\n\t\x01;=[x]"));
    QTest::newRow("non-ASCII") << QVariant(QString::fromUtf8("Ünïcødé 日本 €"));
}

void TestSettingsStore::formatRoundTrip()
{
    QFETCH(QVariant, value);
    QSettings::SettingsMap values;
    values.insert(QStringLiteral("Software/Halvex/Quenara/Name"), value);
    values.insert(QStringLiteral("Software/Halvex/Quenara/odd name=\"x\""), 1);
    const ParsedSettings parsed = ParseSettingsText(FormatSettingsText(values));
    QCOMPARE(parsed.damagedLines, 0);
    QCOMPARE(parsed.values, values);
    QCOMPARE(parsed.values.first().typeId(),
        value.typeId() == QMetaType::Int ? QMetaType::Int : QMetaType::QString);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
