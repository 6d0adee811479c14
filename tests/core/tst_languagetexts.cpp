/*
 * Follows a language file from its bytes to the texts the program shows: decoding, the rules for
 * sections and keys, the choice of the current file, the shipped translations and the folders
 * searched. The tests hand small files to LanguageTable directly, or write them to disk, choose
 * them with setCurrentLanguageFile() and look keys up with uiText(). A lookup that finds nothing
 * returns the default it was given, so a missing entry shows as that default. The chosen file is
 * state shared by the tests, which is why cleanup() resets it after each one.
 */
#include "conversion/rowstate.h"
#include "isolatedhome.h"
#include "settings/languagetable.h"
#include "settings/languagetexts.h"
#include "settings/uitexts.h"
#include "settingsdialog.h"
#include "testsupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Quenara;

class TestLanguageTexts final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readerRules_data();
    void readerRules();
    void encodings_data();
    void encodings();
    void windows1252Bytes_data();
    void windows1252Bytes();
    void keysMatchWithoutRegardToCase_data();
    void keysMatchWithoutRegardToCase();
    void lookupFollowsTheCurrentFile();
    void hostileFilesNeverCrash();
    void shippedLanguagesAreComplete();
    void usersLanguageFilesComeFirst_data();
    void usersLanguageFilesComeFirst();

private:
    // Writes to the same Test.ini each time, so a second call within a test replaces the first
    // file. The new content counts only once the path is passed to setCurrentLanguageFile() again.
    QString languageFile(const QByteArray &bytes)
    {
        QString path = m_dir->filePath(QStringLiteral("Test.ini"));
        // QVERIFY cannot be used here: on failure it returns without a value, which a function
        // returning QString does not allow.
        if (!QuenaraTest::writeFile(path, bytes))
            qFatal("cannot write the language file");
        return path;
    }

    // Owns the folder that holds Test.ini; destroying the object also deletes the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and, for data-driven tests, before each row, so no
// row sees the files of another.
void TestLanguageTexts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Runs after a failed row too. Without it the next row would start with the texts of the last
// chosen file, and lookupFollowsTheCurrentFile() relies on starting with none.
void TestLanguageTexts::cleanup()
{
    setCurrentLanguageFile(QString());
}

// The expected text tells two cases apart: "DEFAULT" means the entry was not found, while an empty
// text means it was found with nothing after the equals sign.
void TestLanguageTexts::readerRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");

    const QByteArray key = "Form1.btnConvert.Caption";
    // Adding a QByteArray makes the whole cell one. A bare literal would be stored as a QString
    // and not fit the column, which is just what the "expected" cells rely on.
    QTest::newRow("one entry") << "[Language]\nForm1.btnConvert.Caption=Go\n" + QByteArray() << "Go";
    QTest::newRow("lower-case key, blanks around the equals sign")
        << QByteArray("[Language]\n  form1.btnconvert.caption   =   Go now  \n") << "Go now";
    QTest::newRow("section name in another case, with blanks")
        << QByteArray("[ LANGUAGE ]\n" + key + "=Go\n") << "Go";
    QTest::newRow("present and empty") << QByteArray("[Language]\n" + key + "=\n") << "";
    // One matching pair of quotes is removed after the blanks around the value are, so blanks
    // inside the quotes survive. The rows below set the limit: the two quotes must be the same
    // character, and a single quote cannot be both opening and closing.
    QTest::newRow("double quotes") << QByteArray("[Language]\n" + key + "=\" Go \"\n") << " Go ";
    QTest::newRow("single quotes") << QByteArray("[Language]\n" + key + "='Go'\n") << "Go";
    QTest::newRow("unmatched quotes stay") << QByteArray("[Language]\n" + key + "=\"Go'\n") << "\"Go'";
    QTest::newRow("lone quote stays") << QByteArray("[Language]\n" + key + "=\"\n") << "\"";
    QTest::newRow("missing key") << QByteArray("[Language]\nForm1.btnStop.Caption=Halt\n") << "DEFAULT";
    QTest::newRow("missing section") << QByteArray(key + "=Go\n") << "DEFAULT";
    QTest::newRow("key in another section")
        << QByteArray("[Other]\n" + key + "=No\n[Language]\nx=y\n") << "DEFAULT";
    // A second section of the same name is not merged into the first: the key stands only in the
    // later one, so the lookup gives the default.
    QTest::newRow("first section of the name counts")
        << QByteArray("[Language]\na=b\n[Other]\n[Language]\n" + key + "=Late\n") << "DEFAULT";
    QTest::newRow("first entry counts")
        << QByteArray("[Language]\n" + key + "=One\n" + key + "=Two\n") << "One";
    QTest::newRow("CR line ends") << QByteArray("[Language]\r" + key + "=Go\rnext=x\r") << "Go";
    QTest::newRow("CR LF line ends") << QByteArray("[Language]\r\n" + key + "=Go\r\n") << "Go";
    QTest::newRow("no line end at the end") << QByteArray("[Language]\n" + key + "=Go") << "Go";
    // "[Language" without its closing bracket must not open the section. If it did, the proper
    // section after it would be the second of that name and its key would be lost under the rule
    // above.
    QTest::newRow("malformed lines skipped")
        << QByteArray("junk\n[Language\n=novalue\n[Language]\nno equals here\n" + key + "=Go\n") << "Go";
    QTest::newRow("equals sign inside the text") << QByteArray("[Language]\n" + key + "=a=b\n") << "a=b";
    // Of the 3000 characters the first 2047 are kept; the entry is shortened, not dropped.
    QTest::newRow("long text cut at 2047")
        << QByteArray("[Language]\n" + key + "=" + QByteArray(3000, 'x') + "\n") << QString(2047, u'x');
}

