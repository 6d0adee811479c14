#include "mainwindow.h"

#include "artwork.h"
#include "clickablelabel.h"
#include "conversion/profilecatalogue.h"
#include "desktop.h"
#include "desktopactions.h"
#include "filelistmodel.h"
#include "handlerguard.h"
#include "settings/languagetexts.h"
#include "settings/settingsstore.h"
#include "settingsdialog.h"
#include "updatenotice.h"
#include "windowparts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

using namespace Quenara;

namespace {

const QString VideoFilesFilter = QStringLiteral(
    "Video Files (*.mov *.avi *.mpeg *.mpg *.mp4 *.mkv *.asf *.3gp *.flv *.rm *.rmvb *.webm *.vob *.wmv "
    "*.divx *.3gp2 *.amv *.ogv)");
const QString AudioFilesFilter = QStringLiteral(
    "Audio Files (*.mp3 *.wav *.wma *.ogg *.oga *.opus *.flac *.aac *.m4a *.ac3 *.aif *.aiff *.amr *.mka)");
const QString AllFilesFilter = QStringLiteral("All Files (*)");

template<typename Widget> Widget *Place(Widget *widget, const char *name, const QRect &place)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quenara v1.0"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint);
    setAcceptDrops(false);

    setFont(WindowFont());

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(716, 493);
    SetBackground(client, Qt::white);
    setCentralWidget(client);

    buildBanner(client);
    buildToolbar(client);
    buildList(client);
    buildBottomPanel(client);
    buildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_desktopActions = std::make_unique<DesktopEndOfBatchActions>();
    m_batch = new ConversionBatch(*this, m_desktopActions.get(), this);
    connectBatch();

    setTabOrder(Lv, ComboBox1);
    setTabOrder(ComboBox1, edOutputDir);
    setTabOrder(edOutputDir, btnOpen);
    setTabOrder(btnOpen, btnBrowse);

    RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::setCompanions(TFrmSettings *settings, TFrmUpdate2 *update)
{
    m_settings = settings;
    m_update = update;
}

void TForm1::setEndOfBatchActions(EndOfBatchActions *actions)
{
    m_batch->setEndOfBatchActions(actions);
}

void TForm1::connectBatch()
{
    connect(m_batch, &ConversionBatch::rowStatusChanged, m_fileList, &FileListModel::setStatus);
    connect(m_batch, &ConversionBatch::progressMaximumChanged, this, &TForm1::setProgressMaximum);
    connect(m_batch, &ConversionBatch::progressValueChanged, this, &TForm1::setProgressValue);
    connect(m_batch, &ConversionBatch::commandsChanged, this, &TForm1::setCommands);
    connect(m_batch, &ConversionBatch::finished, this, [this] {
        if (m_closeWhenBatchEnds)
            close();
    });
}

void TForm1::setCommands(const BatchCommands &commands)
{
    btnAddFiles->setEnabled(commands.add);
    btnConvert->setEnabled(commands.convert);
    btnStop->setEnabled(commands.stop);
    btnRemove->setEnabled(commands.remove);
    btnClear->setEnabled(commands.clear);
}

void TForm1::setProgressMaximum(int maximum)
{
    // A range of 0 to 0 would show Qt's busy indicator; an unknown length shows an empty bar instead.
    m_progressMaximum = maximum;
    ProgressBar1->setRange(0, qMax(1, maximum));
    ProgressBar1->setValue(qBound(0, ProgressBar1->value(), maximum));
}

void TForm1::setProgressValue(int value)
{
    ProgressBar1->setValue(qBound(0, value, m_progressMaximum));
}

int TForm1::currentProfileIndex() const
{
    return profileIndex();
}

QString TForm1::currentOutputFolder() const
{
    return outputFolder();
}

bool TForm1::shutdownWhenDone() const
{
    return m_settings && m_settings->shutdownWhenDone();
}

bool TForm1::playSoundWhenDone() const
{
    return m_settings && m_settings->playSoundWhenDone();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The close box, Alt+F4 and Exit all end a running batch first: the converter is ended, no further
    // row starts, and the window closes once the batch has wound down.
    if (m_batch->isRunning()) {
        m_closeWhenBatchEnds = true;
        m_batch->requestClose();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::buildBanner(QWidget *client)
{
    auto *banner = Place(new QLabel(client), "Image1", {0, 0, 716, 65});
    banner->setPixmap(BannerPixmap());
    banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1
        = Place(new ClickableLabel(QStringLiteral(QUENARA_MAKER_HOST), client), "Label1", {555, 27, 124, 13});
    QFont linkFont(QStringLiteral("MS Sans Serif"));
    linkFont.setPixelSize(11);
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    Label1->setFont(linkFont);
    Label1->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setToolTip(QStringLiteral("Visit our website"));
    // Wide enough for the host name in whatever font stands in for the designed one.
    Label1->resize(qMax(124, Label1->sizeHint().width()), 13);
    connect(Label1, &ClickableLabel::clicked, this, &TForm1::Label1Click);

    Image2 = Place(new ClickableLabel(client), "Image2", {467, 23, 61, 24});
    Image2->setPixmap(LikeButtonPixmap());
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->setToolTip(QStringLiteral("Follow us on Facebook"));
    connect(Image2, &ClickableLabel::clicked, this, &TForm1::Image2Click);

    AddBevel(client, "Bevel1", {0, 65, 716, 2});
}

void TForm1::buildToolbar(QWidget *client)
{
    auto *toolbar = Place(new QWidget(client), "W7ToolBar1", {0, 67, 716, 35});
    QFont segoe(QStringLiteral("Segoe UI"));
    segoe.setPixelSize(12);
    const auto makeButton
        = [&](const char *name, const QString &caption, int left, void (TForm1::*handler)()) {
              auto *button = Place(new QPushButton(caption, toolbar), name, {left, 4, 113, 24});
              button->setFont(segoe);
              button->setFlat(true);
              button->setStyleSheet(QStringLiteral(
                  "QPushButton { color: rgb(30, 57, 91); border: 1px solid transparent; border-radius: 3px; }"
                  "QPushButton:hover { border-color: rgb(160, 190, 225); background: rgb(232, 241, 251); }"
                  "QPushButton:pressed { background: rgb(204, 224, 247); }"
                  "QPushButton:disabled { color: rgb(160, 160, 160); }"));
              button->setFocusPolicy(Qt::NoFocus);
              connect(button, &QPushButton::clicked, this, handler);
              return button;
          };
    btnAddFiles = makeButton("btnAddFiles", QStringLiteral("Add"), 16, &TForm1::btnAddFilesClick);
    btnRemove = makeButton("btnRemove", QStringLiteral("Remove"), 144, &TForm1::btnRemoveClick);
    btnClear = makeButton("btnClear", QStringLiteral("Clear"), 272, &TForm1::btnClearClick);
    btnConvert = makeButton("btnConvert", QStringLiteral("Convert"), 400, &TForm1::btnConvertClick);
    btnStop = makeButton("btnStop", QStringLiteral("Stop"), 528, &TForm1::btnStopClick);
    btnStop->setEnabled(false);
}

void TForm1::buildList(QWidget *client)
{
    m_fileList = new FileListModel(this);
    Lv = Place(new QTableView(client), "Lv", {16, 119, 681, 177});
    Lv->setModel(m_fileList);
    Lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    Lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Lv->setShowGrid(true);
    Lv->setWordWrap(false);
    Lv->setTextElideMode(Qt::ElideMiddle);
    Lv->setIconSize({16, 16});
    Lv->verticalHeader()->hide();
    Lv->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Lv->verticalHeader()->setDefaultSectionSize(19);
    Lv->horizontalHeader()->setSectionsClickable(false);
    Lv->horizontalHeader()->setHighlightSections(false);
    Lv->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Lv->horizontalHeader()->setStretchLastSection(false);
    Lv->setColumnWidth(FileListModel::FileColumn, 496);
    Lv->setColumnWidth(FileListModel::StatusColumn, 180);
    Lv->setSortingEnabled(false);

    ProgressBar1 = Place(new QProgressBar(client), "ProgressBar1", {16, 312, 681, 26});
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    AddBevel(client, "Bevel2", {0, 357, 716, 2});
}

void TForm1::buildBottomPanel(QWidget *client)
{
    auto *panel = Place(new QWidget(client), "Panel1", {0, 359, 716, 134});
    SetBackground(panel, QColor(233, 233, 233));

    // Wide enough for the longest translation of the captions.
    Place(new QLabel(QStringLiteral("Convert to:"), panel), "Label2", {16, 19, 400, 16});

    ComboBox1 = Place(new QComboBox(panel), "ComboBox1", {16, 40, 681, 24});
    ComboBox1->setEditable(false);
    ComboBox1->addItems(ProfileDisplayNames());
    ComboBox1->setMaxVisibleItems(20);
    ComboBox1->setCurrentIndex(DefaultProfileIndex);
    // Only the user's own choices are stored; a selection set from code is not.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);

    Place(new QLabel(QStringLiteral("Select output folder:"), panel), "Label3", {16, 74, 400, 16});

    edOutputDir = Place(new QLineEdit(panel), "edOutputDir", {16, 93, 397, 24});
    btnBrowse = Place(new QPushButton(QStringLiteral("Browse"), panel), "btnBrowse", {419, 92, 136, 26});
    connect(btnBrowse, &QPushButton::clicked, this, &TForm1::btnBrowseClick);
    btnOpen = Place(new QPushButton(QStringLiteral("Open"), panel), "btnOpen", {561, 92, 136, 26});
    connect(btnOpen, &QPushButton::clicked, this, &TForm1::btnOpenClick);
}

void TForm1::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const auto addItem
        = [this](QMenu *menu, const char *name, const QString &caption, void (TForm1::*handler)()) {
              QAction *action = menu->addAction(caption);
              action->setObjectName(QString::fromLatin1(name));
              connect(action, &QAction::triggered, this, handler);
          };

    QMenu *menu1 = bar->addMenu(QStringLiteral("Menu"));
    menu1->setObjectName(QStringLiteral("Menu1"));
    addItem(menu1, "Settings1", QStringLiteral("Settings"), &TForm1::Settings1Click);
    addItem(menu1, "Exit1", QStringLiteral("Exit"), &TForm1::Exit1Click);

    QMenu *help1 = bar->addMenu(QStringLiteral("Help"));
    help1->setObjectName(QStringLiteral("Help1"));
    addItem(help1, "FollowusonFacebook1", QStringLiteral("Follow us on Facebook"),
        &TForm1::FollowusonFacebook1Click);
    addItem(help1, "Visitourwebsite1", QStringLiteral("Visit our website"), &TForm1::Visitourwebsite1Click);
    help1->addSeparator()->setObjectName(QStringLiteral("N1"));
    addItem(help1, "Checkforupdates1", QStringLiteral("Check for updates"), &TForm1::Checkforupdates1Click);
}

void TForm1::FormCreate()
{
    const QString folderValue = QStringLiteral("edOutputDir");
    QString folder;
    if (RegistryValueExists(RegistryRoot::CurrentUser, sRegKey, folderValue))
        folder = RegistryReadString(RegistryRoot::CurrentUser, sRegKey, folderValue);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = GetDocumentsFolderPath() + QStringLiteral("Quenara/");
    edOutputDir->setText(folder);
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);

    const QString profileValue = QStringLiteral("ComboBox1");
    if (RegistryValueExists(RegistryRoot::CurrentUser, sRegKey, profileValue))
        ComboBox1->setCurrentIndex(RegistryReadInteger(RegistryRoot::CurrentUser, sRegKey, profileValue));
}

QString TForm1::outputFolder() const
{
    return edOutputDir->text();
}

int TForm1::profileIndex() const
{
    return ComboBox1->currentIndex();
}

void TForm1::btnAddFilesClick()
{
    const QStringList chosen
        = Desktop::instance().chooseFiles(this, {VideoFilesFilter, AudioFilesFilter, AllFilesFilter});
    if (chosen.isEmpty())
        return;
    // One lookup serves the whole pass: nothing can change the language while it runs.
    m_fileList->appendFiles(chosen, SetLanguageVar(QStringLiteral("sMex9"), QStringLiteral("Ready...")));
}

void TForm1::btnRemoveClick()
{
    QList<int> rows;
    for (const QModelIndex &index : Lv->selectionModel()->selectedRows())
        rows.append(index.row());
    m_fileList->removeFileRows(rows);
}

void TForm1::btnClearClick()
{
    m_fileList->clear();
}

void TForm1::btnConvertClick()
{
    // While a stopped batch still winds down, Convert waits for it: two batches never interleave.
    if (m_batch->isRunning())
        return;
    switch (m_batch->start(m_fileList->paths())) {
    case ConversionBatch::StartResult::NoFiles:
        Desktop::instance().showMessage(QMessageBox::Warning, ApplicationTitle(),
            SetLanguageVar(QStringLiteral("sMex2"), QStringLiteral("There are no files to convert!")));
        break;
    case ConversionBatch::StartResult::NoOutputFolder:
        Desktop::instance().showMessage(QMessageBox::Warning, ApplicationTitle(),
            SetLanguageVar(
                QStringLiteral("sMex3"), QStringLiteral("The destination folder does not exist!")));
        break;
    case ConversionBatch::StartResult::Started:
    case ConversionBatch::StartResult::AlreadyRunning:
        break;
    }
}

void TForm1::btnStopClick()
{
    m_batch->btnStopClick();
}

void TForm1::btnBrowseClick()
{
    RunHandler([this] {
        const QString title = SetLanguageVar(QStringLiteral("sMex1"), QStringLiteral("Select a folder"));
        const std::optional<QString> chosen = Desktop::instance().chooseFolder(this, title);
        if (!chosen)
            return;
        edOutputDir->setText(WithTrailingSeparator(*chosen));
        RegistryWriteString(
            RegistryRoot::CurrentUser, sRegKey, QStringLiteral("edOutputDir"), edOutputDir->text());
    });
}

void TForm1::btnOpenClick()
{
    OpenFolder(edOutputDir->text());
}

void TForm1::ComboBox1Change()
{
    RunHandler([this] {
        RegistryWriteInteger(
            RegistryRoot::CurrentUser, sRegKey, QStringLiteral("ComboBox1"), ComboBox1->currentIndex());
    });
}

void TForm1::Settings1Click()
{
    if (m_settings)
        m_settings->showModalOver(this);
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::Label1Click()
{
    ShellOpen(QUrl(QStringLiteral(QUENARA_WEBSITE_URL)));
}

void TForm1::Image2Click()
{
    ShellOpen(QUrl(QStringLiteral(QUENARA_SOCIAL_URL)));
}

void TForm1::Visitourwebsite1Click()
{
    Label1Click();
}

void TForm1::FollowusonFacebook1Click()
{
    Image2Click();
}

void TForm1::Checkforupdates1Click()
{
    if (m_update)
        m_update->Checkforupdates1Click();
}
