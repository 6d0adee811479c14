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
#include "rowmedia.h"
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

// How the main window is built: the banner, the toolbar with its commands, the list with the progress
// bar and line, the panel with the profile and the folder, and the menus.

using namespace Quenara;

namespace {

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

// The column of the main window's client area that the build functions fill from the top.
QVBoxLayout *columnOf(QWidget *client)
{
    return static_cast<QVBoxLayout *>(client->layout());
}

} // namespace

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

void MainWindow::buildBanner(QWidget *client)
{
    auto *banner = new QLabel(client);
    banner->setObjectName(QStringLiteral("banner"));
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
    m_likeButton->setObjectName(QStringLiteral("likeButton"));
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
    m_websiteLink->setObjectName(QStringLiteral("websiteLink"));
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
    m_addButton = addButton(m_addAction, "addButton", u"Form1.btnAddFiles.Caption");
    m_removeButton = addButton(m_removeAction, "removeButton", u"Form1.btnRemove.Caption");
    m_clearButton = addButton(m_clearAction, "clearButton", u"Form1.btnClear.Caption");
    m_convertButton = addButton(m_convertAction, "convertButton", u"Form1.btnConvert.Caption");
    m_stopButton = addButton(m_stopAction, "stopButton", u"Form1.btnStop.Caption");
    row->addStretch(1);

    columnOf(client)->addWidget(m_toolbar);
}

void MainWindow::buildList(QWidget *client)
{
    m_fileList = new FileListModel(this);
    // Each row's length and picture, learnt in the background as rows come.
    new RowMedia(m_fileList, this);
    m_fileView = new FileListView(m_fileList, client);
    m_fileView->setObjectName(QStringLiteral("fileList"));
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
        if (listEditable())
            removeSelectedFiles();
    });
    connect(m_fileView, &FileListView::messagesRequested, this, &MainWindow::showRowMessages);
    connect(m_fileView, &FileListView::outputRequested, this, &MainWindow::openRowOutput);
    connect(m_fileView, &FileListView::folderRequested, this, &MainWindow::openRowFolder);

    m_progressBar = new QProgressBar(client);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, ProgressBarSteps);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFormat(QStringLiteral("%p%"));
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setFixedHeight(26);
    m_progressLine = new QLabel(client);
    m_progressLine->setAccessibleName(QStringLiteral("Progress"));
    m_progressLine->setObjectName(QStringLiteral("progressLine"));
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
    profileCaption->setObjectName(QStringLiteral("profileCaption"));
    profileCaption->setFixedHeight(16);
    m_texts.bindText(u"Form1.Label2.Caption", profileCaption);

    m_profileBox = new QComboBox(panel);
    m_profileBox->setObjectName(QStringLiteral("profileBox"));
    m_profileBox->setEditable(false);
    m_profileBox->addItems(profileDisplayNames());
    m_profileBox->setMaxVisibleItems(20);
    // A list of about 20 entries that scrolls, rather than a menu as high as the screen, which some
    // styles make of a drop-down list.
    m_profileBox->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    m_profileBox->setCurrentIndex(DefaultProfileIndex);
    m_profileBox->setFixedHeight(24);
    // Only the user's own choices are stored; the selection the settings show is not stored back.
    connect(m_profileBox, &QComboBox::activated, this, &MainWindow::onProfileChosen);
    m_profileBox->installEventFilter(this);

    auto *folderCaption = new QLabel(panel);
    folderCaption->setObjectName(QStringLiteral("outputFolderCaption"));
    folderCaption->setFixedHeight(16);
    m_texts.bindText(u"Form1.Label3.Caption", folderCaption);

    m_outputFolderEdit = new QLineEdit(panel);
    m_outputFolderEdit->setObjectName(QStringLiteral("outputFolderBox"));
    m_outputFolderEdit->setFixedHeight(24);
    // What is typed is the output folder at once (a batch started meanwhile uses it); it is stored when
    // confirmed.
    connect(m_outputFolderEdit, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_settingsModel.setUnstored(Settings::OutputFolder, text); });
    connect(m_outputFolderEdit, &QLineEdit::editingFinished, this, &MainWindow::onOutputFolderConfirmed);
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
    m_browseButton = makeButton("browseButton", u"Form1.btnBrowse.Caption", &MainWindow::chooseOutputFolder);
    m_openButton = makeButton("openButton", u"Form1.btnOpen.Caption", &MainWindow::openOutputFolder);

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
    programMenu->setObjectName(QStringLiteral("programMenu"));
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
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    m_texts.bindMenuTitle(u"Form1.Help1.Caption", helpMenu);
    addItem(helpMenu, "socialPageAction", u"Form1.FollowusonFacebook1.Caption", &MainWindow::openSocialPage);
    addItem(helpMenu, "websiteAction", u"Form1.Visitourwebsite1.Caption", &MainWindow::openWebsite);
    helpMenu->addSeparator();
    m_checkForUpdatesAction = addItem(helpMenu, "checkForUpdatesAction", u"Form1.Checkforupdates1.Caption",
        &MainWindow::checkForUpdatesNow);
    helpMenu->addSeparator();
    m_aboutAction = addItem(helpMenu, "aboutAction", u"Form1.About1.Caption", &MainWindow::showAbout);
}
