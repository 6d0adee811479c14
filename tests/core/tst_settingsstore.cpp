#include "settings/settingsfileformat.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace Quenara;

namespace { } // namespace

class TestSettingsStore final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void absentValuesGiveTheirDefaults();
    void typesSurviveAFreshProcess();
    void wrongTypeFailsNamingTheValue_data();
    void wrongTypeFailsNamingTheValue();
    void readingRules();
    void snapshotAnswersEveryReadFromOneVersion();
    void fileStaysReadableAndEditable();
    void damagedFileKeepsReadableValuesAndACopy();
    void copyOfADamagedFileIsPrivate_data();
    void copyOfADamagedFileIsPrivate();
    void fullDiskLeavesThePreviousFile();
    void storingWhatIsStoredWritesNothing();
    void concurrentWritersNeverCorruptTheFile();
    void writeWhileAnotherProgramHoldsTheLock();
    void waitingWritesKeepTheirOrder();
    void waitingWritesAreStoredAtExit();
    void formatRoundTrip_data();
    void formatRoundTrip();

private:
    QuenaraTest::ProcessResult helper(const QStringList &arguments)
    {
        return QuenaraTest::runProgram(QStringLiteral(QUENARA_SETTINGS_HELPER), arguments, m_home->path());
    }
    QString settingsFile() const { return m_home->filePath(QStringLiteral(".config/Halvex/Quenara.conf")); }
    // The lock every running copy of the program takes to write the settings file; tryLock(0) on it is what
    // another program holding it looks like to the store.
    QString lockFile() const { return settingsFile() + QStringLiteral(".lock"); }
    // The values in the settings file, by their names without the key path.
    QMap<QString, QVariant> fileValues() const
    {
        QMap<QString, QVariant> values;
        const ParsedSettings parsed = parseSettingsText(QuenaraTest::readFileBytes(settingsFile()));
        for (auto it = parsed.values.cbegin(); it != parsed.values.cend(); ++it)
            values.insert(it.key().section(u'/', -1), it.value());
        return values;
    }

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestSettingsStore::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", m_home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral(".config")).toUtf8());
    QCOMPARE(SettingsStore::location(), settingsFile());
}

void TestSettingsStore::cleanup()
{
    // A test that failed while its lock was held leaves nothing waiting for the next one's file.
    QVERIFY(SettingsStore::flushPendingWrites(0));
}

void TestSettingsStore::absentValuesGiveTheirDefaults()
{
    QVERIFY(!SettingsStore::contains(QStringLiteral("ComboBox1")));
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 1);
    QCOMPARE(SettingsStore::readFlag(QStringLiteral("CheckBox1")), false);
    QCOMPARE(SettingsStore::readText(QStringLiteral("edOutputDir")), QString());
    // Reading creates nothing.
    QVERIFY(!QFileInfo::exists(settingsFile()));
}

void TestSettingsStore::typesSurviveAFreshProcess()
{
    SettingsStore::writeInteger(QStringLiteral("ComboBox1"), -7);
    SettingsStore::writeFlag(QStringLiteral("CheckBox1"), false);
    SettingsStore::writeFlag(QStringLiteral("CheckBox2"), true);
    const QString folder = QString::fromUtf8("/home/ann/Vidéos \"x\"\\y\n日本/");
    SettingsStore::writeText(QStringLiteral("edOutputDir"), folder);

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
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 33);
    QCOMPARE(helper({QStringLiteral("write-string"), QStringLiteral("cbLang"), QString()}).exitCode, 0);
    QVERIFY(SettingsStore::contains(QStringLiteral("cbLang")));
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QString());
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
        SettingsStore::writeText(name, QStringLiteral("14"));
    else
        SettingsStore::writeInteger(name, 14);

    try {
        if (asked == QStringLiteral("integer"))
            SettingsStore::readInteger(name);
        else if (asked == QStringLiteral("boolean"))
            SettingsStore::readFlag(name);
        else
            SettingsStore::readText(name);
        QFAIL("the read should have failed");
    } catch (const SettingsError &error) {
        QCOMPARE(error.valueName(), name);
        QVERIFY2(error.message().contains(QStringLiteral("'ComboBox1'")), qPrintable(error.message()));
    }
    // A writer replaces a value whatever its earlier type.
    SettingsStore::writeInteger(name, 3);
    QCOMPARE(SettingsStore::readInteger(name), 3);
}