void TestLanguageTexts::readerRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    const QString key = QStringLiteral("Form1.btnConvert.Caption");
    // The same bytes are read twice, here straight from memory and below through a file and
    // uiText(), so both ways must follow the same rules.
    QCOMPARE(LanguageTable::fromBytes(file).text(key, QStringLiteral("DEFAULT")), expected);
    setCurrentLanguageFile(languageFile(file));
    QCOMPARE(uiText(key, QStringLiteral("DEFAULT")), expected);
}

void TestLanguageTexts::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    // The dash and the euro sign lie outside Latin-1, so a reader that took the Windows-1252 bytes
    // for Latin-1 would fail here.
    const QString text = QString::fromUtf8("[Language]\r\nsMex5=Arrêté – «fin» €\r\n");
    QByteArray utf16le("\xff\xfe", 2);
    QByteArray utf16be("\xfe\xff", 2);
    // Splits each UTF-16 unit into its two bytes. The euro sign, U+20AC, becomes AC 20 in the
    // little-endian file and 20 AC in the big-endian one.
    for (const QChar c : text) {
        utf16le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    QTest::newRow("UTF-16 LE with mark") << utf16le;
    QTest::newRow("UTF-16 BE with mark") << utf16be;
    QTest::newRow("UTF-8 with mark") << "\xef\xbb\xbf" + text.toUtf8();
    QTest::newRow("UTF-8") << text.toUtf8();
    // The literal is split before "fin" because a hex escape takes in as many hex digits as follow
    // it, and the "f" would become part of \xab.
    QTest::newRow("Windows-1252") << QByteArray("[Language]\r\nsMex5=Arr\xeat\xe9 \x96 \xab"
                                                "fin\xbb \x80\r\n");
}

void TestLanguageTexts::encodings()
{
    QFETCH(QByteArray, file);
    setCurrentLanguageFile(languageFile(file));
    QCOMPARE(
        uiText(QStringLiteral("sMex5"), QStringLiteral("Stopped")), QString::fromUtf8("Arrêté – «fin» €"));
}

void TestLanguageTexts::windows1252Bytes_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("character");
    // 0x80 to 0x9F; the five bytes Windows-1252 leaves unassigned stand for themselves.
    constexpr char16_t high[] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
        0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D,
        0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Bytes up to 0x9F take their character from the table, so 0x80 gives U+20AC and 0x9F, at
    // index 31, gives U+0178. From 0xA0 on the byte is the code point itself: 0xE9 gives U+00E9.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const int character = byte <= 0x9F ? int(high[byte - 0x80]) : byte;
        QTest::addRow("0x%02X", byte) << byte << character;
    }
}

