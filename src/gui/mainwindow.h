#pragma once

#include "conversion/batchcounts.h"
#include "conversion/batchprogress.h"
#include "conversion/conversionbatch.h"
#include "settings/settingsmodel.h"
#include "translatedwindow.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <memory>

class ClickableLabel;
class FileListModel;
class ListKeeper;
class FileListView;
class MessagesWindow;
class QLabel;
class QTimer;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class SettingsDialog;
class UpdateNotice;

// The main window: the banner, the toolbar with the batch commands, the file list, the progress bar,
// the profile list and the output folder, and the menus.
class MainWindow final : public QMainWindow, public TranslatedWindow
{
    Q_OBJECT

public:
    // The profile list and the output folder box are views of `settings`, which outlives the window.
    explicit MainWindow(Quenara::SettingsModel &settings, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The other two windows, created after this one.
    void setCompanions(SettingsDialog *settings, UpdateNotice *update);

    FileListModel *fileList() const { return m_fileList; }
    Quenara::ConversionBatch *batch() const { return m_batch; }
    Quenara::BatchProgress &batchProgress() { return m_batchProgress; }
    // What a finished batch does to the machine; the real power-off and sound unless replaced.
    void setEndOfBatchActions(Quenara::EndOfBatchActions *actions);
    // The output folder and the profile as the settings have them.
    QString outputFolder() const;
    int profileIndex() const;

    // Adds the files, and the media files inside the folders, by the Add rules: what a drop or the
    // command line brings. Returns how many rows were added; what was not added is said on the status
    // line.
    int addPaths(const QStringList &paths);
    // Files named on the command line, of this start or of a later one that handed them over: a box
    // names those that do not exist, the others are added, and the window comes to the front.
    void openFiles(const QStringList &paths);
    // Before the first showing: the size, place and maximised state of the last run, or the designed
    // size in the middle of the screen.
    void placeOnScreen();
    // The line under the progress bar: the batch's progress, its summary, or a note about the list.
    QString statusLine() const;
    // The language changed: the rows and the batch's summary are drawn again in it.
    void retranslate();
    MessagesWindow *messagesWindow() const { return m_messagesWindow; }

    void addFiles();
    void removeSelectedFiles();
    void clearFiles();
    void startConversion();
    void stopConversion();
    // Pause while converting, Resume while paused.
    void togglePause();
    void stopAfterCurrentFile();
    // Converts the rows that have not had their turn (Ready, Not started, Stopped).
    void convertRemaining();
    // Keeps the list in `folder` from now on, and shows the list kept there; returns the rows restored.
    int keepList(const QString &folder);
    void chooseOutputFolder();
    void openOutputFolder();
    void onProfileChosen();
    // The folder typed into the box is stored once it is confirmed (Enter, or the focus leaving it).
    void onOutputFolderConfirmed();
    void showSettings();
    void exitProgram();
    void openWebsite();
    void openSocialPage();
    void checkForUpdatesNow();
    // A box with the program's name, version and licence, and the FFmpeg it runs (asked without waiting).
    void showAbout();
    // How the rows of the last batch ended.
    const Quenara::BatchCounts &batchCounts() const { return m_batchCounts; }
    void showRowMessages(int row);
    void openRowOutput(int row);
    void openRowFolder(int row);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void startRows(const QList<int> &rows);
    void onPausedChanged(bool paused);
    qint64 convertingMs() const;

    void restoreSettings();
    // A setting changed: the boxes show it, and a running batch is given the new options.
    void showSetting(Quenara::Settings::Id id);
    // Files may be added (Add, a drop, the Delete key removes) while no batch runs.
    bool listEditable() const { return !m_batch->isRunning(); }
    void connectBatch();
    void setCommands(const Quenara::BatchCommands &commands);
    void buildBanner(QWidget *client);
    void buildToolbar(QWidget *client);
    void buildList(QWidget *client);
    void buildBottomPanel(QWidget *client);
    void buildMenus();
    // A command of the window: a menu item with its shortcuts, and a button of the toolbar when it is one
    // of the batch commands. The first shortcut is the one tooltips and menus show.
    QAction *makeCommand(
        const char *name, const QList<QKeySequence> &shortcuts, void (MainWindow::*handler)());
    QPushButton *makeToolbarButton(QAction *command, const char *name, QStringView textKey);
    void showNote(const QString &text);
    void showAlreadyListed(const QStringList &paths);
    QString batchSummary() const;
    void onRowState(int row, const Quenara::RowState &state);
    void onBatchFinished();
    void updateProgressLine();
    void onListChanged();
    void showAboutBox(const QString &converter);

    Quenara::SettingsModel &m_settingsModel;
    SettingsDialog *m_settings = nullptr;
    UpdateNotice *m_update = nullptr;
    FileListModel *m_fileList = nullptr;
    std::unique_ptr<Quenara::EndOfBatchActions> m_desktopActions;
    Quenara::ConversionBatch *m_batch = nullptr;
    static constexpr int ProgressBarSteps = 1000;
    // The rows converting now, in the order they started.
    QList<int> m_runningRows;
    bool m_closeWhenBatchEnds = false;
    Quenara::BatchProgress m_batchProgress;
    QElapsedTimer m_batchClock;
    QTimer *m_progressClock = nullptr;
    // The rows of the batch that runs or ran last, and how they ended.
    QList<int> m_batchRows;
    Quenara::BatchCounts m_batchCounts;
    qint64 m_batchSeconds = 0;
    bool m_summaryShown = false;
    // Stop after the current file was asked in the running batch.
    bool m_stoppingAfterCurrent = false;
    MessagesWindow *m_messagesWindow = nullptr;
    ListKeeper *m_listKeeper = nullptr;
    QAction *m_pauseAction = nullptr;
    QAction *m_stopAfterCurrentAction = nullptr;
    QAction *m_convertRemainingAction = nullptr;
    QString m_pauseText;
    QString m_resumeText;
    // Time the batch spent paused, which the time shown does not count.
    qint64 m_pausedMs = 0;
    QElapsedTimer m_pauseClock;
    // Time spent paused over every batch, and the clock it is taken from: BatchProgress's clock must
    // never run backwards.
    qint64 m_allPausedMs = 0;
    QElapsedTimer m_runningClock;

    QAction *m_addAction = nullptr;
    QAction *m_removeAction = nullptr;
    QAction *m_clearAction = nullptr;
    QAction *m_convertAction = nullptr;
    QAction *m_stopAction = nullptr;
    QAction *m_exitAction = nullptr;
    QAction *m_checkForUpdatesAction = nullptr;
    QAction *m_aboutAction = nullptr;
    // The FFmpeg version line being asked for the About box; null when none is.
    QObject *m_aboutQuery = nullptr;
    QWidget *m_toolbar = nullptr;

    ClickableLabel *m_websiteLink = nullptr;
    ClickableLabel *m_likeButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_convertButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    FileListView *m_fileView = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressLine = nullptr;
    QComboBox *m_profileBox = nullptr;
    QLineEdit *m_outputFolderEdit = nullptr;
    QPushButton *m_browseButton = nullptr;
    QPushButton *m_openButton = nullptr;
};
