// Drives the program's own windows without a person: adds the files given, chooses the profile and the
// output folder, presses Convert and runs until the batch ends. Lets tests kill the windowed program in
// the middle of a conversion.
//
//   guidriver PROFILE OUTPUT_FOLDER FILE...
#include "applicationwindows.h"
#include "desktop.h"
#include "filelistmodel.h"

#include <QApplication>
#include <QTimer>

namespace {

class ScriptedDesktop final : public Desktop
{
public:
    QStringList chooseFiles(QWidget *, const QStringList &, const QString &) override { return files; }
    void showMessage(QMessageBox::Icon, const QString &, const QString &) override { }
    bool confirm(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return true;
    }
    void notify(const QString &, const QString &) override { }
    void holdSleep(const QString &) override { }
    QStringList files;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4)
        return 2;
    ScriptedDesktop desktop;
    desktop.files = arguments.mid(3);
    Desktop::setInstance(&desktop);

    ApplicationWindows windows;
    windows.updateNotice.setProbe([](QObject *, auto) {});
    windows.mainWindow.setEndOfBatchActions(nullptr);
    // For this run only: the user's stored choices stay as they are.
    windows.settings.setUnstored(Quenara::Settings::ProfileIndex, arguments.at(1).toInt());
    windows.settings.setUnstored(Quenara::Settings::OutputFolder, arguments.at(2));
    // The list kept on disk, as the program keeps it, when the test names a folder for it.
    if (const QString listFolder = qEnvironmentVariable("QUENARA_TEST_LIST_FOLDER"); !listFolder.isEmpty())
        windows.mainWindow.keepList(listFolder);
    windows.mainWindow.show();
    windows.mainWindow.addFiles();
    windows.mainWindow.startConversion();
    // Pauses the batch after the given time, as a user's Pause would (for screenshots of held rows).
    if (const int pauseAfterMs = qEnvironmentVariableIntValue("QUENARA_TEST_PAUSE_AFTER_MS");
        pauseAfterMs > 0)
        QTimer::singleShot(pauseAfterMs, &windows.mainWindow, &MainWindow::togglePause);
    QObject::connect(
        windows.mainWindow.batch(), &Quenara::ConversionBatch::finished, &app, &QApplication::quit);
    return QApplication::exec();
}