void TestSettingsStore::readingRules()
{
    SettingsStore::writeInteger(QStringLiteral("CheckBox1"), 5);
    QCOMPARE(SettingsStore::readFlag(QStringLiteral("CheckBox1")), true);
    SettingsStore::writeInteger(QStringLiteral("CheckBox1"), -1);
    QCOMPARE(SettingsStore::readFlag(QStringLiteral("CheckBox1")), true);
    SettingsStore::writeFlag(QStringLiteral("CheckBox1"), false);
    QVERIFY(SettingsStore::contains(QStringLiteral("CheckBox1")));
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("CheckBox1")), 0);
    SettingsStore::writeFlag(QStringLiteral("CheckBox1"), true);
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("CheckBox1")), 1);
    SettingsStore::writeInteger(QStringLiteral("ComboBox1"), std::numeric_limits<qint32>::min());
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), std::numeric_limits<qint32>::min());
    // A text ends at its first zero character.
    SettingsStore::writeText(
        QStringLiteral("cbLang"), QStringLiteral("Ger") + QChar(u'\0') + QStringLiteral("man"));
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QStringLiteral("Ger"));
}

// A load reads the store once: what another copy writes meanwhile is seen from the next read after it.
void TestSettingsStore::snapshotAnswersEveryReadFromOneVersion()
{
    SettingsStore::writeInteger(QStringLiteral("ComboBox1"), 3);
    {
        const SettingsStore::ReadingSnapshot snapshot;
        QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 3);
        QCOMPARE(
            helper({QStringLiteral("write-int"), QStringLiteral("ComboBox1"), QStringLiteral("9")}).exitCode,
            0);
        QCOMPARE(helper({QStringLiteral("write-string"), QStringLiteral("cbLang"), QStringLiteral("German")})
                     .exitCode,
            0);
        const SettingsStore::ReadingSnapshot nested;
        QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 3);
        QVERIFY(!SettingsStore::contains(QStringLiteral("cbLang")));
    }
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 9);
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QStringLiteral("German"));
}

void TestSettingsStore::fileStaysReadableAndEditable()
{
    SettingsStore::writeInteger(QStringLiteral("ComboBox1"), 14);
    SettingsStore::writeText(QStringLiteral("edOutputDir"), QStringLiteral("/home/ann/Out/"));
    const QByteArray text = QuenaraTest::readFileBytes(settingsFile());
    QVERIFY2(text.contains("[Software\\Halvex\\Quenara]\nComboBox1=14\nedOutputDir=\"/home/ann/Out/\"\n"),
        text.constData());

    // A person edits it: other letter case, blanks, comments, CR LF line ends.
    QVERIFY(QuenaraTest::writeFile(settingsFile(),
        "# mine\r\n[ software\\halvex\\quenara ]\r\n  combobox1 = 33 \r\n; note\r\n"
        "CheckBox2=1\r\nedOutputDir = \"/srv/media/\"\r\n"));
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 33);
    QCOMPARE(SettingsStore::readFlag(QStringLiteral("CheckBox2")), true);
    QCOMPARE(SettingsStore::readText(QStringLiteral("edOutputDir")), QStringLiteral("/srv/media/"));
    // Writing a name in another letter case replaces the value rather than adding a second one.
    SettingsStore::writeInteger(QStringLiteral("ComboBox1"), 2);
    QCOMPARE(QuenaraTest::readFileBytes(settingsFile()).count("ComboBox1="), 1);
    QVERIFY(!QuenaraTest::readFileBytes(settingsFile()).contains("combobox1"));
}

void TestSettingsStore::damagedFileKeepsReadableValuesAndACopy()
{
    const QByteArray damaged
        = "[Software\\Halvex\\Quenara]\nComboBox1=33\n\xff\xfe garbage \x01\nCheckBox1=\"unterminated\n"
          "CheckBox2=99999999999\nedOutputDir=\"/srv/\"\n";
    QVERIFY(QuenaraTest::writeFile(settingsFile(), damaged));

    QStringList told;
    SettingsStore::setProblemHandler([&told](const SettingsStore::Problem &problem) {
        QCOMPARE(problem.kind, SettingsStore::Problem::Damaged);
        told << problem.settingsFile << problem.keptCopy;
    });
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 33);
    QCOMPARE(SettingsStore::readText(QStringLiteral("edOutputDir")), QStringLiteral("/srv/"));
    QVERIFY(!SettingsStore::contains(QStringLiteral("CheckBox1")));
    QVERIFY(!SettingsStore::contains(QStringLiteral("CheckBox2")));
    SettingsStore::writeInteger(QStringLiteral("ComboBox1"), 5);
    SettingsStore::setProblemHandler({});

    QCOMPARE(told.size(), 2); // once, however many operations met the damage
    QCOMPARE(told.at(0), settingsFile());
    QVERIFY(told.at(1).startsWith(settingsFile() + QStringLiteral(".damaged-")));
    QCOMPARE(QuenaraTest::readFileBytes(told.at(1)), damaged);
    // The rewritten file holds the readable values and nothing damaged.
    const ParsedSettings rewritten = parseSettingsText(QuenaraTest::readFileBytes(settingsFile()));
    QCOMPARE(rewritten.damagedLines, 0);
    QCOMPARE(rewritten.values.size(), 2);
}

