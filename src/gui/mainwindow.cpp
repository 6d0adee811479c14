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

namespace {

QString clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Alt pressed and let go alone puts the keyboard in the menu bar, as on other desktops, whatever the
// style's own habit.
class MenuBarStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// How long the About box waits for FFmpeg to name its version.
constexpr int ConverterVersionWaitMs = 5000;

// The column of the main window's client area that the build functions fill from the top.
QVBoxLayout *columnOf(QWidget *client)
{
    return static_cast<QVBoxLayout *>(client->layout());
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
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
    m_batch = new ConversionBatch(*this, m_desktopActions.get(), this);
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

    runHandler([this] { restoreSettings(); });
}

QAction *MainWindow::makeCommand(
    const char *name, const QList<QKeySequence> &shortcuts, void (MainWindow::*handler)())
{
    auto *command = new QAction(this);
    command->setObjectName(QString::fromLatin1(name));
    command->setShortcuts(shortcuts);
    // Active wherever the focus is in the window; a text box keeps its own editing keys (Delete in the
    // folder box deletes a letter).
    command->setShortcutContext(Qt::WindowShortcut);
    addAction(command);
    connect(command, &QAction::triggered, this, handler);
    return command;
}

QPushButton *MainWindow::makeToolbarButton(QAction *command, const char *name, QStringView textKey)
{
    auto *button = new QPushButton(m_toolbar);
    button->setObjectName(QString::fromLatin1(name));
    // The caption, the menu item, the tooltip with the shortcut and the name a screen reader says.
    m_texts.bind(textKey, [command, button](const QString &text) {
        command->setText(text);
        button->setText(text);
        button->setAccessibleName(text);
        const QKeySequence shortcut = command->shortcut();
        button->setToolTip(plainToolTip(shortcut.isEmpty()
                ? text
                : text + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + u')'));
    });
    button->setEnabled(command->isEnabled());
    connect(
        command, &QAction::changed, button, [command, button] { button->setEnabled(command->isEnabled()); });
    connect(button, &QPushButton::clicked, command, &QAction::trigger);
    return button;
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

void MainWindow::connectBatch()
{
    connect(m_batch, &ConversionBatch::rowStateChanged, this, &MainWindow::onRowState);
    connect(m_batch, &ConversionBatch::commandsChanged, this, &MainWindow::setCommands);
    connect(m_batch, &ConversionBatch::rowOutputChosen, m_fileList, &FileListModel::setOutput);
    connect(m_batch, &ConversionBatch::rowMessages, m_fileList, &FileListModel::setMessages);
    connect(m_batch, &ConversionBatch::rowProgressChanged, this, [this](int row, int seconds, int duration) {
        m_batchProgress.setRowProgress(row, seconds, duration);
        if (const int percent = m_batchProgress.rowPercent(row); percent >= 0)
            m_fileList->setProgress(row, percent);
        updateProgressLine();
    });
    connect(m_batch, &ConversionBatch::finished, this, &MainWindow::onBatchFinished);
    connect(m_batch, &ConversionBatch::pausedChanged, this, &MainWindow::onPausedChanged);
    // What the line said about the last batch or the last addition no longer holds once the list changes.
    connect(m_fileList, &QAbstractItemModel::rowsInserted, this, &MainWindow::onListChanged);
    connect(m_fileList, &QAbstractItemModel::rowsRemoved, this, &MainWindow::onListChanged);
    connect(m_fileList, &QAbstractItemModel::modelReset, this, &MainWindow::onListChanged);
}

void MainWindow::onListChanged()
{
    if (m_batch->isRunning())
        return;
    m_summaryShown = false;
    m_batchRows.clear();
    m_progressLine->clear();
    m_progressLine->setToolTip(QString());
}

void MainWindow::onRowState(int row, const RowState &state)
{
    m_fileList->setState(row, state);
    if (state.kind == RowState::Kind::Converting) {
        if (!m_runningRows.contains(row))
            m_runningRows.append(row);
        // The row being converted stays in view in a long list.
        m_fileView->scrollTo(m_fileList->index(row, FileListModel::FileColumn));
    }
    if (!state.isFinal())
        return;
    // Rows never reached (NotStarted) had no turn: the bar does not count them as done.
    if (m_runningRows.removeAll(row) > 0)
        m_batchProgress.finishRow(row, state.isCompleted());
    updateProgressLine();
}

void MainWindow::onBatchFinished()
{
    m_progressClock->stop();
    m_stoppingAfterCurrent = false;
    // One count for the line and the notification.
    m_batchCounts = {};
    for (const int row : std::as_const(m_batchRows)) {
        if (row < m_fileList->rowCount())
            m_batchCounts.add(m_fileList->state(row));
    }
    // What became of the batch stays on the line until the list changes, the next batch starts or a
    // note takes its place.
    m_batchSeconds = convertingMs() / 1000;
    m_progressLine->setText(batchSummary());
    m_summaryShown = true;
    m_progressBar->setTextVisible(false);
    m_progressBar->setValue(0);
    m_runningRows.clear();
    Desktop::instance().releaseSleep();
    // A word for the user who is doing something else meanwhile.
    if (!isActiveWindow())
        Desktop::instance().notify(
            uiText(QStringLiteral("sDoneTitle"), QStringLiteral("Conversion finished")),
            m_batchCounts.text());
    if (!m_closeWhenBatchEnds)
        return;
    // The window closed during the batch goes once the completion sound has played to its end.
    if (EndOfBatchActions *actions = m_batch->endOfBatchActions())
        actions->whenSoundEnds([window = QPointer<MainWindow>(this)] {
            if (window)
                window->close();
        });
    else
        close();
}

// "6 completed, 1 failed", naming only what happened, and the time the batch took.
QString MainWindow::batchSummary() const
{
    return m_batchCounts.text() + QStringLiteral("    ")
        + uiText(QStringLiteral("sElapsed"), QStringLiteral("%S elapsed"))
              .replace(QStringLiteral("%S"), clockText(m_batchSeconds), Qt::CaseInsensitive);
}

void MainWindow::retranslate()
{
    m_fileList->retranslate();
    if (m_summaryShown)
        m_progressLine->setText(batchSummary());
}

// The bar and the line tell the same thing: how much of the whole batch is done. Each row's own
// percentage shows in its status.
void MainWindow::updateProgressLine()
{
    if (!m_batch->isRunning())
        return;
    m_progressBar->setValue(int(m_batchProgress.fractionDone() * ProgressBarSteps));
    const qint64 elapsedMs = convertingMs();
    // Files that have had their turn, whatever came of them: the words must not read as "Completed!".
    QString line = uiText(QStringLiteral("sFilesProcessed"), QStringLiteral("%1 of %2 files processed"))
                       .arg(m_batchProgress.finishedRows())
                       .arg(m_batchProgress.rowCount())
        + QStringLiteral("    ")
        + uiText(QStringLiteral("sElapsed"), QStringLiteral("%S elapsed"))
              .replace(QStringLiteral("%S"), clockText(elapsedMs / 1000), Qt::CaseInsensitive);
    if (const std::optional<qint64> left = m_batchProgress.secondsLeft())
        line += QStringLiteral("    ")
            + uiText(QStringLiteral("sTimeLeft"), QStringLiteral("about %S left"))
                  .replace(QStringLiteral("%S"), clockText(*left), Qt::CaseInsensitive);
    if (m_stoppingAfterCurrent)
        line = uiText(QStringLiteral("sStoppingAfterCurrent"),
                   QStringLiteral("Stopping after the current file…"))
            + QStringLiteral("    ") + line;
    m_progressLine->setText(line);
}

void MainWindow::showNote(const QString &text)
{
    // The line belongs to the batch while one runs.
    if (m_batch->isRunning())
        return;
    m_summaryShown = false;
    m_progressLine->setText(text);
}

QString MainWindow::statusLine() const
{
    return m_progressLine->text();
}

void MainWindow::setCommands(const BatchCommands &commands)
{
    // The buttons and the menu items follow their commands.
    m_addAction->setEnabled(commands.add);
    m_convertAction->setEnabled(commands.convert);
    m_stopAction->setEnabled(commands.stop);
    m_removeAction->setEnabled(commands.remove);
    m_clearAction->setEnabled(commands.clear);
    m_pauseAction->setEnabled(commands.pause || commands.resume);
    m_pauseAction->setText(commands.resume ? m_resumeText : m_pauseText);
    m_stopAfterCurrentAction->setEnabled(commands.stopAfterCurrent);
    m_convertRemainingAction->setEnabled(commands.convert);
}

// The sleep inhibitor goes while the batch is paused: the machine may sleep, and the time shown stands.
void MainWindow::onPausedChanged(bool paused)
{
    if (paused) {
        m_pauseClock.start();
        Desktop::instance().releaseSleep();
        m_progressClock->stop();
    } else {
        if (m_pauseClock.isValid()) {
            m_pausedMs += m_pauseClock.elapsed();
            m_allPausedMs += m_pauseClock.elapsed();
        }
        m_pauseClock.invalidate();
        if (m_batch->isRunning()) {
            Desktop::instance().holdSleep(QStringLiteral("Converting files"));
            m_progressClock->start();
        }
    }
    updateProgressLine();
}

qint64 MainWindow::convertingMs() const
{
    return m_batchClock.elapsed() - m_pausedMs - (m_pauseClock.isValid() ? m_pauseClock.elapsed() : 0);
}

void MainWindow::togglePause()
{
    if (m_batch->isPaused())
        m_batch->resume();
    else
        m_batch->pause();
}

void MainWindow::stopAfterCurrentFile()
{
    if (!m_batch->isRunning() || !m_stopAfterCurrentAction->isEnabled())
        return;
    m_batch->stopAfterCurrent();
    m_stoppingAfterCurrent = true;
    // The rows still waiting will not have their turn in this batch; they say so now, not at its end.
    for (int row = 0; row < m_fileList->rowCount(); ++row) {
        if (m_fileList->state(row).kind == RowState::Kind::Waiting)
            m_fileList->setState(row, RowState(RowState::Kind::NotStarted));
    }
    updateProgressLine();
}

void MainWindow::convertRemaining()
{
    QList<int> rows;
    for (int row = 0; row < m_fileList->rowCount(); ++row) {
        if (ListState::isRemaining(m_fileList->state(row)))
            rows.append(row);
    }
    startRows(rows);
}

int MainWindow::keepList(const QString &folder)
{
    delete m_listKeeper;
    m_listKeeper = new ListKeeper(m_fileList, folder, this);
    // Told like a damaged settings file: the path may come from outside, so the box shows plain text.
    connect(m_listKeeper, &ListKeeper::cannotSave, this, [](const QString &note) {
        Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(), note);
    });
    const int restored = m_listKeeper->restore();
    if (const QString note = m_listKeeper->restoreNote(); !note.isEmpty())
        Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(), note);
    return restored;
}

