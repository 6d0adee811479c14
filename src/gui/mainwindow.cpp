#include "mainwindow.h"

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
#include "messageswindow.h"
#include "platform/processreaper.h"
#include "settings/languagetexts.h"
#include "settings/settings.h"
#include "settings/settingsmodel.h"
#include "settings/uitexts.h"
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

using namespace Quenara;

MainWindow::MainWindow(SettingsModel &settings, QWidget *parent)
    : QMainWindow(parent)
    , m_settingsModel(settings)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quenara v1.0"));
    // Files and folders dropped anywhere on the window are added like the Add command adds them.
    setAcceptDrops(true);

    setFont(windowFont());

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setBackground(client, Qt::white);
    setCentralWidget(client);
    // Top to bottom: banner, toolbar, file list and progress, and the panel with the profile and folder.
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The batch commands, which the toolbar and the menu show.
    m_addAction = makeCommand("addAction", {QKeySequence(Qt::CTRL | Qt::Key_O)}, &MainWindow::addFiles);
    m_removeAction
        = makeCommand("removeAction", {QKeySequence(Qt::Key_Delete)}, &MainWindow::removeSelectedFiles);
    m_clearAction = makeCommand("clearAction", {}, &MainWindow::clearFiles);
    m_convertAction = makeCommand("convertAction",
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
        &MainWindow::startConversion);
    m_stopAction = makeCommand("stopAction", {QKeySequence(Qt::Key_Escape)}, &MainWindow::stopConversion);
    m_stopAction->setEnabled(false);

    buildBanner(client);
    buildToolbar(client);
    buildList(client);
    buildBottomPanel(client);
    buildMenus();
    // Opens at the designed size; the list takes whatever more the user gives the window.
    resize(716, 493 + menuBar()->sizeHint().height());
    layOutNow(this);

    m_messagesWindow = new MessagesWindow(this);
    m_progressClock = new QTimer(this);
    m_progressClock->setInterval(1000);
    connect(m_progressClock, &QTimer::timeout, this, &MainWindow::updateProgressLine);
    // The pace behind the time left is measured on a clock that stands still while the batch is paused.
    m_runningClock.start();
    m_batchProgress.setClock([this] {
        return m_runningClock.elapsed() - m_allPausedMs
            - (m_pauseClock.isValid() ? m_pauseClock.elapsed() : 0);
    });

    m_desktopActions = std::make_unique<DesktopEndOfBatchActions>();
    m_batch = new ConversionBatch(m_desktopActions.get(), this);
    connectBatch();

    // Tab goes from the commands to the list, past it in one step, and on through the panel.
    setTabOrder(m_addButton, m_removeButton);
    setTabOrder(m_removeButton, m_clearButton);
    setTabOrder(m_clearButton, m_convertButton);
    setTabOrder(m_convertButton, m_stopButton);
    setTabOrder(m_stopButton, m_fileView);
    setTabOrder(m_fileView, m_profileBox);
    setTabOrder(m_profileBox, m_outputFolderEdit);
    setTabOrder(m_outputFolderEdit, m_openButton);
    setTabOrder(m_openButton, m_browseButton);

    // The boxes show the settings, whoever changes them.
    connect(&m_settingsModel, &SettingsModel::changed, this, &MainWindow::showSetting);
    showSetting(Settings::Id::ProfileIndex);
    showSetting(Settings::Id::OutputFolder);
    runHandler([this] { restoreSettings(); });
}

MainWindow::~MainWindow()
{
    // The last change reaches the disk while the list it reads still exists.
    delete m_listKeeper;
}

void MainWindow::setCompanions(SettingsDialog *settings, UpdateNotice *update)
{
    m_settings = settings;
    m_update = update;
    if (!m_update)
        return;
    connect(m_update, &UpdateNotice::manualCheckFinished, this, [this] {
        m_checkForUpdatesAction->setEnabled(true);
        if (!m_batch->isRunning()
            && statusLine()
                == uiText(QStringLiteral("sCheckingForUpdates"), QStringLiteral("Checking for updates…")))
            m_progressLine->clear();
    });
}

