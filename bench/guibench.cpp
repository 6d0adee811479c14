// Times the main window: start-up to the window shown, adding 10,000 files through the Add command, and
// scrolling the full list a page at a time. Then, with --media, with real media (copies of tiny clips FFmpeg
// makes in a temporary folder), how late the window's event loop runs while 10,000 files are added and while
// they are being looked at in the background (RowMedia): a 10 ms timer measures its own lateness. Prints one
// "name value unit" line per figure.
//
//   guibench [--files N] [--media [--probe-seconds S]]
#include "applicationwindows.h"
#include "desktop.h"
#include "filelistmodel.h"
#include "rowmedia.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <sys/resource.h>

namespace {

// Answers the file chooser with a fixed list, as a user choosing many files would.
class ListDesktop final : public Desktop
{
public:
    QStringList chooseFiles(QWidget *, const QStringList &, const QString &) override { return files; }
    QStringList files;
};

// How late a 10 ms timer fires, from start() on: how long the event loop stayed away beyond the timer's
// interval. On a machine shared with other work some of that is the scheduler's, not the window's: an
// idle stretch measured the same way shows how much.
class LoopLateness final : public QObject
{
public:
    LoopLateness()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(IntervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_samples << qMax(0.0, double(m_sinceTick.nsecsElapsed()) / 1e6 - IntervalMs);
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_samples.clear();
        m_sinceTick.start();
        m_timer.start();
    }
    // "worst W ms, 99th percentile P ms, N ticks later than 100 ms of T"
    QString summary() const
    {
        QList<double> sorted = m_samples;
        sorted << 0;
        std::sort(sorted.begin(), sorted.end());
        const double worst = sorted.last();
        const double p99 = sorted.at(qMin(sorted.size() - 1, qsizetype(double(sorted.size()) * 0.99)));
        const auto late = std::count_if(sorted.cbegin(), sorted.cend(), [](double ms) { return ms > 100; });
        return QStringLiteral("%1 ms (99th percentile %2 ms, %3 of %4 ticks later than 100 ms)")
            .arg(worst, 0, 'f', 1)
            .arg(p99, 0, 'f', 1)
            .arg(late)
            .arg(sorted.size() - 1);
    }

    static constexpr int IntervalMs = 10;

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    QList<double> m_samples;
};

// CPU time this process (not its children) has used, in milliseconds.
double ownCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

bool makeClip(const QString &path, const QStringList &inputs)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
        QStringList {
            QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")}
            + inputs + QStringList {QStringLiteral("-t"), QStringLiteral("1"), path});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
}

