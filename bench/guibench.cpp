// Times the main window: start-up to the window shown, adding 10,000 files through the Add command, and
// scrolling the full list a page at a time. Prints one "name value unit" line per figure.
//
//   guibench [--files N]
#include "applicationwindows.h"
#include "desktop.h"
#include "filelistmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTextStream>
#include <QWindow>
#include <algorithm>

namespace {

// Answers the file chooser with a fixed list, as a user choosing many files would.
class ListDesktop final : public Desktop
{
public:
    QStringList chooseFiles(QWidget *, const QStringList &, const QString &) override { return files; }
    QStringList files;
};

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
    Desktop::setInstance(nullptr);
    return 0;
}
