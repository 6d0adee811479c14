// Saves a picture of each window, as the program creates them, into the folder given: the main window
// with a few rows, both pages of the settings dialog, and the update notice. Run it under a real display
// (tests/screenshots.sh starts one) with a private HOME.
#include "applicationwindows.h"
#include "filelistmodel.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString folder = app.arguments().value(1, QStringLiteral("."));
    QDir().mkpath(folder);

    ApplicationWindows windows;
    windows.updateNotice.setProbe([](QObject *, auto) {}); // pictures only: no update check
    windows.mainWindow.fileList()->appendFiles(
        {QStringLiteral("/home/ann/Videos/Holiday 2026.mp4"),
            QStringLiteral("/home/ann/Videos/interview.mov"), QStringLiteral("/home/ann/Music/concert.flac")},
        QStringLiteral("Ready..."));
    const auto save = [&folder](QWidget &window, const char *name) {
        window.show();
        QApplication::processEvents();
        window.grab().save(folder + u'/' + QString::fromLatin1(name));
        window.hide();
    };
    save(windows.mainWindow, "main-window-with-rows.png");
    auto *pages = windows.settingsDialog.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    save(windows.settingsDialog, "settings-general.png");
    pages->setCurrentIndex(1);
    save(windows.settingsDialog, "settings-language.png");
    save(windows.updateNotice, "update-notice.png");
    return 0;
}