// Every byte that cannot be UTF-8 where it stands, between plain letters.
void TestLanguageTexts::windows1252Bytes()
{
    QFETCH(int, byte);
    QFETCH(int, character);
    // A lead byte would need a continuation byte after it, and "b" is none; a continuation byte
    // would need a lead byte before it, and "a" is none. The text is thus never valid UTF-8 and
    // has to be read as Windows-1252.
    const QByteArray bytes = QByteArray("a") + char(byte) + QByteArray("b");
    const QString expected = QStringLiteral("a") + QChar(char16_t(character)) + QStringLiteral("b");
    QCOMPARE(LanguageTable::decode(bytes), expected);
}

void TestLanguageTexts::keysMatchWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("fileKey");
    QTest::addColumn<QString>("lookedUp");
    QTest::addColumn<bool>("found");
    QTest::newRow("same") << "sMex1"
                          << "sMex1" << true;
    QTest::newRow("upper and lower case") << "SMEX1"
                                          << "smex1" << true;
    QTest::newRow("accented letters") << "ÉtÉ.Été"
                                      << "été.ÉTÉ" << true;
    QTest::newRow("Greek and Cyrillic") << "ΣΩ.Ключ"
                                        << "σω.кЛЮЧ" << true;
    // Case is matched letter by letter, so "ß" does not equal "SS" although that is its usual
    // upper-case spelling.
    QTest::newRow("one letter for two stays apart") << "Straße"
                                                    << "STRASSE" << false;
    // Blanks around a key are dropped when the file is read, as readerRules() shows, but not from
    // the key being looked up.
    QTest::newRow("blanks around the looked-up key") << "sMex1"
                                                     << " sMex1 " << false;
    QTest::newRow("blanks inside count") << "s Mex1"
                                         << "sMex1" << false;
    QTest::newRow("empty key") << "sMex1"
                               << "" << false;
}

void TestLanguageTexts::keysMatchWithoutRegardToCase()
{
    QFETCH(QString, fileKey);
    QFETCH(QString, lookedUp);
    QFETCH(bool, found);
    const LanguageTable table
        = LanguageTable::fromText(QStringLiteral("[Language]\n") + fileKey + QStringLiteral("=Yes\n"));
    // Makes sure the entry was read at all, so that a "No" below comes from the comparison of keys
    // and not from a line that was skipped.
    QCOMPARE(table.size(), 1);
    QCOMPARE(
        table.text(lookedUp, QStringLiteral("No")), found ? QStringLiteral("Yes") : QStringLiteral("No"));
    // The same rule as comparing the keys without regard to case.
    QCOMPARE(found, fileKey.compare(lookedUp, Qt::CaseInsensitive) == 0);
}

void TestLanguageTexts::lookupFollowsTheCurrentFile()
{
    const QString key = QStringLiteral("sMex9");
    QCOMPARE(uiText(key, QStringLiteral("Ready...")), QStringLiteral("Ready...")); // no file yet
    const QString path = languageFile("[Language]\nsMex9=Bereit...\n");
    setCurrentLanguageFile(path);
    QCOMPARE(uiText(key, QStringLiteral("Ready...")), QStringLiteral("Bereit..."));
    // Read when chosen: a change on disk shows when the file is chosen again.
    QVERIFY(QuenaraTest::writeFile(path, "[Language]\nsMex9=Prêt...\n"));
    QCOMPARE(uiText(key, QStringLiteral("Ready...")), QStringLiteral("Bereit..."));
    setCurrentLanguageFile(path);
    QCOMPARE(uiText(key, QStringLiteral("Ready...")), QString::fromUtf8("Prêt..."));
    QVERIFY(QFile::remove(path));
    QCOMPARE(uiText(key, QStringLiteral("Ready...")), QString::fromUtf8("Prêt..."));
    // Choosing a path with no file behind it drops the texts held so far, and lookups fall back to
    // their defaults.
    setCurrentLanguageFile(path);
    QCOMPARE(uiText(key, QStringLiteral("Ready...")), QStringLiteral("Ready..."));
    // A folder named like a language file is no file.
    QVERIFY(QDir().mkpath(path));
    setCurrentLanguageFile(path);
    QCOMPARE(uiText(key, QStringLiteral("Ready...")), QStringLiteral("Ready..."));
    setCurrentLanguageFile(QString());
    QCOMPARE(uiText(key, QStringLiteral("Ready...")), QStringLiteral("Ready..."));
}

