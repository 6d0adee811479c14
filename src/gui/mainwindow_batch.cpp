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

// The main window's view of the batch: starting and steering it, the rows' states, the progress bar, the
// status line and the summary of a finished batch.

using namespace Quenara;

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
        m_batchProgress.startRow(row);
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
              .replace(QStringLiteral("%S"), BatchProgress::clockText(m_batchSeconds), Qt::CaseInsensitive);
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
              .replace(QStringLiteral("%S"), BatchProgress::clockText(elapsedMs / 1000), Qt::CaseInsensitive);
    if (const std::optional<qint64> left = m_batchProgress.secondsLeft())
        line += QStringLiteral("    ")
            + uiText(QStringLiteral("sTimeLeft"), QStringLiteral("about %S left"))
                  .replace(QStringLiteral("%S"), BatchProgress::clockText(*left), Qt::CaseInsensitive);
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
    const BatchOptions options = BatchOptions::fromSettings(m_settingsModel);
    // With no profile selected every row would run the converter without arguments.
    if (!isValidProfileIndex(options.profile) && m_fileList->rowCount() > 0) {
        Desktop::instance().showMessage(
            QMessageBox::Warning, applicationTitle(), inCurrentLanguage(Message::ChooseProfileFirst));
        return;
    }
    // Reset before the start: the batch reports its first rows from within start(). The durations read
    // so far weigh each row in the bar and the time left.
    QList<std::optional<qint64>> durations;
    durations.reserve(rows.size());
    for (const int row : rows)
        durations.append(m_fileList->mediaDuration(row));
    m_batchProgress.start(rows, durations);
    m_batchRows = rows;
    m_batchCounts = {};
    m_stoppingAfterCurrent = false;
    m_runningRows.clear();
    m_progressLine->setToolTip(QString());
    m_summaryShown = false;
    m_batchClock.start();
    m_pausedMs = 0;
    m_pauseClock.invalidate();
    switch (m_batch->startRows(m_fileList->paths(), rows, options)) {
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