int MainWindow::currentProfileIndex() const
{
    return profileIndex();
}

QString MainWindow::currentOutputFolder() const
{
    return outputFolder();
}

bool MainWindow::shutdownWhenDone() const
{
    return SettingsModel::instance().value(Settings::ShutdownWhenDone);
}

int MainWindow::simultaneousConversions() const
{
    return SettingsModel::instance().value(Settings::SimultaneousConversions);
}

ExistingOutput MainWindow::existingOutput() const
{
    return SettingsModel::instance().value(Settings::ExistingOutput) == 1 ? ExistingOutput::KeepBoth
                                                                          : ExistingOutput::Replace;
}

bool MainWindow::keepSourceDate() const
{
    return SettingsModel::instance().value(Settings::KeepSourceDate);
}

bool MainWindow::playSoundWhenDone() const
{
    return SettingsModel::instance().value(Settings::PlaySoundWhenDone);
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
        SettingsModel::instance().set(
            Settings::WindowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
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

void MainWindow::buildBanner(QWidget *client)
{
    auto *banner = new QLabel(client);
    banner->setObjectName(QStringLiteral("imgBanner"));
    // The words drawn on the banner and the like button follow the language; they are the pictures'
    // accessible names too, so a screen reader says what the picture says.
    m_texts.bind(u"Form1.Image1.Subtitle", [banner](const QString &subtitle) {
        banner->setPixmap(bannerPixmap(subtitle));
        banner->setAccessibleName(subtitle);
    });
    // A window wider than the picture continues its right edge's colour, so the link stays readable.
    const QImage edge = banner->pixmap().toImage();
    if (!edge.isNull())
        setBackground(banner, edge.pixelColor(edge.width() - 1, edge.height() / 2));
    banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As high as designed and as wide as the window, whatever the picture's own size.
    banner->setFixedHeight(65);
    banner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    m_likeButton = new ClickableLabel(banner);
    m_likeButton->setObjectName(QStringLiteral("Image2"));
    m_texts.bind(u"Form1.Image2.Caption", [like = m_likeButton](const QString &caption) {
        like->setPixmap(likeButtonPixmap(caption));
        like->setAccessibleName(caption);
    });
    m_likeButton->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_likeButton->setFixedSize(61, 24);
    m_likeButton->setCursor(Qt::PointingHandCursor);
    m_texts.bindToolTip(u"Form1.Image2.Hint", m_likeButton);
    connect(m_likeButton, &ClickableLabel::clicked, this, &MainWindow::openSocialPage);

    m_websiteLink = new ClickableLabel(QStringLiteral(QUENARA_MAKER_HOST), banner);
    m_websiteLink->setObjectName(QStringLiteral("Label1"));
    QFont linkFont(QStringLiteral("MS Sans Serif"));
    linkFont.setPixelSize(11);
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    m_websiteLink->setFont(linkFont);
    m_websiteLink->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_websiteLink->setCursor(Qt::PointingHandCursor);
    m_texts.bindToolTip(u"Form1.Label1.Hint", m_websiteLink);
    // Wide enough for the host name in whatever font stands in for the designed one.
    const int linkWidth = qMax(124, m_websiteLink->sizeHint().width());
    m_websiteLink->setFixedSize(linkWidth, 13);
    connect(m_websiteLink, &ClickableLabel::clicked, this, &MainWindow::openWebsite);

    // Both keep to the right end of the banner; at the designed width the link starts at 555.
    auto *links = new QHBoxLayout(banner);
    links->setContentsMargins(0, 23, qMax(0, 716 - 555 - linkWidth), 0);
    links->setSpacing(0);
    links->addStretch(1);
    links->addWidget(m_likeButton, 0, Qt::AlignTop);
    links->addSpacing(27);
    auto *linkColumn = new QVBoxLayout;
    linkColumn->addSpacing(4);
    linkColumn->addWidget(m_websiteLink);
    linkColumn->addStretch(1);
    links->addLayout(linkColumn);

    auto *column = columnOf(client);
    column->addWidget(banner);
    column->addWidget(makeBevel("bannerBevel"));
}

void MainWindow::buildToolbar(QWidget *client)
{
    m_toolbar = new QWidget(client);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setFixedHeight(35);
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(16, 4, 16, 7);
    row->setSpacing(15);
    QFont segoe(QStringLiteral("Segoe UI"));
    segoe.setPixelSize(12);
    const auto addButton = [&](QAction *command, const char *name, QStringView textKey) {
        QPushButton *button = makeToolbarButton(command, name, textKey);
        button->setFont(segoe);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: rgb(30, 57, 91); border: 1px solid transparent; border-radius: 3px; }"
            "QPushButton:hover { border-color: rgb(160, 190, 225); background: rgb(232, 241, 251); }"
            "QPushButton:focus { border-color: rgb(90, 140, 200); }"
            "QPushButton:pressed { background: rgb(204, 224, 247); }"
            "QPushButton:disabled { color: rgb(160, 160, 160); }"));
        // Reached with Tab, pressed with the space bar, as any button.
        button->setFocusPolicy(Qt::StrongFocus);
        // The designed width, or more for a longer translation.
        button->setMinimumWidth(113);
        button->setFixedHeight(24);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(button);
        return button;
    };
    m_addButton = addButton(m_addAction, "btnAddFiles", u"Form1.btnAddFiles.Caption");
    m_removeButton = addButton(m_removeAction, "btnRemove", u"Form1.btnRemove.Caption");
    m_clearButton = addButton(m_clearAction, "btnClear", u"Form1.btnClear.Caption");
    m_convertButton = addButton(m_convertAction, "btnConvert", u"Form1.btnConvert.Caption");
    m_stopButton = addButton(m_stopAction, "btnStop", u"Form1.btnStop.Caption");
    row->addStretch(1);

    columnOf(client)->addWidget(m_toolbar);
}

