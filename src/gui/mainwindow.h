#pragma once

#include <QMainWindow>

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
class TForm1 final : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The other two windows, created after this one.
    void setCompanions(TFrmSettings *settings, TFrmUpdate2 *update);

    FileListModel *fileList() const { return m_fileList; }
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

private:
    void FormCreate();
    void buildBanner(QWidget *client);
    void buildToolbar(QWidget *client);
    void buildList(QWidget *client);
    void buildBottomPanel(QWidget *client);
    void buildMenus();

    TFrmSettings *m_settings = nullptr;
    TFrmUpdate2 *m_update = nullptr;
    FileListModel *m_fileList = nullptr;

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