void TestLanguageTexts::hostileFilesNeverCrash()
{
    QByteArray junk(256 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a crash can be repeated.
    QRandomGenerator generator(20261215);
    for (char &byte : junk)
        byte = char(generator.bounded(256));
    setCurrentLanguageFile(languageFile(junk));
    // The result is not checked, as random bytes promise no particular text; what counts is that
    // the call returns.
    uiText(QStringLiteral("sMex1"), QStringLiteral("Select a folder"));
    // The mark in front sends the same junk through the UTF-16 reader instead of the one for plain
    // bytes.
    setCurrentLanguageFile(languageFile(QByteArray("\xff\xfe", 2) + junk));
    uiText(QStringLiteral("sMex1"), QStringLiteral("Select a folder"));
    setCurrentLanguageFile(languageFile(QByteArray("\xff\xfe[\0", 4))); // odd-length UTF-16
    QCOMPARE(uiText(QStringLiteral("sMex1"), QStringLiteral("D")), QStringLiteral("D"));

    // A huge file is read only up to its first megabytes: an entry there is still found.
    QByteArray huge = "[Language]\nsMex1=Found\n";
    // These 6 MiB form one line with neither a closing bracket nor an equals sign, so whatever
    // part of it is read adds no entry and sMex1 stays the only one.
    huge.append(QByteArray(6 * 1024 * 1024, '['));
    setCurrentLanguageFile(languageFile(huge));
    QCOMPARE(uiText(QStringLiteral("sMex1"), QStringLiteral("D")), QStringLiteral("Found"));
    QCOMPARE(uiText(QStringLiteral("sMex2"), QStringLiteral("D")), QStringLiteral("D"));
}

void TestLanguageTexts::shippedLanguagesAreComplete()
{
    const QDir folder(languagesFolder());
    // The loop below takes every .ini file found, not just the languages named here, so an added
    // translation is held to the same rules.
    const QStringList files = folder.entryList({QStringLiteral("*.ini")}, QDir::Files);
    for (const char *language :
        {"English", "German", "French", "Spanish", "Italian", "Portuguese", "Russian"})
        QVERIFY2(files.contains(QString::fromUtf8(language) + QStringLiteral(".ini")), language);

    for (const QString &file : files) {
        setCurrentLanguageFile(folder.filePath(file));
        // A default that starts with a control character will not turn up as a translation, so
        // getting it back means that the key is missing. An entry that is present but blank is
        // caught separately.
        const QString missing = QStringLiteral("\x01missing");
        for (const auto &table : {windowTexts(), SettingsDialog::optionCaptions(), messageTexts(),
                 rowStateTexts(), desktopTexts()}) {
            for (const UiText &text : table) {
                const QString value = uiText(text.key.toString(), missing);
                const QString where = file + u' ' + text.key.toString();
                QVERIFY2(value != missing, qPrintable(where + QStringLiteral(" is missing")));
                QVERIFY2(!value.trimmed().isEmpty(), qPrintable(where + QStringLiteral(" is empty")));
                // The English file must repeat the built-in defaults word for word, so English
                // reads the same whether or not its file is loaded.
                if (file == QStringLiteral("English.ini"))
                    QCOMPARE(value, text.defaultText.toString());
            }
        }
        // A translation that loses its placeholder leaves no place for the value to be put in, so
        // the texts from here on are checked for theirs.
        QVERIFY2(uiText(QStringLiteral("sUpdate3"), {}).contains(QStringLiteral("%S")), qPrintable(file));
        QVERIFY2(uiText(QStringLiteral("sRunAgain"), {}).contains(QStringLiteral("%S")), qPrintable(file));
        QVERIFY2(
            uiText(QStringLiteral("sPowerOffText"), {}).contains(QStringLiteral("%S")), qPrintable(file));
        const QString incomplete = uiText(QStringLiteral("sIncomplete"), {});
        QVERIFY2(incomplete.contains(QStringLiteral("%1")) && incomplete.contains(QStringLiteral("%2")),
            qPrintable(file));
        // The running count of the files that have had their turn, failed and stopped ones too, shares no
        // word (nor its stem) with a row's "Completed!" or the summary's count of completed files.
        const QString processed = uiText(QStringLiteral("sFilesProcessed"), {});
        QVERIFY2(processed.contains(QStringLiteral("%1")) && processed.contains(QStringLiteral("%2")),
            qPrintable(file));
        const QString completed = uiText(QStringLiteral("sMex8"), {}) + u' '
            + uiText(QStringLiteral("sSumCompleted"), {}).remove(QStringLiteral("%1"));
        static const QRegularExpression notLetters(QStringLiteral("[^\\p{L}]+"));
        // Splits at whatever is not a letter, so "terminé(s)" gives "terminé" and "s".
        for (const QString &word : completed.split(notLetters, Qt::SkipEmptyParts)) {
            if (word.size() < 3) // the plural ending of "terminé(s)"
                continue;
            // The first six letters stand for the stem: "terminé" is searched for as "termin",
            // which would also find "terminer". Shorter words are searched for whole.
            QVERIFY2(!processed.contains(word.left(6), Qt::CaseInsensitive),
                qPrintable(file + QStringLiteral(": ") + processed + QStringLiteral(" / ") + word));
        }
    }
    // The settings dialog's check boxes add theirs, one each, to the window texts.
    QCOMPARE(windowTexts().size(), std::size_t(39));
    // Adding or removing a text changes these sizes, and the number here has to be changed with
    // it.
    QCOMPARE(messageTexts().size(), std::size_t(63));
    // Each kind's status, each final kind's words in the totals, and the failure without a reason.
    QCOMPARE(rowStateTexts().size(), std::size_t(17));
    QCOMPARE(desktopTexts().size(), std::size_t(3));
}

void TestLanguageTexts::usersLanguageFilesComeFirst_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("fromUser");
    QTest::addColumn<QString>("ready");
    // The user's folder holds German.ini and Klingon.ini.
    QTest::newRow("the user's file of a shipped name wins") << "German" << true << "Mine...";
    QTest::newRow("a language only the user has") << "Klingon" << true << "Ghorgh...";
    QTest::newRow("a shipped language the user left alone") << "French" << false << "Prêt...";
    QTest::newRow("a language nobody has") << "Nowhere" << false << "Ready...";
}

