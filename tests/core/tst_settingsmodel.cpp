/*
 * Checks how the settings model and the settings file keep in step: what set() writes and
 * announces, what load() takes in, and how far loading gets when a value has the wrong type. Qt
 * Test calls init() before each test function, which gives it an empty home folder and a newly
 * loaded model. The tests then write to the file with Settings::store(), behind the model's back,
 * and the model learns of it at its next load(). Settings::value() reads the store and
 * model.value() the model's own copy, so comparing them shows which of the two has changed.
 */
#include "conversion/batchoptions.h"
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
    void loadsEveryKeyTyped();
    void batchOptionsFollowTheModel();
    void anotherProgramsWriteIsSeen();

private:
    // Usable only after init(), which makes m_home. The folder has to agree with XDG_CONFIG_HOME
    // as set there.
    QString settingsFile() const { return m_home->filePath(QStringLiteral(".config/Halvex/Quenara.conf")); }

    // QTemporaryDir deletes its folder when it is replaced or destroyed, so the next init() also
    // clears away the settings of the test before.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<SettingsModel> m_model;
};

void TestSettingsModel::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Both variables must point into the new folder before the model is made and loaded, or it
    // would read the settings of whoever runs the test.
    qputenv("HOME", m_home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral(".config")).toUtf8());
    m_model = std::make_unique<SettingsModel>();
    m_model->load();
}

void TestSettingsModel::setStoresAndAnnouncesEachChangeOnce()
{
    SettingsModel &model = *m_model;
    QSignalSpy changed(&model, &SettingsModel::changed);
    QCOMPARE(model.value(Settings::ShutdownWhenDone), false);

    model.set(Settings::ShutdownWhenDone, true);
    // Setting the value it already has must not announce anything, hence one signal for two calls.
    model.set(Settings::ShutdownWhenDone, true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<Settings::Id>(), Settings::Id::ShutdownWhenDone);
    QCOMPARE(model.value(Settings::ShutdownWhenDone), true);
    // The optional tells a stored value from an absent key, which value() cannot do because it
    // falls back to a default.
    QCOMPARE(Settings::stored(Settings::ShutdownWhenDone), std::optional<bool>(true));

    // Kept within what the machine has.
    model.set(Settings::SimultaneousConversions, 100000);
    // The limit differs between machines, so it is asked for and not written as a number.
    QCOMPARE(model.value(Settings::SimultaneousConversions), SettingsModel::maximumSimultaneousConversions());
}

void TestSettingsModel::restoreStopsAtAWrongTypeKeepingWhatCameBefore()
{
    Settings::store(Settings::PlaySoundWhenDone, false);
    // CheckBox2 is the key of ShutdownWhenDone, and text stands where a bool belongs. It lies
    // between the other two options in the order of loading, so one of them shows the state before
    // the stop and the other the state after it.
    SettingsStore::writeText(QStringLiteral("CheckBox2"), QStringLiteral("yes"));
    Settings::store(Settings::NotifyOnNewVersion, false);
    Settings::store(Settings::OutputFolder, QStringLiteral("/out/"));
    SettingsModel &model = *m_model;
    model.load();
    // load() itself does not throw. It remembers the error, and raiseLoadError() throws it when
    // asked about the step or about the one setting.
    QVERIFY_THROWS_EXCEPTION(SettingsError, model.raiseLoadError(Settings::Restore::Options));
    QVERIFY_THROWS_EXCEPTION(SettingsError, model.raiseLoadError(Settings::Id::ShutdownWhenDone));
    QCOMPARE(model.value(Settings::PlaySoundWhenDone), false); // before the wrong type
    QCOMPARE(model.value(Settings::ShutdownWhenDone), false); // the wrong type: its value when absent
    // The store holds false, so true can only be the default: loading never got this far.
    QCOMPARE(model.value(Settings::NotifyOnNewVersion), true); // after it: not loaded
    // Another step is not ended by it.
    model.raiseLoadError(Settings::Restore::MainWindow);
    QCOMPARE(model.value(Settings::OutputFolder), QStringLiteral("/out/"));
    // A value set since has no load error.
    model.set(Settings::ShutdownWhenDone, true);
    // Passes by not throwing; an exception leaving the test function would fail it.
    model.raiseLoadError(Settings::Id::ShutdownWhenDone);
}