void MainWindow::buildList(QWidget *client)
{
    m_fileList = new FileListModel(this);
    m_fileView = new FileListView(m_fileList, client);
    m_fileView->setObjectName(QStringLiteral("Lv"));
    // The first column's caption also names the list for screen readers; the hint over the empty list
    // follows the same language.
    m_texts.bind(u"Form1.Lv.Columns[0].Caption", [this](const QString &text) {
        m_fileList->setHeaderData(FileListModel::FileColumn, Qt::Horizontal, text);
        m_fileView->setAccessibleName(text);
        m_fileView->setPlaceholderText(uiText(
            QStringLiteral("sEmptyList"), QStringLiteral("Drop files or folders here, or press Add.")));
    });
    m_texts.bindColumnHeader(u"Form1.Lv.Columns[1].Caption", m_fileList, FileListModel::StatusColumn);
    connect(m_fileView, &FileListView::removeRequested, this, [this] {
        // The Delete key removes the selected rows, as Remove does.
        if (m_removeButton->isEnabled())
            removeSelectedFiles();
    });
    connect(m_fileView, &FileListView::messagesRequested, this, &MainWindow::showRowMessages);
    connect(m_fileView, &FileListView::outputRequested, this, &MainWindow::openRowOutput);
    connect(m_fileView, &FileListView::folderRequested, this, &MainWindow::openRowFolder);

    m_progressBar = new QProgressBar(client);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setRange(0, ProgressBarSteps);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFormat(QStringLiteral("%p%"));
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setFixedHeight(26);
    m_progressLine = new QLabel(client);
    m_progressLine->setAccessibleName(QStringLiteral("Progress"));
    m_progressLine->setObjectName(QStringLiteral("lblProgress"));
    // It shows file names and the converter's words, never markup.
    m_progressLine->setTextFormat(Qt::PlainText);
    m_progressLine->setStyleSheet(QStringLiteral("color: rgb(80, 80, 80);"));
    m_progressLine->setFixedHeight(16);

    // The list takes whatever height the window has beyond the fixed rows around it.
    auto *listArea = new QVBoxLayout;
    listArea->setContentsMargins(16, 17, 19, 2);
    listArea->setSpacing(0);
    listArea->addWidget(m_fileView, 1);
    listArea->addSpacing(16);
    listArea->addWidget(m_progressBar);
    listArea->addSpacing(1);
    listArea->addWidget(m_progressLine);
    auto *column = columnOf(client);
    column->addLayout(listArea, 1);
    column->addWidget(makeBevel("listBevel"));
}

