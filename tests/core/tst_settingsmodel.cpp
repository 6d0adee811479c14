#include "settings/settingsmodel.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Quenara;

class TestSettingsModel final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void setStoresAndAnnouncesEachChangeOnce();
    void restoreStopsAtAWrongTypeKeepingWhatCameBefore();
    void anotherProgramsWriteIsSeen();

private:
    QString settingsFile() const { return m_home->filePath(QStringLiteral(".config/Halvex/Quenara.conf")); }

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestSettingsModel::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", m_home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral(".config")).toUtf8());
    SettingsModel::instance().restoreOptions();
}

void TestSettingsModel::setStoresAndAnnouncesEachChangeOnce()
{
    SettingsModel &model = SettingsModel::instance();
    QSignalSpy changed(&model, &SettingsModel::changed);
    QCOMPARE(model.value(Settings::ShutdownWhenDone), false);

    model.set(Settings::ShutdownWhenDone, true);
    model.set(Settings::ShutdownWhenDone, true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<Settings::Id>(), Settings::Id::ShutdownWhenDone);
    QCOMPARE(model.value(Settings::ShutdownWhenDone), true);
    QCOMPARE(Settings::stored(Settings::ShutdownWhenDone), std::optional<bool>(true));

    // Kept within what the machine has.
    model.set(Settings::SimultaneousConversions, 100000);
    QCOMPARE(model.value(Settings::SimultaneousConversions), SettingsModel::maximumSimultaneousConversions());
}

void TestSettingsModel::restoreStopsAtAWrongTypeKeepingWhatCameBefore()
{
    Settings::store(Settings::PlaySoundWhenDone, false);
    SettingsStore::writeText(QStringLiteral("CheckBox2"), QStringLiteral("yes"));
    Settings::store(Settings::NotifyOnNewVersion, false);
    SettingsModel &model = SettingsModel::instance();
    QVERIFY_THROWS_EXCEPTION(SettingsError, model.restoreOptions());
    QCOMPARE(model.value(Settings::PlaySoundWhenDone), false); // before the wrong type
    QCOMPARE(model.value(Settings::ShutdownWhenDone), false); // the wrong type: its value when absent
    QCOMPARE(model.value(Settings::NotifyOnNewVersion), true); // after it: not loaded
}

void TestSettingsModel::anotherProgramsWriteIsSeen()
{
    Settings::store(Settings::OutputFolder, QStringLiteral("/first/"));
    QCOMPARE(Settings::value(Settings::OutputFolder), QStringLiteral("/first/"));
    // Another copy of the program rewrites the file with the same size; reads see it at once.
    const QByteArray text = QuenaraTest::readFileBytes(settingsFile()).replace("/first/", "/other/");
    QVERIFY(QuenaraTest::writeFile(settingsFile() + QStringLiteral(".new"), text));
    QVERIFY(::rename(QFile::encodeName(settingsFile() + QStringLiteral(".new")).constData(),
                QFile::encodeName(settingsFile()).constData())
        == 0);
    QCOMPARE(Settings::value(Settings::OutputFolder), QStringLiteral("/other/"));
}

QTEST_GUILESS_MAIN(TestSettingsModel)
#include "tst_settingsmodel.moc"
