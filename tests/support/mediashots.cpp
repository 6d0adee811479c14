// Saves pictures of the main window with a list of mixed media in the middle of a batch: rows with a
// frame of their video or a sound icon, their length and picture size, a file FFmpeg cannot read, rows
// converting with their own bars, finished and waiting rows. At 800×600 and at 1920×1080, in each
// language named (English when none). Run it under a real display (tests/mediashots.sh starts one) with a
// private HOME: it writes its clips and outputs there and stores its settings there.
//
//   mediashots FOLDER [LANGUAGE...]
#include "applicationwindows.h"
#include "filelistmodel.h"
#include "rowmedia.h"
#include "settings/settingsmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

namespace {

void makeClip(const QString &path, const QStringList &inputs, int seconds)
{
    QProcess::execute(QStringLiteral("ffmpeg"),
        QStringList {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} + inputs
            + QStringList {QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-preset"),
                QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
}

void makeSound(const QString &path, int frequency, int seconds)
{
    QProcess::execute(QStringLiteral("ffmpeg"),
        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds), path});
}

QStringList lavfi(const QString &source)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

void waitMs(int ms)
{
    QEventLoop pause;
    QTimer::singleShot(ms, &pause, &QEventLoop::quit);
    pause.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString folder = app.arguments().value(1, QStringLiteral("."));
    QStringList languages = app.arguments().mid(2);
    if (languages.isEmpty())
        languages << QStringLiteral("English");
    QDir().mkpath(folder);

    const QString media = QDir::homePath() + QStringLiteral("/Videos");
    const QString output = QDir::homePath() + QStringLiteral("/Converted");
    QDir().mkpath(media);
    QDir().mkpath(output);
    const QString tone = QStringLiteral("sine=frequency=330");
    QStringList files;
    files << media + QStringLiteral("/Shopping list.avi");
    QFile notes(files.last());
    if (notes.open(QIODevice::WriteOnly))
        notes.write("Milk, bread, and a new video converter.\n");
    notes.close();
    files << media + QStringLiteral("/Short greeting.mp4");
    makeClip(files.last(), lavfi(QStringLiteral("testsrc2=size=320x240:rate=15")) + lavfi(tone), 2);
    files << media + QStringLiteral("/Holiday at the sea.mp4");
    makeClip(files.last(), lavfi(QStringLiteral("testsrc=size=640x360:rate=15")) + lavfi(tone), 95);
    files << media + QStringLiteral("/Concert rehearsal.mkv");
    makeClip(files.last(), lavfi(QStringLiteral("smptehdbars=size=1280x720:rate=10")) + lavfi(tone), 65);
    files << media + QStringLiteral("/Fractal zoom.mp4");
    makeClip(files.last(), lavfi(QStringLiteral("mandelbrot=size=480x270:rate=10")), 40);
    files << media + QStringLiteral("/Phone clip, upright.mp4");
    makeClip(files.last(), lavfi(QStringLiteral("testsrc2=size=360x640:rate=15")) + lavfi(tone), 12);
    files << media + QStringLiteral("/Interview.m4a");
    makeSound(files.last(), 220, 1800);
    files << media + QStringLiteral("/Birdsong.wav");
    makeSound(files.last(), 880, 65);

    // Converted at the pace of playing, so the batch is still going when the pictures are taken.
    const QString playing = media + QStringLiteral("/playing-ffmpeg");
    QFile wrapper(playing);
    if (wrapper.open(QIODevice::WriteOnly))
        wrapper.write("#!/bin/sh\n[ \"$1\" = -hide_banner ] && exec ffmpeg \"$@\"\nexec ffmpeg -re \"$@\"\n");
    wrapper.close();
    wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ApplicationWindows windows;
    windows.settings.set(Quenara::Settings::SimultaneousConversions, 2);
    windows.updateNotice.setProbe([](QObject *, auto) {}); // pictures only: no update check
    MainWindow &window = windows.mainWindow;
    window.setEndOfBatchActions(nullptr);
    window.batch()->setConverterTool({playing, media});
    // MP3: the sound of every row (the fractal has none, and says so).
    window.findChild<QComboBox *>(QStringLiteral("profileBox"))->setCurrentIndex(37);
    window.findChild<QLineEdit *>(QStringLiteral("outputFolderBox"))->setText(output + u'/');
    window.resize(800, 600);
    window.show();
    window.addPaths(files);
    // Every row looked at before the batch starts.
    Quenara::MediaProbe *probe = window.findChild<RowMedia *>()->probe();
    QEventLoop loop;
    QObject::connect(probe, &Quenara::MediaProbe::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (probe->runningCount() + probe->waitingCount() > 0)
        loop.exec();
    window.startConversion();
    // The short clip done, the failed row told, two rows well under way.
    waitMs(9000);

    auto *languageBox = windows.settingsDialog.findChild<QComboBox *>(QStringLiteral("languageBox"));
    for (const QString &language : languages) {
        languageBox->setCurrentIndex(languageBox->findData(language));
        for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
            window.resize(size);
            waitMs(500);
            window.grab().save(folder
                + QStringLiteral("/media-list-%1-%2x%3.png")
                      .arg(language.toLower())
                      .arg(size.width())
                      .arg(size.height()));
        }
    }
    languageBox->setEditText(QStringLiteral("English"));
    QObject::connect(window.batch(), &Quenara::ConversionBatch::finished, &loop, &QEventLoop::quit);
    window.stopConversion();
    loop.exec();
    return 0;
}