void MainWindow::buildBottomPanel(QWidget *client)
{
    auto *panel = new QWidget(client);
    panel->setObjectName(QStringLiteral("bottomPanel"));
    panel->setFixedHeight(134);
    setBackground(panel, QColor(233, 233, 233));

    auto *profileCaption = new QLabel(panel);
    profileCaption->setObjectName(QStringLiteral("Label2"));
    profileCaption->setFixedHeight(16);
    m_texts.bindText(u"Form1.Label2.Caption", profileCaption);

    m_profileBox = new QComboBox(panel);
    m_profileBox->setObjectName(QStringLiteral("ComboBox1"));
    m_profileBox->setEditable(false);
    m_profileBox->addItems(profileDisplayNames());
    m_profileBox->setMaxVisibleItems(20);
    // A list of about 20 entries that scrolls, rather than a menu as high as the screen, which some
    // styles make of a drop-down list.
    m_profileBox->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    m_profileBox->setCurrentIndex(DefaultProfileIndex);
    m_profileBox->setFixedHeight(24);
    // Only the user's own choices are stored; a selection set from code is not.
    connect(m_profileBox, &QComboBox::activated, this, &MainWindow::onProfileChosen);
    m_profileBox->installEventFilter(this);

    auto *folderCaption = new QLabel(panel);
    folderCaption->setObjectName(QStringLiteral("lblOutputFolder"));
    folderCaption->setFixedHeight(16);
    m_texts.bindText(u"Form1.Label3.Caption", folderCaption);

    m_outputFolderEdit = new QLineEdit(panel);
    m_outputFolderEdit->setObjectName(QStringLiteral("edOutputDir"));
    m_outputFolderEdit->setFixedHeight(24);
    const auto makeButton = [&](const char *name, QStringView textKey, void (MainWindow::*handler)()) {
        auto *button = new QPushButton(panel);
        button->setObjectName(QString::fromLatin1(name));
        m_texts.bindText(textKey, button);
        // The designed width, or more for a longer translation.
        button->setMinimumWidth(136);
        button->setFixedHeight(26);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    m_browseButton = makeButton("btnBrowse", u"Form1.btnBrowse.Caption", &MainWindow::chooseOutputFolder);
    m_openButton = makeButton("btnOpen", u"Form1.btnOpen.Caption", &MainWindow::openOutputFolder);

    // A screen reader names the list and the box by their captions.
    profileCaption->setBuddy(m_profileBox);
    folderCaption->setBuddy(m_outputFolderEdit);

    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(6);
    folderRow->addWidget(m_outputFolderEdit, 1);
    folderRow->addWidget(m_browseButton);
    folderRow->addWidget(m_openButton);

    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(16, 19, 19, 16);
    rows->setSpacing(0);
    rows->addWidget(profileCaption);
    rows->addSpacing(5);
    rows->addWidget(m_profileBox);
    rows->addSpacing(10);
    rows->addWidget(folderCaption);
    rows->addSpacing(2);
    rows->addLayout(folderRow);

    columnOf(client)->addWidget(panel);
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    auto *barStyle = new MenuBarStyle;
    barStyle->setParent(bar);
    bar->setStyle(barStyle);
    // F10 opens the first menu; the arrow keys go on from there.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("menuBarKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, bar, [bar] {
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().constFirst());
    });
    const auto addItem
        = [this](QMenu *menu, const char *name, QStringView textKey, void (MainWindow::*handler)()) {
              QAction *action = menu->addAction(QString());
              action->setObjectName(QString::fromLatin1(name));
              m_texts.bindText(textKey, action);
              connect(action, &QAction::triggered, this, handler);
              return action;
          };

    QMenu *programMenu = bar->addMenu(QString());
    programMenu->setObjectName(QStringLiteral("Menu1"));
    m_texts.bindMenuTitle(u"Form1.Menu1.Caption", programMenu);
    // The batch commands with their shortcuts, as the toolbar has them.
    programMenu->addActions({m_addAction, m_removeAction, m_clearAction});
    programMenu->addSeparator();
    programMenu->addActions({m_convertAction, m_stopAction});
    // Beside Stop: a long batch can be held, or let run to the end of its current files.
    m_pauseAction = programMenu->addAction(QString());
    m_pauseAction->setObjectName(QStringLiteral("pauseAction"));
    m_pauseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_pauseAction->setEnabled(false);
    m_texts.bind(u"Form1.Pause1.Caption", [this](const QString &text) {
        m_pauseText = text;
        m_resumeText = uiText(QStringLiteral("sResume"), QStringLiteral("Resume"));
        m_pauseAction->setText(m_batch && m_batch->isPaused() ? m_resumeText : m_pauseText);
    });
    connect(m_pauseAction, &QAction::triggered, this, &MainWindow::togglePause);
    addItem(programMenu, "stopAfterCurrentAction", u"Form1.StopAfterCurrent1.Caption",
        &MainWindow::stopAfterCurrentFile);
    m_stopAfterCurrentAction = programMenu->actions().constLast();
    m_stopAfterCurrentAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_stopAfterCurrentAction->setEnabled(false);
    addItem(programMenu, "convertRemainingAction", u"Form1.ConvertRemaining1.Caption",
        &MainWindow::convertRemaining);
    m_convertRemainingAction = programMenu->actions().constLast();
    m_convertRemainingAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    programMenu->addSeparator();
    addItem(programMenu, "settingsAction", u"Form1.Settings1.Caption", &MainWindow::showSettings);
    m_exitAction = addItem(programMenu, "exitAction", u"Form1.Exit1.Caption", &MainWindow::exitProgram);
    m_exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *helpMenu = bar->addMenu(QString());
    helpMenu->setObjectName(QStringLiteral("Help1"));
    m_texts.bindMenuTitle(u"Form1.Help1.Caption", helpMenu);
    addItem(helpMenu, "socialPageAction", u"Form1.FollowusonFacebook1.Caption", &MainWindow::openSocialPage);
    addItem(helpMenu, "websiteAction", u"Form1.Visitourwebsite1.Caption", &MainWindow::openWebsite);
    helpMenu->addSeparator();
    m_checkForUpdatesAction = addItem(
        helpMenu, "Checkforupdates1", u"Form1.Checkforupdates1.Caption", &MainWindow::checkForUpdatesNow);
    helpMenu->addSeparator();
    m_aboutAction = addItem(helpMenu, "aboutAction", u"Form1.About1.Caption", &MainWindow::showAbout);
}

