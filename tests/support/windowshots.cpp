// Saves a picture of each window, as the program creates them, into the folder given: the main window
// with a few rows, both pages of the settings dialog, the update notice, the power-off countdown, and a
// finished batch with a failed row and its FFmpeg messages; then the first five again in each language
// named after the folder, to show that long translations fit. Run it under a real display
// (tests/screenshots.sh starts one) with a private HOME.
//
//   windowshots FOLDER [LANGUAGE...]
#include "applicationwindows.h"
#include "filelistmodel.h"
#include "messageswindow.h"
#include "poweroffcountdown.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString folder = app.arguments().value(1, QStringLiteral("."));
    QDir().mkpath(folder);

    ApplicationWindows windows;
    windows.updateNotice.setProbe([](QObject *, auto) {}); // pictures only: no update check
    windows.mainWindow.fileList()->appendFiles({QStringLiteral("/home/ann/Videos/Holiday 2026.mp4"),
        QStringLiteral("/home/ann/Videos/interview.mov"), QStringLiteral("/home/ann/Music/concert.flac")});
    const auto save = [&folder](QWidget &window, const QByteArray &name) {
        window.show();
        QApplication::processEvents();
        window.grab().save(folder + u'/' + QString::fromUtf8(name));
        window.hide();
    };
    save(windows.mainWindow, "main-window-with-rows.png");
    auto *pages = windows.settingsDialog.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    save(windows.settingsDialog, "settings-general.png");
    pages->setCurrentIndex(1);
    save(windows.settingsDialog, "settings-language.png");
    save(windows.updateNotice, "update-notice.png");
    // Never started: it only shows, counts nothing and asks nothing.
    const auto saveCountdown = [&save](const QByteArray &name) {
        PowerOffCountdown countdown([] {});
        save(countdown, name);
    };
    saveCountdown("power-off-countdown.png");
    auto *languages = windows.settingsDialog.findChild<QComboBox *>(QStringLiteral("cbLang"));
    for (const QString &language : app.arguments().mid(2)) {
        languages->setEditText(language);
        const QByteArray prefix = language.toUtf8() + '-';
        save(windows.mainWindow, prefix + "main-window-with-rows.png");
        pages->setCurrentIndex(0);
        save(windows.settingsDialog, prefix + "settings-general.png");
        pages->setCurrentIndex(1);
        save(windows.settingsDialog, prefix + "settings-language.png");
        save(windows.updateNotice, prefix + "update-notice.png");
        saveCountdown(prefix + "power-off-countdown.png");
    }
    languages->setEditText(QStringLiteral("English"));

    // A finished batch with one failed row, and the messages of that row.
    const QString media = QDir::homePath() + QStringLiteral("/screenshot-media");
    QDir().mkpath(media);
    QProcess::execute(QStringLiteral("ffmpeg"),
        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=3"),
            media + QStringLiteral("/song.wav")});
    QFile notes(media + QStringLiteral("/notes.avi"));
    if (notes.open(QIODevice::WriteOnly))
        notes.write("These are my notes, not a film.\n");
    notes.close();
    windows.mainWindow.fileList()->clear();
    windows.mainWindow.setEndOfBatchActions(nullptr);
    windows.mainWindow.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(37);
    windows.mainWindow.findChild<QLineEdit *>(QStringLiteral("edOutputDir"))->setText(media + u'/');
    windows.mainWindow.addPaths({media + QStringLiteral("/song.wav"), media + QStringLiteral("/notes.avi")});
    windows.mainWindow.show();
    QEventLoop loop;
    QObject::connect(
        windows.mainWindow.batch(), &Quenara::ConversionBatch::finished, &loop, &QEventLoop::quit);
    windows.mainWindow.startConversion();
    loop.exec();
    save(windows.mainWindow, "finished-batch.png");
    windows.mainWindow.showRowMessages(1);
    QApplication::processEvents();
    windows.mainWindow.messagesWindow()->grab().save(folder + QStringLiteral("/ffmpeg-messages.png"));
    return 0;
}
