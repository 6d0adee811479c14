#pragma once

#include "conversion/conversionbatch.h"

#include <QMainWindow>
#include <memory>

class ClickableLabel;
class FileListModel;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class TFrmSettings;
class TFrmUpdate2;

// The main window: the banner, the toolbar with the batch commands, the file list, the progress bar,
// the profile list and the output folder, and the menus.
class TForm1 final : public QMainWindow, private Quenara::BatchHost
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The other two windows, created after this one.
    void setCompanions(TFrmSettings *settings, TFrmUpdate2 *update);

    FileListModel *fileList() const { return m_fileList; }
    Quenara::ConversionBatch *batch() const { return m_batch; }
    // What a finished batch does to the machine; the real power-off and sound unless replaced.
    void setEndOfBatchActions(Quenara::EndOfBatchActions *actions);
    QString outputFolder() const;
    int profileIndex() const;

    void btnAddFilesClick();
    void btnRemoveClick();
    void btnClearClick();
    void btnConvertClick();
    void btnStopClick();
    void btnBrowseClick();
    void btnOpenClick();
    void ComboBox1Change();
    void Settings1Click();
    void Exit1Click();
    void Label1Click();
    void Image2Click();
    void Visitourwebsite1Click();
    void FollowusonFacebook1Click();
    void Checkforupdates1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int currentProfileIndex() const override;
    QString currentOutputFolder() const override;
    bool shutdownWhenDone() const override;
    bool playSoundWhenDone() const override;

    void FormCreate();
    void connectBatch();
    void setCommands(const Quenara::BatchCommands &commands);
    void setProgressMaximum(int maximum);
    void setProgressValue(int value);
    void buildBanner(QWidget *client);
    void buildToolbar(QWidget *client);
    void buildList(QWidget *client);
    void buildBottomPanel(QWidget *client);
    void buildMenus();

    TFrmSettings *m_settings = nullptr;
    TFrmUpdate2 *m_update = nullptr;
    FileListModel *m_fileList = nullptr;
    std::unique_ptr<Quenara::EndOfBatchActions> m_desktopActions;
    Quenara::ConversionBatch *m_batch = nullptr;
    int m_progressMaximum = 0;
    bool m_closeWhenBatchEnds = false;

    ClickableLabel *Label1 = nullptr;
    ClickableLabel *Image2 = nullptr;
    QPushButton *btnAddFiles = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnConvert = nullptr;
    QPushButton *btnStop = nullptr;
    QTableView *Lv = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *edOutputDir = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnOpen = nullptr;
};