void MainWindow::restoreSettings()
{
    QString folder = Settings::value(Settings::OutputFolder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = documentsFolder() + QStringLiteral("Quenara/");
    m_outputFolderEdit->setText(folder);
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);

    if (const std::optional<int> stored = Settings::stored(Settings::ProfileIndex))
        m_profileBox->setCurrentIndex(*stored);
}

QString MainWindow::outputFolder() const
{
    return m_outputFolderEdit->text();
}

int MainWindow::profileIndex() const
{
    return m_profileBox->currentIndex();
}

void MainWindow::addFiles()
{
    runHandler([this] {
        const QStringList chosen = Desktop::instance().chooseFiles(
            this, MediaFiles::chooserFilters(), Settings::value(Settings::AddFolder));
        if (chosen.isEmpty())
            return;
        QStringList alreadyListed;
        m_fileList->appendFiles(chosen, &alreadyListed);
        showAlreadyListed(alreadyListed);
        // The chooser opens here next time.
        SettingsModel::instance().set(Settings::AddFolder, QFileInfo(chosen.first()).absolutePath());
    });
}

void MainWindow::removeSelectedFiles()
{
    m_fileList->removeFileRows(m_fileView->selectedRowNumbers());
}

void MainWindow::clearFiles()
{
    m_fileList->clear();
}