void TestSettingsModel::loadsEveryKeyTyped()
{
    Settings::store(Settings::ProfileIndex, 33);
    Settings::store(Settings::OutputFolder, QStringLiteral("/media/out/"));
    Settings::store(Settings::KeepSourceDate, true);
    Settings::store(Settings::ExistingOutput, 9);
    Settings::store(Settings::Language, QStringLiteral("German"));
    Settings::store(Settings::AddFolder, QStringLiteral("/media/in"));
    SettingsModel &model = *m_model;
    // Made after the stores and before load(), so it counts the signals of loading alone.
    QSignalSpy changed(&model, &SettingsModel::changed);
    model.load();
    QCOMPARE(model.value(Settings::ProfileIndex), 33);
    QCOMPARE(model.value(Settings::OutputFolder), QStringLiteral("/media/out/"));
    QCOMPARE(model.value(Settings::KeepSourceDate), true);
    QCOMPARE(model.value(Settings::ExistingOutput), 1); // kept within the choices
    QCOMPARE(model.value(Settings::Language), QStringLiteral("German"));
    QCOMPARE(model.value(Settings::AddFolder), QStringLiteral("/media/in"));
    QVERIFY(model.isStored(Settings::Id::AddFolder));
    QVERIFY(!model.isStored(Settings::Id::WindowGeometry));
    // One signal for each of the six keys stored above; the keys left out of the file add none.
    QCOMPARE(changed.size(), 6);

    // Loaded once: a later change in the store is not the model's until it is loaded again.
    Settings::store(Settings::ProfileIndex, 2);
    QCOMPARE(model.value(Settings::ProfileIndex), 33);
    // A value shown but not stored.
    model.setUnstored(Settings::OutputFolder, QStringLiteral("/typed/"));
    QCOMPARE(model.value(Settings::OutputFolder), QStringLiteral("/typed/"));
    // The store still has the loaded folder, so "/typed/" would be lost at the next load().
    QCOMPARE(Settings::value(Settings::OutputFolder), QStringLiteral("/media/out/"));
}

void TestSettingsModel::batchOptionsFollowTheModel()
{
    SettingsModel &model = *m_model;
    model.set(Settings::ProfileIndex, 37);
    model.set(Settings::OutputFolder, QStringLiteral("/out/"));
    // One conversion is not lowered on any machine; a larger number could come back smaller, as
    // 100000 does above.
    model.set(Settings::SimultaneousConversions, 1);
    model.set(Settings::ExistingOutput, 1);
    model.set(Settings::KeepSourceDate, true);
    model.set(Settings::ShutdownWhenDone, true);
    model.set(Settings::PlaySoundWhenDone, false);
    const BatchOptions options = BatchOptions::fromSettings(model);
    QCOMPARE(options.profile, 37);
    QCOMPARE(options.outputFolder, QStringLiteral("/out/"));
    QCOMPARE(options.simultaneousConversions, 1);
    // The stored number 1 is KeepBoth, so the order of the enum is part of the file format. The 9
    // in loadsEveryKeyTyped ends up as this same choice.
    QCOMPARE(options.existingOutput, ExistingOutput::KeepBoth);
    QVERIFY(options.keepSourceDate);
    QVERIFY(options.shutdownWhenDone);
    QVERIFY(!options.playSoundWhenDone);
}

void TestSettingsModel::anotherProgramsWriteIsSeen()
{
    Settings::store(Settings::OutputFolder, QStringLiteral("/first/"));
    // This first read matters: content kept from it is what the last read must not return.
    QCOMPARE(Settings::value(Settings::OutputFolder), QStringLiteral("/first/"));
    // Another copy of the program rewrites the file with the same size; reads see it at once.
    const QByteArray text = QuenaraTest::readFileBytes(settingsFile()).replace("/first/", "/other/");
    // "/first/" and "/other/" are both seven characters long, so the file's size gives no hint of
    // the change. The text is written beside the file and renamed over it, which puts a different
    // file in its place in one step.
    QVERIFY(QuenaraTest::writeFile(settingsFile() + QStringLiteral(".new"), text));
    QVERIFY(::rename(QFile::encodeName(settingsFile() + QStringLiteral(".new")).constData(),
                QFile::encodeName(settingsFile()).constData())
        == 0);
    QCOMPARE(Settings::value(Settings::OutputFolder), QStringLiteral("/other/"));
}

QTEST_GUILESS_MAIN(TestSettingsModel)
#include "tst_settingsmodel.moc"
