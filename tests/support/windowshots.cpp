// Saves a picture of each window, as the program creates them, into the folder given: the main window
// empty and with a few rows, both pages of the settings dialog, the update notice, the power-off countdown,
// and a finished batch with a failed row, a row cut short and its FFmpeg messages (also on a wide screen);
// then the first five again in each language named after the folder, to show that long translations fit; then
// a batch of several files with its summary, the same batch converted again and stopped, that list in two
// other languages, and the window grown with a long list. Run it under a real display (tests/screenshots.sh
// starts one) with a private HOME.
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
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString folder = app.arguments().value(1, QStringLiteral("."));
    QDir().mkpath(folder);

    ApplicationWindows windows;
    windows.updateNotice.setProbe([](QObject *, auto) {}); // pictures only: no update check
    const auto save = [&folder](QWidget &window, const QByteArray &name) {
        window.show();
        QApplication::processEvents();
        window.grab().save(folder + u'/' + QString::fromUtf8(name));
        window.hide();
    };
    save(windows.mainWindow, "main-window-empty.png");
    windows.mainWindow.fileList()->appendFiles({QStringLiteral("/home/ann/Videos/Holiday 2026.mp4"),
        QStringLiteral("/home/ann/Videos/interview.mov"), QStringLiteral("/home/ann/Music/concert.flac")});
    save(windows.mainWindow, "main-window-with-rows.png");
    auto *pages = windows.settingsDialog.findChild<QTabWidget *>(QStringLiteral("pages"));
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
    auto *languages = windows.settingsDialog.findChild<QComboBox *>(QStringLiteral("languageBox"));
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
    // The same song cut in the middle of its samples: its header still declares three seconds.
    QFile song(media + QStringLiteral("/song.wav"));
    if (song.open(QIODevice::ReadOnly)) {
        QFile cut(media + QStringLiteral("/cut song.wav"));
        if (cut.open(QIODevice::WriteOnly))
            cut.write(song.read(song.size() / 2));
    }
    song.close();
    QFile notes(media + QStringLiteral("/notes.avi"));
    if (notes.open(QIODevice::WriteOnly))
        notes.write("These are my notes, not a film.\n");
    notes.close();
    windows.mainWindow.fileList()->clear();
    windows.mainWindow.setEndOfBatchActions(nullptr);
    windows.settings.setUnstored(Quenara::Settings::ProfileIndex, 37);
    windows.settings.setUnstored(Quenara::Settings::OutputFolder, media + u'/');
    windows.mainWindow.addPaths({media + QStringLiteral("/song.wav"), media + QStringLiteral("/cut song.wav"),
        media + QStringLiteral("/notes.avi")});
    windows.mainWindow.show();
    QEventLoop loop;
    QObject::connect(
        windows.mainWindow.batch(), &Quenara::ConversionBatch::finished, &loop, &QEventLoop::quit);
    windows.mainWindow.startConversion();
    loop.exec();
    save(windows.mainWindow, "finished-batch.png");
    // The same on a wide screen, where every status shows whole.
    const QSize designed = windows.mainWindow.size();
    windows.mainWindow.resize(1920, 1080);
    save(windows.mainWindow, "finished-batch-wide.png");
    windows.mainWindow.resize(designed);
    windows.mainWindow.showRowMessages(2);
    QApplication::processEvents();
    windows.mainWindow.messagesWindow()->grab().save(folder + QStringLiteral("/ffmpeg-messages.png"));
    windows.mainWindow.messagesWindow()->hide();

    const auto waitMs = [](int ms) {
        QEventLoop pause;
        QTimer::singleShot(ms, &pause, &QEventLoop::quit);
        pause.exec();
    };
    const auto convertAll = [&] {
        windows.mainWindow.startConversion();
        loop.exec();
    };
    // Six songs more: a batch of eight with its summary at the end.
    QStringList songs;
    for (int i = 1; i <= 6; ++i) {
        songs << media + QStringLiteral("/song%1.wav").arg(i);
        QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=%1:duration=20").arg(300 + i * 50), songs.last()});
    }
    windows.mainWindow.addPaths(songs);
    windows.mainWindow.show();
    convertAll();
    save(windows.mainWindow, "end-summary.png");

    // Converted again at the pace of playing, and stopped during the second song: the rows not reached
    // say so.
    const QString playing = media + QStringLiteral("/playing-ffmpeg");
    QFile wrapper(playing);
    if (wrapper.open(QIODevice::WriteOnly))
        wrapper.write("#!/bin/sh\n[ \"$1\" = -hide_banner ] && exec ffmpeg \"$@\"\nexec ffmpeg -re \"$@\"\n");
    wrapper.close();
    wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    windows.mainWindow.batch()->setConverterTool({playing, media});
    windows.mainWindow.show();
    windows.mainWindow.startConversion();
    waitMs(6000);
    save(windows.mainWindow, "rerun-converting.png");
    windows.mainWindow.show();
    windows.mainWindow.stopConversion();
    loop.exec();
    save(windows.mainWindow, "rerun-after-stop.png");

    // The same rows in the language chosen now.
    for (const char *language : {"German", "Russian"}) {
        languages->setEditText(QString::fromLatin1(language));
        save(windows.mainWindow, QByteArray("language-after-batch-") + language + ".png");
    }
    languages->setEditText(QStringLiteral("English"));

    // The window grown, with a long list.
    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many << QStringLiteral("/home/ann/Videos/Series/Episode %1 - a rather long title of the episode.mkv")
                    .arg(i);
    windows.mainWindow.fileList()->appendFiles(many);
    windows.mainWindow.resize(1000, 720);
    save(windows.mainWindow, "resized-window.png");
    return 0;
}