void TestLanguageTexts::usersLanguageFilesComeFirst()
{
    QFETCH(QString, language);
    QFETCH(bool, fromUser);
    QFETCH(QString, ready);
    // Has to exist before the user's folder is asked for and to last until the final lookup, as
    // the files written below lie inside it.
    const QuenaraTest::IsolatedHome home;
    QVERIFY(home.isValid());
    const QString userFolder = home.path() + QStringLiteral("/.local/share/quenara/Langs");
    QCOMPARE(userLanguagesFolder(), userFolder);
    QVERIFY(
        QuenaraTest::writeFile(userFolder + QStringLiteral("/German.ini"), "[Language]\nsMex9=Mine...\n"));
    QVERIFY(
        QuenaraTest::writeFile(userFolder + QStringLiteral("/Klingon.ini"), "[Language]\nsMex9=Ghorgh...\n"));
    // A folder of a language's name is no language file.
    QVERIFY(QDir().mkpath(userFolder + QStringLiteral("/French.ini")));

    const QString path = languageFilePath(language);
    // Without a user's file the path points to the shipped folder, even for "Nowhere", where no
    // such file exists; the lookup then gives the default "Ready...". For French the user's entry
    // is a folder, so the shipped file is taken.
    QCOMPARE(path, (fromUser ? userFolder : languagesFolder()) + u'/' + language + QStringLiteral(".ini"));
    setCurrentLanguageFile(path);
    QCOMPARE(uiText(QStringLiteral("sMex9"), QStringLiteral("Ready...")), ready);
}

// No GUI application is needed, because SettingsDialog is used only through its static
// optionCaptions() and no window is made.
QTEST_GUILESS_MAIN(TestLanguageTexts)
#include "tst_languagetexts.moc"
