/*
 * Feeds the file list and acts on its rows. The chooser hands its files straight to the list
 * model, while drops and the command line go through addPaths, which first lets
 * MediaFiles::collect turn paths into media files. Paths the model reports as already listed come
 * back in an output list and end up on the status line. Changes to the model's rows also reach
 * onListChanged, which wipes that line while no batch runs, so notes are written after the rows
 * are added.
 */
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

// The main window's file list: adding (the chooser, drops, the command line), removing, the list kept on
// disk, and what a row offers.

using namespace Quenara;

void MainWindow::addFiles()
{
    runHandler([this] {
        m_settingsModel.raiseLoadError(Settings::AddFolder.id);
        const QStringList chosen = Desktop::instance().chooseFiles(
            this, MediaFiles::chooserFilters(), m_settingsModel.value(Settings::AddFolder));
        // Cancelling leaves both the list and the remembered folder as they were.
        if (chosen.isEmpty())
            return;
        QStringList alreadyListed;
        m_fileList->appendFiles(chosen, &alreadyListed);
        // Has to follow appendFiles: inserted rows trigger onListChanged, which would clear the
        // note and its tooltip.
        showAlreadyListed(alreadyListed);
        // The chooser opens here next time.
        m_settingsModel.set(Settings::AddFolder, QFileInfo(chosen.first()).absolutePath());
    });
}

// Does not ask whether a batch runs; setCommands decides when the Remove action is enabled.
void MainWindow::removeSelectedFiles()
{
    m_fileList->removeFileRows(m_fileView->selectedRowNumbers());
}

void MainWindow::clearFiles()
{
    m_fileList->clear();
}

int MainWindow::keepList(const QString &folder)
{
    // The former keeper goes before its successor takes the same list, so two never keep it at
    // once. On the first call the pointer is null and the delete does nothing.
    delete m_listKeeper;
    m_listKeeper = new ListKeeper(m_fileList, folder, this);
    // Told like a damaged settings file: the path may come from outside, so the box shows plain text.
    connect(m_listKeeper, &ListKeeper::cannotSave, this, [](const QString &note) {
        Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(), note);
    });
    // Runs after the connection above, so a cannotSave emitted during the restore would be shown
    // too.
    const int restored = m_listKeeper->restore();
    if (const QString note = m_listKeeper->restoreNote(); !note.isEmpty())
        Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(), note);
    return restored;
}

int MainWindow::addPaths(const QStringList &paths)
{
    const QStringList files = MediaFiles::collect(paths);
    if (files.isEmpty()) {
        // An empty request stays silent; only paths that yielded no media file get the note.
        if (!paths.isEmpty())
            showNote(uiText(QStringLiteral("sNoMediaFiles"),
                QStringLiteral("Nothing added: no media files were found.")));
        return 0;
    }
    QStringList alreadyListed;
    const int added = m_fileList->appendFiles(files, &alreadyListed);
    showAlreadyListed(alreadyListed);
    return added;
}

void MainWindow::showAlreadyListed(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // A few names say it; the tooltip need not hold thousands.
    constexpr qsizetype NamesShown = 5;
    QStringList names;
    // With 7 paths this takes five names, and the entry added below reads "… (7)": the total, not
    // the two left out. qMin keeps first() within the list when there are fewer than five.
    for (const QString &path : paths.first(qMin(paths.size(), NamesShown)))
        names.append(QFileInfo(path).fileName());
    if (paths.size() > NamesShown)
        names.append(QStringLiteral("… (%1)").arg(paths.size()));
    // A long list of names is cut: the line says why, the list shows which.
    QString text = uiText(QStringLiteral("sAlreadyListed"), QStringLiteral("Already in the list: %S"));
    text.replace(QStringLiteral("%S"), names.join(QStringLiteral(", ")), Qt::CaseInsensitive);
    showNote(m_progressLine->fontMetrics().elidedText(text, Qt::ElideRight, m_progressLine->width()));
    // showNote leaves the tooltip alone, so it is set here, with the text before it was cut to the
    // line's width.
    m_progressLine->setToolTip(plainToolTip(text));
}

void MainWindow::openFiles(const QStringList &paths)
{
    QStringList existing;
    QStringList missing;
    for (const QString &path : paths)
        (QFileInfo::exists(path) ? existing : missing).append(path);
    if (!existing.isEmpty())
        addPaths(existing);
    // Brought to the front, also when a later start handed the files over.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    // Comes last, so the files that exist are already added and the window raised when the box
    // appears.
    if (!missing.isEmpty()) {
        QString text = uiText(QStringLiteral("sFileNotFound"), QStringLiteral("Cannot be found: %S"));
        text.replace(QStringLiteral("%S"), missing.join(u'\n'), Qt::CaseInsensitive);
        Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(), text);
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Refused while a batch runs, also while a stopped one winds down.
    if (listEditable() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    // Checked again, since a batch may have started after the drag entered the window.
    if (!listEditable())
        return;
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        // Web links are skipped. A drop of nothing else passes an empty list, for which addPaths
        // returns 0 without a note.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    addPaths(paths);
    event->acceptProposedAction();
}

void MainWindow::showRowMessages(int row)
{
    m_messagesWindow->showMessages(m_fileList->path(row), m_fileList->messages(row));
}

void MainWindow::openRowOutput(int row)
{
    const QString output = m_fileList->output(row);
    // Nothing opens for a row without an output, or when the file has since been moved or deleted.
    if (QFileInfo(output).isFile())
        openExternally(QUrl::fromLocalFile(output));
}

void MainWindow::openRowFolder(int row)
{
    const QString output = m_fileList->output(row);
    // An output of /out/a.mp4 opens /out, whether or not the file is still there; a row without an
    // output falls back to the folder in the settings.
    openFolder(output.isEmpty() ? outputFolder() : QFileInfo(output).absolutePath());
}
