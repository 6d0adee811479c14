// Times the Help menu's "Check for updates" in the real windows: how long until the answer's message
// box, and the longest pause of the window's event loop meanwhile (a 10 ms timer that should keep
// ticking). Prints one "name value unit" line per figure and the box's title.
//
//   updatecheckbench [--url ADDRESS] [--shot FILE]
//
// Without --url it asks the address built into the program, so run it with HOME pointing at a scratch
// folder and, for the figures without a network, under `unshare -n`. --shot saves a picture of the main
// window taken while the check runs.
#include "applicationwindows.h"
#include "desktop.h"
#include "update/versionprobe.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

namespace {

// Records the message box instead of showing it, and ends the program there.
class TimingDesktop final : public Desktop
{
public:
    void showMessage(QMessageBox::Icon, const QString &title, const QString &) override
    {
        answeredAfterMs = clock.elapsed();
        answer = title;
        QApplication::quit();
    }
    QElapsedTimer clock;
    qint64 answeredAfterMs = -1;
    QString answer;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto option = [&arguments](const char *name) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        return at < 0 ? QString() : arguments.value(at + 1);
    };
    const QString url = option("--url");
    const QString shot = option("--shot");
    QTextStream out(stdout);

    TimingDesktop desktop;
    Desktop::setInstance(&desktop);
    ApplicationWindows windows;
    if (!url.isEmpty()) {
        windows.updateNotice.setProbe(
            [url](QObject *context, std::function<void(const Quenara::VersionCheckResult &)> done) {
                auto *probe = new Quenara::VersionProbe(context);
                QObject::connect(probe, &Quenara::VersionProbe::finished, context,
                    [probe, done = std::move(done)](const Quenara::VersionCheckResult &result) {
                        probe->deleteLater();
                        done(result);
                    });
                probe->check(QUrl(url));
            });
    }
    windows.mainWindow.show();
    while (!windows.mainWindow.windowHandle() || !windows.mainWindow.windowHandle()->isExposed())
        QApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(
        &ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    if (!shot.isEmpty()) {
        QTimer::singleShot(
            2000, [&] { windows.mainWindow.screen()->grabWindow(windows.mainWindow.winId()).save(shot); });
    }
    QTimer::singleShot(0, [&] {
        desktop.clock.start();
        sinceTick.start();
        ticker.start(10);
        windows.mainWindow.findChild<QAction *>(QStringLiteral("checkForUpdatesAction"))->trigger();
    });
    QTimer::singleShot(30000, &app, &QApplication::quit);
    QApplication::exec();
    out << "answer_after " << desktop.answeredAfterMs << " ms\n";
    out << "longest_event_loop_pause " << longestGap << " ms\n";
    out << "message " << (desktop.answer.isEmpty() ? QStringLiteral("(none)") : desktop.answer) << '\n';
    return desktop.answer.isEmpty() ? 1 : 0;
}
