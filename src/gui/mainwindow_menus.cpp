#include "artwork.h"
#include "clickablelabel.h"
#include "conversion/convertertool.h"
#include "conversion/liststate.h"
#include "conversion/mediafiles.h"
#include "conversion/profilecatalogue.h"
#include "desktop.h"
#include "desktopactions.h"
#include "filelistmodel.h"
#include "filelistview.h"
#include "handlerguard.h"
#include "listkeeper.h"
#include "mainwindow.h"
#include "messageswindow.h"
#include "platform/processreaper.h"
#include "settings/languagetexts.h"
#include "settings/settings.h"
#include "settings/settingsmodel.h"
#include "settingsdialog.h"
#include "update/versionprobe.h"
#include "updatenotice.h"
#include "windowparts.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <numeric>

// The main window's menu commands that open something: the settings, the web links, the update check
// and the About box.

using namespace Quenara;

namespace {

// How long the About box waits for FFmpeg to name its version.
constexpr int ConverterVersionWaitMs = 5000;

} // namespace

void MainWindow::showSettings()
{
    if (m_settings)
        m_settings->showModalOver(this);
}

void MainWindow::exitProgram()
{
    close();
}

void MainWindow::openWebsite()
{
    openExternally(QUrl(QStringLiteral(QUENARA_WEBSITE_URL)));
}

void MainWindow::openSocialPage()
{
    openExternally(QUrl(QStringLiteral(QUENARA_SOCIAL_URL)));
}

void MainWindow::checkForUpdatesNow()
{
    // One check at a time; the item stays disabled and the line says so until its answer comes.
    if (!m_update || !m_checkForUpdatesAction->isEnabled())
        return;
    m_checkForUpdatesAction->setEnabled(false);
    showNote(uiText(QStringLiteral("sCheckingForUpdates"), QStringLiteral("Checking for updates…")));
    m_update->checkForUpdatesNow();
}

void MainWindow::showAbout()
{
    if (m_aboutQuery)
        return;
    const ConverterTool tool = locateConverterTool();
    if (tool.program.isEmpty()) {
        showAboutBox(uiText(QStringLiteral("sFFmpegNotFound"), QStringLiteral("FFmpeg not found")));
        return;
    }
    // FFmpeg names its version on its first line; asked without blocking the window, and given a few
    // seconds at most.
    auto *process = new QProcess(this);
    m_aboutQuery = process;
    prepareConverterProcess(*process, tool, {QStringLiteral("-version")});
    auto *deadline = new QTimer(process);
    deadline->setSingleShot(true);
    const auto answer = [this, process, program = tool.program](bool started) {
        if (m_aboutQuery != process)
            return;
        m_aboutQuery = nullptr;
        QString line;
        if (started)
            line = QString::fromLocal8Bit(process->readAll()).section(u'\n', 0, 0).trimmed();
        // A converter still running past the deadline is let go without waiting on the window's thread.
        ProcessReaper::reap(process);
        showAboutBox(started ? QDir::toNativeSeparators(program) + (line.isEmpty() ? QString() : u'\n' + line)
                             : uiText(QStringLiteral("sFFmpegNotFound"), QStringLiteral("FFmpeg not found")));
    };
    connect(process, &QProcess::finished, this, [answer] { answer(true); });
    connect(process, &QProcess::errorOccurred, this, [answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            answer(false);
    });
    connect(deadline, &QTimer::timeout, this, [answer] { answer(true); });
    deadline->start(ConverterVersionWaitMs);
    process->start();
}

void MainWindow::showAboutBox(const QString &converter)
{
    const QString text = applicationTitle() + u'\n'
        + uiText(QStringLiteral("sAboutVersion"), QStringLiteral("Version %S"))
              .replace(QStringLiteral("%S"), programVersion(), Qt::CaseInsensitive)
        + u'\n'
        + uiText(QStringLiteral("sAboutLicence"),
            QStringLiteral("Licence: GNU General Public License, version 3 or later"))
        + QStringLiteral("\n\n")
        + uiText(QStringLiteral("sAboutFFmpeg"), QStringLiteral("FFmpeg in use: %S"))
              .replace(QStringLiteral("%S"), converter, Qt::CaseInsensitive);
    Desktop::instance().showMessage(QMessageBox::Information, m_aboutAction->text().remove(u'&'), text);
}