void MainWindow::startConversion()
{
    QList<int> rows(m_fileList->rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    startRows(rows);
}

void MainWindow::startRows(const QList<int> &rows)
{
    // While a stopped batch still winds down, Convert waits for it: two batches never interleave.
    if (m_batch->isRunning())
        return;
    // With no profile selected every row would run the converter without arguments.
    if (!isValidProfileIndex(profileIndex()) && m_fileList->rowCount() > 0) {
        Desktop::instance().showMessage(
            QMessageBox::Warning, applicationTitle(), inCurrentLanguage(Message::ChooseProfileFirst));
        return;
    }
    // Reset before the start: the batch reports its first rows from within start().
    m_batchProgress.start(int(rows.size()));
    m_batchRows = rows;
    m_batchCounts = {};
    m_stoppingAfterCurrent = false;
    m_runningRows.clear();
    m_progressLine->setToolTip(QString());
    m_summaryShown = false;
    m_batchClock.start();
    m_pausedMs = 0;
    m_pauseClock.invalidate();
    switch (m_batch->startRows(m_fileList->paths(), rows)) {
    case ConversionBatch::StartResult::NoFiles:
        Desktop::instance().showMessage(
            QMessageBox::Warning, applicationTitle(), inCurrentLanguage(Message::NoFilesToConvert));
        break;
    case ConversionBatch::StartResult::NoOutputFolder:
        Desktop::instance().showMessage(
            QMessageBox::Warning, applicationTitle(), inCurrentLanguage(Message::OutputFolderMissing));
        break;
    case ConversionBatch::StartResult::Started:
        m_progressClock->start();
        m_progressBar->setTextVisible(true);
        updateProgressLine();
        // The machine stays awake while it converts.
        Desktop::instance().holdSleep(QStringLiteral("Converting files"));
        break;
    case ConversionBatch::StartResult::AlreadyRunning:
        break;
    }
}

void MainWindow::stopConversion()
{
    m_batch->stop();
}

void MainWindow::chooseOutputFolder()
{
    runHandler([this] {
        const QString title = inCurrentLanguage(Message::SelectFolder);
        const std::optional<QString> chosen = Desktop::instance().chooseFolder(this, title, outputFolder());
        if (!chosen)
            return;
        m_outputFolderEdit->setText(withTrailingSeparator(*chosen));
        SettingsModel::instance().set(Settings::OutputFolder, m_outputFolderEdit->text());
    });
}

void MainWindow::openOutputFolder()
{
    openFolder(m_outputFolderEdit->text());
}

void MainWindow::onProfileChosen()
{
    runHandler(
        [this] { SettingsModel::instance().set(Settings::ProfileIndex, m_profileBox->currentIndex()); });
}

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

int MainWindow::addPaths(const QStringList &paths)
{
    const QStringList files = MediaFiles::collect(paths);
    if (files.isEmpty()) {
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
    for (const QString &path : paths.first(qMin(paths.size(), NamesShown)))
        names.append(QFileInfo(path).fileName());
    if (paths.size() > NamesShown)
        names.append(QStringLiteral("… (%1)").arg(paths.size()));
    // A long list of names is cut: the line says why, the list shows which.
    QString text = uiText(QStringLiteral("sAlreadyListed"), QStringLiteral("Already in the list: %S"));
    text.replace(QStringLiteral("%S"), names.join(QStringLiteral(", ")), Qt::CaseInsensitive);
    showNote(m_progressLine->fontMetrics().elidedText(text, Qt::ElideRight, m_progressLine->width()));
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
    if (!missing.isEmpty()) {
        QString text = uiText(QStringLiteral("sFileNotFound"), QStringLiteral("Cannot be found: %S"));
        text.replace(QStringLiteral("%S"), missing.join(u'\n'), Qt::CaseInsensitive);
        Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(), text);
    }
}

void MainWindow::placeOnScreen()
{
    const QByteArray saved = QByteArray::fromBase64(Settings::value(Settings::WindowGeometry).toLatin1());
    if (!saved.isEmpty() && restoreGeometry(saved))
        return;
    if (const QScreen *shownOn = screen())
        move(shownOn->availableGeometry().center() - rect().center());
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Refused while Add is, during a batch that has not yet wound down.
    if (m_addButton->isEnabled() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    if (!m_addButton->isEnabled())
        return;
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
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
    if (QFileInfo(output).isFile())
        openExternally(QUrl::fromLocalFile(output));
}

void MainWindow::openRowFolder(int row)
{
    const QString output = m_fileList->output(row);
    openFolder(output.isEmpty() ? outputFolder() : QFileInfo(output).absolutePath());
}
