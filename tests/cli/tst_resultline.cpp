/*
 * Compares the text that jsonResultLine and plainResultLine build from a FileResult with expected
 * lines written out in the tables. Qt Test pairs each test with the slot of the same name ending
 * in _data: that slot fills a table of results and lines, then the test runs once per row. Rows
 * about unusual characters take their result from failed(). The JSON test also parses its line
 * again, so escaping has to hold in both directions.
 */
#include "resultline.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Quenara;

// Lets a FileResult travel in a QVariant, which addColumn and QFETCH need; it has to stand outside
// any namespace and before the first use as a column type.
Q_DECLARE_METATYPE(Quenara::FileResult)

// The lines quenara-cli writes for each file: one JSON object with the manual page's fields in its order,
// or "source<TAB>text"; whatever a name holds, each stays one line.
class TestResultLine final : public QObject
{
    Q_OBJECT

private slots:
    void jsonLine_data();
    void jsonLine();
    void plainLine_data();
    void plainLine();
};

namespace {

// Leaves output, the durations, seconds and adapted untouched, so the JSON rows built on it also
// pin that unset fields are written as null.
FileResult failed(const QString &source, const QString &text)
{
    FileResult result;
    result.source = source;
    result.status = QStringLiteral("failed");
    result.reason = QStringLiteral("converter-error");
    result.text = text;
    return result;
}

// Text with a character that QStringLiteral cannot hold beside ASCII in every compiler's reading.
QString withCharacters(const char *before, std::initializer_list<char16_t> characters, const char *after)
{
    QString text = QString::fromUtf8(before);
    for (const char16_t character : characters)
        text += QChar(character);
    return text + QString::fromUtf8(after);
}

} // namespace

void TestResultLine::jsonLine_data()
{
    QTest::addColumn<FileResult>("result");
    QTest::addColumn<QString>("line");

    // reason and adapted stay unset and must come out as null, not as empty strings; numbers carry
    // three decimals, so 2.25 is written 2.250.
    FileResult completed;
    completed.source = QStringLiteral("/media/song.wav");
    completed.output = QStringLiteral("/out/song.mp3");
    completed.status = QStringLiteral("completed");
    completed.text = QStringLiteral("Completed!");
    completed.sourceDuration = 1;
    completed.outputDuration = 0.5;
    completed.seconds = 2.25;
    QTest::newRow("completed") << completed
                               << QStringLiteral(
                                      "{\"source\":\"/media/song.wav\",\"output\":\"/out/song.mp3\","
                                      "\"status\":\"completed\",\"reason\":null,\"text\":\"Completed!\","
                                      "\"source_duration\":1.000,\"output_duration\":0.500,"
                                      "\"seconds\":2.250,\"adapted\":null}");

    FileResult adapted = completed;
    adapted.adapted = QStringLiteral("-ac 2");
    // A negative duration is written as null, while the figures copied from the first row keep
    // their values.
    adapted.sourceDuration = -1;
    QTest::newRow("adapted, duration unknown")
        << adapted
        << QStringLiteral(
               "{\"source\":\"/media/song.wav\",\"output\":\"/out/song.mp3\",\"status\":\"completed\","
               "\"reason\":null,\"text\":\"Completed!\",\"source_duration\":null,"
               "\"output_duration\":0.500,\"seconds\":2.250,\"adapted\":\"-ac 2\"}");

    // Everything after the source value, closing brace included; it fits only a result from
    // failed() with the text "Error: x".
    const QString rest = QStringLiteral(
        ",\"output\":null,\"status\":\"failed\",\"reason\":\"converter-error\",\"text\":\"Error: x\","
        "\"source_duration\":null,\"output_duration\":null,\"seconds\":null,\"adapted\":null}");
    QTest::newRow("quotes and backslashes")
        << failed(QStringLiteral("/m/say \"hi\" \\ back\\.wav"), QStringLiteral("Error: x"))
        << QStringLiteral("{\"source\":\"/m/say \\\"hi\\\" \\\\ back\\\\.wav\"") + rest;
    QTest::newRow("control characters")
        << failed(withCharacters("/m/", {u'\n', u'\r', u'\t', u'\b', u'\f', 0x01, 0x1b, 0x1f}, ".wav"),
               QStringLiteral("Error: x"))
        << QStringLiteral("{\"source\":\"/m/\\n\\r\\t\\b\\f\\u0001\\u001b\\u001f.wav\"") + rest;
    // JSON would allow these three unescaped, but some readers take U+2028 and U+2029 as line
    // ends, so the escaped form is expected.
    QTest::newRow("DEL and the separators") << failed(withCharacters("/m/", {0x7f, 0x2028, 0x2029}, ".wav"),
        QStringLiteral("Error: x")) << QStringLiteral("{\"source\":\"/m/\\u007f\\u2028\\u2029.wav\"") + rest;
    QTest::newRow("letters beyond ASCII stay as they are")
        << failed(QString::fromUtf8("/m/Arrêté «fin» € 日本.wav"), QStringLiteral("Error: x"))
        << QString::fromUtf8("{\"source\":\"/m/Arrêté «fin» € 日本.wav\"") + rest;
    // A name that is not UTF-8 reaches the line as the replacement characters it was decoded to.
    const QString undecodable = QFile::decodeName(QByteArray("/m/\xff\xfe.wav"));
    QTest::newRow("name not UTF-8") << failed(undecodable, QStringLiteral("Error: x"))
                                    << QStringLiteral("{\"source\":\"") + undecodable + u'"' + rest;
}

void TestResultLine::jsonLine()
{
    QFETCH(FileResult, result);
    QFETCH(QString, line);
    const QString written = jsonResultLine(result);
    QCOMPARE(written, line);
    // One line that a JSON reader takes back as it was.
    QVERIFY(!written.contains(u'\n') && !written.contains(u'\r'));
    QJsonParseError error {};
    const QJsonObject object = QJsonDocument::fromJson(written.toUtf8(), &error).object();
    // Checked before the fields: a failed parse yields an empty object, whose values would only
    // show up as empty strings.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value(u"source").toString(), result.source);
    QCOMPARE(object.value(u"text").toString(), result.text);
    QCOMPARE(object.size(), 9);
}

void TestResultLine::plainLine_data()
{
    QTest::addColumn<FileResult>("result");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << failed(QStringLiteral("/m/a.wav"), QStringLiteral("Error: x"))
                           << QStringLiteral("/m/a.wav\tError: x");
    // A real tab ends the name, so a tab inside it becomes \t; the backslash is doubled, which
    // keeps a backslash followed by n apart from an escaped line break.
    QTest::newRow("quotes stay, the rest is escaped")
        << failed(withCharacters("/m/\"a\" \\", {u'\n', u'\t', 0x1b, 0x7f}, ".wav"),
               QStringLiteral("Error: \"x\""))
        << QStringLiteral("/m/\"a\" \\\\\\n\\t\\u001b\\u007f.wav\tError: \"x\"");
}

void TestResultLine::plainLine()
{
    QFETCH(FileResult, result);
    QFETCH(QString, line);
    QCOMPARE(plainResultLine(result), line);
}

QTEST_GUILESS_MAIN(TestResultLine)
#include "tst_resultline.moc"