// Copies of four tiny files (video with sound, video alone, sound, and a text that is no media), `count`
// in all, in `folder`; their paths.
QStringList makeMediaFiles(const QString &folder, int count)
{
    const QString video = QStringLiteral("testsrc=size=160x90:rate=10");
    const QString tone = QStringLiteral("sine=frequency=440");
    const QString lavfi = QStringLiteral("lavfi");
    const QString input = QStringLiteral("-i");
    const QString format = QStringLiteral("-f");
    QStringList originals {folder + QStringLiteral("/both.mp4"), folder + QStringLiteral("/picture.mkv"),
        folder + QStringLiteral("/tone.m4a"), folder + QStringLiteral("/notes.avi")};
    if (!makeClip(originals[0], {format, lavfi, input, video, format, lavfi, input, tone})
        || !makeClip(originals[1], {format, lavfi, input, video})
        || !makeClip(originals[2], {format, lavfi, input, tone}))
        return {};
    QFile notes(originals[3]);
    if (!notes.open(QIODevice::WriteOnly) || notes.write("not a video\n") < 0)
        return {};
    notes.close();
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString &original = originals.at(i % originals.size());
        const QString copy = folder + QStringLiteral("/copy%1-").arg(i) + QFileInfo(original).fileName();
        if (!QFile::copy(original, copy))
            return {};
        files << copy;
    }
    return files;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    const int fileCount = app.arguments().contains(QStringLiteral("--files"))
        ? app.arguments().value(app.arguments().indexOf(QStringLiteral("--files")) + 1).toInt()
        : 10000;
    QTextStream out(stdout);

    ApplicationWindows windows;
    windows.updateNotice.setProbe([](QObject *, auto) {}); // measuring, not asking the maker's server
    windows.mainWindow.show();
    while (!windows.mainWindow.windowHandle() || !windows.mainWindow.windowHandle()->isExposed())
        QApplication::processEvents();
    QApplication::processEvents();
    out << "startup_to_window_shown " << double(sinceStart.nsecsElapsed()) / 1e6 << " ms\n";

    ListDesktop desktop;
    for (int i = 0; i < fileCount; ++i)
        desktop.files << QStringLiteral("/home/ann/Videos/Holiday %1/clip %2.mp4").arg(i / 100).arg(i);
    Desktop::setInstance(&desktop);
    QElapsedTimer adding;
    adding.start();
    windows.mainWindow.addFiles();
    QApplication::processEvents();
    out << "add_files " << double(adding.nsecsElapsed()) / 1e6 << " ms ("
        << windows.mainWindow.fileList()->rowCount() << " rows)\n";

    // A second Add of the same files: all duplicates, each looked up.
    adding.restart();
    windows.mainWindow.addFiles();
    out << "add_duplicates " << double(adding.nsecsElapsed()) / 1e6 << " ms\n";

    auto *list = windows.mainWindow.findChild<QTableView *>(QStringLiteral("fileList"));
    QScrollBar *bar = list->verticalScrollBar();
    QList<double> frames;
    for (int value = 0; value <= bar->maximum(); value += qMax(1, bar->pageStep())) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(value);
        list->viewport()->repaint();
        frames << double(frame.nsecsElapsed()) / 1e6;
    }
    std::sort(frames.begin(), frames.end());
    out << "scroll_page_median " << frames.at(frames.size() / 2) << " ms\n";
    out << "scroll_page_worst " << frames.last() << " ms (" << frames.size() << " pages)\n";

    if (!app.arguments().contains(QStringLiteral("--media"))) {
        Desktop::setInstance(nullptr);
        return 0;
    }
    // Real media, looked at in the background while the window goes on.
    const int probeSeconds = app.arguments().contains(QStringLiteral("--probe-seconds"))
        ? app.arguments().value(app.arguments().indexOf(QStringLiteral("--probe-seconds")) + 1).toInt()
        : 60;
    QTemporaryDir media;
    desktop.files = makeMediaFiles(media.path(), fileCount);
    if (desktop.files.isEmpty()) {
        out << "media_files none (FFmpeg missing or the temporary folder full)\n";
        Desktop::setInstance(nullptr);
        return 1;
    }
    windows.mainWindow.clearFiles();
    QApplication::processEvents();
    auto *rowMedia = windows.mainWindow.findChild<RowMedia *>();
    Quenara::MediaProbe *probe = rowMedia->probe();
    FileListModel *rows = windows.mainWindow.fileList();
    LoopLateness lateness;
    QEventLoop loop;
    // The machine's own share: the same measure with nothing to do.
    lateness.start();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    out << "loop_lateness_idle " << lateness.summary() << " over 10 s\n";

    lateness.start();
    double addMs = 0;
    // Added from inside the event loop, as a click on Add would be.
    QTimer::singleShot(0, &windows.mainWindow, [&] {
        QElapsedTimer clock;
        clock.start();
        windows.mainWindow.addFiles();
        addMs = double(clock.nsecsElapsed()) / 1e6;
    });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    out << "add_media_files " << addMs << " ms (" << rows->rowCount() << " rows)\n";
    out << "loop_lateness_adding " << lateness.summary() << " over 1 s\n";

    lateness.start();
    QElapsedTimer probing;
    probing.start();
    const double cpuBefore = ownCpuMs();
    const int startedBefore = probe->processesStarted();
    QObject::connect(probe, &Quenara::MediaProbe::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(probeSeconds * 1000, &loop, &QEventLoop::quit);
    // Scrolled now and then meanwhile, as a user looking at the rows would.
    QTimer scrolling;
    QObject::connect(&scrolling, &QTimer::timeout, list,
        [bar] { bar->setValue((bar->value() + 997) % qMax(1, bar->maximum())); });
    scrolling.start(250);
    loop.exec();
    scrolling.stop();
    const double probedSeconds = double(probing.nsecsElapsed()) / 1e9;
    const double cpuMs = ownCpuMs() - cpuBefore;
    int known = 0;
    for (int row = 0; row < rows->rowCount(); ++row)
        known += rows->mediaFacts(row).kind != Quenara::MediaFacts::Kind::Unknown ? 1 : 0;
    out << "loop_lateness_probing " << lateness.summary() << " over " << probedSeconds << " s\n";
    out << "probe_rows_known " << known << " rows (" << probe->processesStarted() - startedBefore
        << " FFmpeg runs, " << double(known) / probedSeconds << " rows/s, " << probe->waitingCount()
        << " still waiting)\n";
    out << "window_cpu_per_row " << (known > 0 ? cpuMs / known : 0.0) << " ms (the window's own CPU time "
        << cpuMs << " ms while probing, scrolling included)\n";

    // The same files again after Clear: what was learnt is answered without FFmpeg.
    windows.mainWindow.clearFiles();
    const int startedBeforeAgain = probe->processesStarted();
    lateness.start();
    QTimer::singleShot(0, &windows.mainWindow, [&] { windows.mainWindow.addFiles(); });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    out << "loop_lateness_known_again " << lateness.summary() << " over 2 s, "
        << probe->processesStarted() - startedBeforeAgain << " FFmpeg runs\n";
    Desktop::setInstance(nullptr);
    return 0;
}