void TestSettingsStore::copyOfADamagedFileIsPrivate_data()
{
    QTest::addColumn<QString>("setting");
    QTest::newRow("a private settings file") << QStringLiteral("file");
    QTest::newRow("a link to a private file") << QStringLiteral("link");
    QTest::newRow("a link planted under the copy's name") << QStringLiteral("planted");
}

// The copy is readable by its owner only from the moment it exists, whatever the settings file's mode,
// and a link under the copy's name is replaced, never written through.
void TestSettingsStore::copyOfADamagedFileIsPrivate()
{
    QFETCH(QString, setting);
    const QByteArray damaged = "[Software\\Halvex\\Quenara]\nComboBox1=33\n\xff\xfe garbage\n";
    const QString privateFile = m_home->filePath(QStringLiteral("private/secrets.conf"));
    QVERIFY(QuenaraTest::writeFile(privateFile, damaged));
    QVERIFY(QFile::setPermissions(privateFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).path()));
    if (setting == QStringLiteral("link"))
        QVERIFY(QFile::link(privateFile, settingsFile()));
    else
        QVERIFY(QFile::copy(privateFile, settingsFile()));
    QVERIFY(QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString copy = settingsFile() + QStringLiteral(".damaged-")
        + QString::fromLatin1(QCryptographicHash::hash(damaged, QCryptographicHash::Sha256).toHex().left(16));
    const QString elsewhere = m_home->filePath(QStringLiteral("shared/readable-by-all"));
    QVERIFY(QDir().mkpath(QFileInfo(elsewhere).path()));
    if (setting == QStringLiteral("planted"))
        QVERIFY(QFile::link(elsewhere, copy));

    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 33);

    const QFileInfo kept(copy);
    QVERIFY(!kept.isSymLink());
    QVERIFY(kept.isFile());
    QCOMPARE(QuenaraTest::readFileBytes(copy), damaged);
    struct stat status
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(copy).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    QVERIFY(!QFileInfo::exists(elsewhere));
    // Nothing else appeared beside the settings.
    QCOMPARE(
        QDir(QFileInfo(settingsFile()).path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
        2);
}

void TestSettingsStore::storingWhatIsStoredWritesNothing()
{
    // Every write replaces the file through a new one, so a write shows as a new file.
    const auto fileId = [this] {
        struct stat status
        {
        };
        return ::stat(QFile::encodeName(settingsFile()).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    SettingsStore::writeText(QStringLiteral("cbLang"), QStringLiteral("German"));
    const ino_t written = fileId();
    QVERIFY(written != 0);
    SettingsStore::writeText(QStringLiteral("cbLang"), QStringLiteral("German"));
    QCOMPARE(fileId(), written);
    // The same text stored as another type, or under a name in other letter case, is a change.
    SettingsStore::writeText(QStringLiteral("CBLANG"), QStringLiteral("German"));
    QVERIFY(fileId() != written);
    const ino_t renamed = fileId();
    SettingsStore::writeInteger(QStringLiteral("CBLANG"), 1);
    QVERIFY(fileId() != renamed);
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("cbLang")), 1);
}

void TestSettingsStore::fullDiskLeavesThePreviousFile()
{
    SettingsStore::writeText(QStringLiteral("edOutputDir"), QStringLiteral("/home/ann/Out/"));
    const QByteArray before = QuenaraTest::readFileBytes(settingsFile());

    // The new file may not grow past 64 bytes: the write fails part-way, as on a full disk.
    const auto result = helper({QStringLiteral("--file-size-limit"), QStringLiteral("64"),
        QStringLiteral("write-string"), QStringLiteral("edOutputDir"), QString(500, u'x')});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.standardOutput.contains("Failed to set data for 'edOutputDir'"),
        result.standardOutput.constData());
    QCOMPARE(QuenaraTest::readFileBytes(settingsFile()), before);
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
    const ParsedSettings parsed = parseSettingsText(QuenaraTest::readFileBytes(settingsFile()));
    QCOMPARE(parsed.damagedLines, 0);
    // Every writer's last value is there: no write was lost to another.
    for (const char *name : {"First", "Second", "Third"})
        QCOMPARE(SettingsStore::readText(QString::fromUtf8(name)), QStringLiteral("v39"));
}