void MainWindow::setEndOfBatchActions(EndOfBatchActions *actions)
{
    m_batch->setEndOfBatchActions(actions);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The close box, Alt+F4 and Exit all end a running batch first: the converter is ended, no further
    // row starts, and the window closes once the batch has wound down.
    if (m_batch->isRunning()) {
        // Asked once; a batch already winding down for the close is not asked about again.
        if (!m_closeWhenBatchEnds
            && !Desktop::instance().confirm(this, applicationTitle(),
                uiText(QStringLiteral("sQuitQuestion"),
                    QStringLiteral("Files are still being converted. Stop the conversion and quit?")),
                uiText(QStringLiteral("sQuitStop"), QStringLiteral("Stop and quit")),
                uiText(QStringLiteral("sQuitKeep"), QStringLiteral("Keep converting")))) {
            event->ignore();
            return;
        }
        m_closeWhenBatchEnds = true;
        m_batch->requestClose();
        event->ignore();
        return;
    }
    // The next start opens at this size, or maximised.
    runHandler([this] {
        m_settingsModel.set(Settings::WindowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
    });
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // An Alt key meant for a menu, when no menu takes it, does not go on to the profile list's
    // type-ahead search: it would choose a profile and store it. Alt+Up and Alt+Down still open it.
    if (watched == m_profileBox && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
            && key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// A value of the wrong type ends the restore where it stands (the settings model kept its error): a bad
// folder leaves the box empty and makes no folder.
void MainWindow::restoreSettings()
{
    m_settingsModel.raiseLoadError(Settings::OutputFolder.id);
    QString folder = m_settingsModel.value(Settings::OutputFolder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        // The default folder is used, and shown, but not stored; nor is a stored folder that no longer
        // exists replaced in the store.
        folder = documentsFolder() + QStringLiteral("Quenara/");
        m_settingsModel.setUnstored(Settings::OutputFolder, folder);
    }
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    m_settingsModel.raiseLoadError(Settings::ProfileIndex.id);
}

void MainWindow::showSetting(Settings::Id id)
{
    if (id == Settings::Id::ProfileIndex)
        // An index out of the list selects nothing.
        m_profileBox->setCurrentIndex(m_settingsModel.value(Settings::ProfileIndex));
    else if (id == Settings::Id::OutputFolder
        && m_outputFolderEdit->text() != m_settingsModel.value(Settings::OutputFolder))
        m_outputFolderEdit->setText(m_settingsModel.value(Settings::OutputFolder));
    // A choice made while a batch runs counts for the rows it has yet to start and for its end.
    if (m_batch && m_batch->isRunning())
        m_batch->setOptions(BatchOptions::fromSettings(m_settingsModel));
}

QString MainWindow::outputFolder() const
{
    return m_settingsModel.value(Settings::OutputFolder);
}

int MainWindow::profileIndex() const
{
    return m_settingsModel.value(Settings::ProfileIndex);
}

void MainWindow::chooseOutputFolder()
{
    runHandler([this] {
        const QString title = inCurrentLanguage(Message::SelectFolder);
        const std::optional<QString> chosen = Desktop::instance().chooseFolder(this, title, outputFolder());
        if (!chosen)
            return;
        m_settingsModel.set(Settings::OutputFolder, withTrailingSeparator(*chosen));
        m_outputFolderEdit->setModified(false);
    });
}

void MainWindow::openOutputFolder()
{
    openFolder(outputFolder());
}

void MainWindow::onProfileChosen()
{
    runHandler([this] { m_settingsModel.set(Settings::ProfileIndex, m_profileBox->currentIndex()); });
}

void MainWindow::onOutputFolderConfirmed()
{
    // Leaving the box without typing stores nothing. A folder that does not exist is stored as typed;
    // Convert refuses it as it refuses any missing folder.
    if (!m_outputFolderEdit->isModified())
        return;
    m_outputFolderEdit->setModified(false);
    runHandler([this] { m_settingsModel.set(Settings::OutputFolder, m_outputFolderEdit->text()); });
}

void MainWindow::placeOnScreen()
{
    QByteArray saved;
    runHandler([&] {
        m_settingsModel.raiseLoadError(Settings::WindowGeometry.id);
        saved = QByteArray::fromBase64(m_settingsModel.value(Settings::WindowGeometry).toLatin1());
    });
    if (!saved.isEmpty() && restoreGeometry(saved))
        return;
    if (const QScreen *shownOn = screen())
        move(shownOn->availableGeometry().center() - rect().center());
}
