/*
 * Runs the real FFmpeg on paths full of awkward characters and checks that the conversion still
 * succeeds. For each data row, the name goes into both a folder name and a file name, inside one
 * temporary folder that all rows share. A generated clip is then converted with the argument list
 * and process setup under test. The exit code, the log, the output's size and the absence of stray
 * files decide the result.
 */
#include "conversion/convertertool.h"
#include "conversion/profilecatalogue.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Quenara;

// The converter is started without a shell: whatever a path holds reaches FFmpeg as it is.
class TestConverterInvocation final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oddPathsReachTheConverterIntact_data();
    void oddPathsReachTheConverterIntact();

private:
    QTemporaryDir m_dir;
};

void TestConverterInvocation::initTestCase()
{
    // Skipping here, before the first row, skips every test function of the class.
    if (QuenaraTest::ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    QVERIFY(m_dir.isValid());
}

void TestConverterInvocation::oddPathsReachTheConverterIntact_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << QStringLiteral("a  b c");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" it's");
    // If a shell ever saw this name, the two touch commands would leave files in the working
    // folder, which the test looks for at its end.
    QTest::newRow("shell expansions") << QStringLiteral("$(touch pwned)`touch pwned2`;$HOME&|*");
    QTest::newRow("newline") << QStringLiteral("two\nlines");
    QTest::newRow("non-ASCII") << QString::fromUtf8("Été 日本");
    QTest::newRow("leading dash") << QStringLiteral("-y");
    QTest::newRow("placeholder") << QStringLiteral("%DEST%");
}

void TestConverterInvocation::oddPathsReachTheConverterIntact()
{
    QFETCH(QString, name);
    const QString folder = m_dir.filePath(name + QStringLiteral(" folder"));
    const QString source = folder + QStringLiteral("/") + name + QStringLiteral(".wav");
    QVERIFY(QuenaraTest::generateClip(source, QuenaraTest::ClipKind::AudioOnly, 0.5));

    const int waveProfile = 56;
    const QString output = outputFilePath(folder + QStringLiteral("/out"), source, waveProfile);
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/out")));

    ConverterTool tool;
    tool.program = QuenaraTest::ffmpegProgram();
    tool.workingFolder = m_dir.path();
    QProcess process;
    prepareConverterProcess(process, tool, converterArgumentList(waveProfile, source, output));
    process.start();
    QVERIFY(process.waitForFinished(60000));

    // FFmpeg logs to standard error, so this text is only filled when the prepared process merges
    // that channel into standard output.
    const QByteArray logText = process.readAllStandardOutput();
    QVERIFY2(process.exitCode() == 0, logText.constData());
    QVERIFY(logText.contains("Duration: 00:00:00.50"));
    QVERIFY(QFileInfo(output).size() > 1000);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFileInfo::exists(tool.workingFolder + QStringLiteral("/pwned2")));
}

QTEST_GUILESS_MAIN(TestConverterInvocation)
#include "tst_converterinvocation.moc"