// The window's thread never waits for another program's lock: the write returns while the lock is held
// (waiting for it would end in an error), this program reads its own value at once, and the value reaches
// the file when the lock is free, beside what the other program wrote meanwhile.
void TestSettingsStore::writeWhileAnotherProgramHoldsTheLock()
{
    SettingsStore::writeText(QStringLiteral("edOutputDir"), QStringLiteral("/home/ann/Out/"));
    QLockFile other(lockFile());
    QVERIFY(other.tryLock(0));

    SettingsStore::writeText(QStringLiteral("cbLang"), QStringLiteral("German"));
    SettingsStore::writeFlag(QStringLiteral("CheckBox2"), true);
    QCOMPARE(SettingsStore::pendingWrites(), 2);
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QStringLiteral("German"));
    QVERIFY(SettingsStore::readFlag(QStringLiteral("CheckBox2")));
    QVERIFY(SettingsStore::contains(QStringLiteral("CBLANG")));
    QVERIFY(!fileValues().contains(QStringLiteral("cbLang")));

    // The program holding the lock writes the file: its values are seen, and are kept by the flush.
    QSettings::SettingsMap values = parseSettingsText(QuenaraTest::readFileBytes(settingsFile())).values;
    const QString outputDir = values.firstKey();
    values.insert(QString(outputDir).replace(QStringLiteral("edOutputDir"), QStringLiteral("ComboBox1")), 12);
    QVERIFY(QuenaraTest::writeFile(settingsFile(), formatSettingsText(values)));
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 12);
    QCOMPARE(SettingsStore::readText(QStringLiteral("cbLang")), QStringLiteral("German"));

    other.unlock();
    QTRY_COMPARE_WITH_TIMEOUT(SettingsStore::pendingWrites(), 0, 300000);
    const QMap<QString, QVariant> stored = fileValues();
    QCOMPARE(stored.value(QStringLiteral("cbLang")), QVariant(QStringLiteral("German")));
    QCOMPARE(stored.value(QStringLiteral("CheckBox2")), QVariant(1));
    QCOMPARE(stored.value(QStringLiteral("ComboBox1")), QVariant(12));
    QCOMPARE(stored.value(QStringLiteral("edOutputDir")), QVariant(QStringLiteral("/home/ann/Out/")));
    QCOMPARE(helper({QStringLiteral("read-string"), QStringLiteral("cbLang")}).standardOutput,
        QByteArray("German\n"));
}

// A later write of a value takes the place of the waiting one, under the name it gives, and the waiting
// writes go to the file in their order: before the next write when the lock is free by then.
void TestSettingsStore::waitingWritesKeepTheirOrder()
{
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).absolutePath()));
    QLockFile other(lockFile());
    QVERIFY(other.tryLock(0));
    SettingsStore::writeText(QStringLiteral("edOutputDir"), QStringLiteral("/a/"));
    SettingsStore::writeText(QStringLiteral("cbLang"), QStringLiteral("German"));
    SettingsStore::writeText(QStringLiteral("edOutputDir"), QStringLiteral("/b/"));
    SettingsStore::writeInteger(QStringLiteral("CBLANG"), 3);
    QCOMPARE(SettingsStore::pendingWrites(), 2);
    QCOMPARE(SettingsStore::readText(QStringLiteral("edOutputDir")), QStringLiteral("/b/"));
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("cbLang")), 3);
    QVERIFY(!QFileInfo::exists(settingsFile()));

    // No event loop has run: the next write finds the lock free and stores the waiting ones first.
    other.unlock();
    SettingsStore::writeFlag(QStringLiteral("CheckBox1"), true);
    QCOMPARE(SettingsStore::pendingWrites(), 0);
    const QMap<QString, QVariant> expected {{QStringLiteral("edOutputDir"), QStringLiteral("/b/")},
        {QStringLiteral("CBLANG"), 3}, {QStringLiteral("CheckBox1"), 1}};
    QCOMPARE(fileValues(), expected);
}

// A program that ends with writes waiting stores them, waiting for the lock then.
void TestSettingsStore::waitingWritesAreStoredAtExit()
{
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).absolutePath()));
    QLockFile other(lockFile());
    QVERIFY(other.tryLock(0));
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral(".config")));
    writer.setProcessEnvironment(environment);
    writer.start(QStringLiteral(QUENARA_SETTINGS_HELPER),
        {QStringLiteral("write-string"), QStringLiteral("cbLang"), QStringLiteral("French")});
    // The helper says so when its write waits, then ends.
    QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine() || writer.state() == QProcess::NotRunning, 300000);
    QCOMPARE(writer.readLine(), QByteArray("waiting\n"));
    QVERIFY(!QFileInfo::exists(settingsFile()));
    other.unlock();
    QVERIFY(writer.waitForFinished(300000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(fileValues().value(QStringLiteral("cbLang")), QVariant(QStringLiteral("French")));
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
    const ParsedSettings parsed = parseSettingsText(formatSettingsText(values));
    QCOMPARE(parsed.damagedLines, 0);
    QCOMPARE(parsed.values, values);
    QCOMPARE(parsed.values.first().typeId(),
        value.typeId() == QMetaType::Int ? QMetaType::Int : QMetaType::QString);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
