/*
 * Drives the real main window and its dialogs with no person at the screen, and checks what a user
 * would meet: geometry, texts, rows, stored settings and opened addresses. Around each test, init
 * and cleanup make and drop a home folder and a fake desktop. A test plants settings or files,
 * builds a TestWindows, acts through the form or through key and mouse events, with m_desktop
 * giving the dialog answers, and then reads the widgets, the list model, SettingsStore and what
 * m_desktop recorded. Many conversion tests use a small shell script as the converter and wait for
 * the batch's finished signal.
 */
#include "batchfixture.h"
#include "conversion/liststate.h"
#include "fakedesktop.h"
#include "fifowatchdog.h"
#include "filecelldelegate.h"
#include "filelistmodel.h"
#include "filelistview.h"
#include "isolatedhome.h"
#include "listkeeper.h"
#include "messageswindow.h"
#include "platform/processreaper.h"
#include "rowmedia.h"
#include "rowprogressdelegate.h"
#include "settings/languagetexts.h"
#include "settings/settings.h"
#include "settings/settingsstore.h"
#include "settings/uitexts.h"
#include "testsupport.h"
#include "testwindows.h"
#include "update/versionprobe.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quenara;

namespace {

// What a tooltip shows. One that Qt would take for rich text must not carry `name` as markup.
QString shownToolTip(const QString &tip, const QString &name)
{
    // Qt tooltips use this same guess to choose between plain and rich text, so a tip that is not
    // taken for rich text appears exactly as it is stored.
    if (!Qt::mightBeRichText(tip))
        return tip;
    // An escaped name no longer contains its raw characters, so finding the raw name inside a rich
    // tip means that its tags would be acted on. The prefix makes the caller's comparison fail
    // with the whole tip in the output.
    if (tip.contains(name))
        return QStringLiteral("markup: ") + tip;
    // The document does what the tooltip window would do with the markup: tags vanish and entities
    // become characters again. An escaped name therefore comes back as the user reads it and can
    // be compared with the original.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Types `text` over the folder box's text, as a user would, and confirms it with Enter.
void typeOutputFolder(MainWindow &form, const QString &text)
{
    // Key events are used instead of setText because QLineEdit reports an edit by the user
    // (textEdited) only for them, and Return then raises editingFinished. Selecting everything
    // first makes the first key replace the old path instead of adding to it. The folder need not
    // exist, and several tests type one that does not.
    auto *box = childOf<QLineEdit>(form, "outputFolderBox");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name has a twin
// ending in _data runs once for each row that the twin adds, and init and cleanup surround each of
// those runs, so no row sees the files or settings of another. A new test has to be declared here
// as well as defined below, or it is never run.
class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:
    // Called by Qt Test before each test function and each data row.
    void init();
    // Called by Qt Test after each run, also after one that failed, so a test may return early
    // through a failed check without tidying up these two members itself.
    void cleanup();
    void layoutFollowsTheDesign();
    void moreRoomGrowsTheListAndTheBoxes();
    void firstStartStoresNothing();
    void storedFolder_data();
    void storedFolder();
    void storedProfile_data();
    void storedProfile();
    void badStoredValuesEndTheRestoreWhereTheyStand();
    void browseChoosesAndStoresTheFolder_data();
    void browseChoosesAndStoresTheFolder();
    void openAndWebLinks();
    void userProfileChoiceIsStored();
    void addSkipsTheSameFileOnly();
    void removeAndClear();
    void languageRelabelsEveryWindowText();
    void languageChangeRedrawsRows();
    void convertWarnsAboutAnEmptyListOrAMissingFolder();
    void convertFillsTheRowsAndRestoresTheCommands();
    void closingDuringABatchEndsItFirst();
    void convertNeedsAProfile();
    void relativeOutputFolderMeansTheWorkingFolder();
    void dropAndCommandLineAddMediaFiles();
    void listStaysAsItIsWhileABatchRuns();
    void typedFolderIsStoredWhenConfirmed_data();
    void typedFolderIsStoredWhenConfirmed();
    void batchTakesItsOptionsFromTheSettings();
    void addOffersMediaFilesFirstAndKeysRemove();
    void progressYouCanRead();
    void theBarWeighsTheDurationsKnownAhead();
    void finishedRowsTellWhyAndWhat();
    void rerunShowsThisBatchInTheLanguageOfNow();
    void windowGrowsAndRemembersItsSize();
    void keyboardReachesTheCommands();
    void emptyListSaysWhatToDo();
    void profileListShowsTwentyAtATime();
    void commandLineFilesThatDoNotExistAreNamed();
    void launcherThatFindsNoProgramIsTold();
    void keptListDamageIsTold_data();
    void keptListDamageIsTold();
    void aListThatCannotBeKeptIsToldOnce();
    void keptListReplacesALinkInItsPlace_data();
    void keptListReplacesALinkInItsPlace();
    void namesThatLookLikeMarkupAreShownAsWritten_data();
    void namesThatLookLikeMarkupAreShownAsWritten();
    void messageBoxesShowTheirTextAsWritten();
    void longStatusesFitTheirColumn();
    void convertingRowsDrawTheirOwnBars();
    void rowsShowLengthAndPicture();
    void removedRowsTakeTheirAnswersWithThem();
    void menusAnswerTheKeyboard();
    void aboutNamesTheProgramAndItsConverter_data();
    void aboutNamesTheProgramAndItsConverter();
    void quittingDuringABatchAsksFirst();
    void stopAfterCurrentAndUpdateCheckSayWhatHappens();
    void anInterruptedRowComesBackAndConvertsAgain();
    void summaryAndNotificationCountAlike();

private:
    // Home folder of the running test. Files, the documents folder and the fake converters are
    // placed below it. It is declared before m_desktop, so it also outlives it if the object is
    // destroyed without cleanup.
    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
    // Takes the place of the user's desktop: it answers the file and folder choosers and the
    // questions with values set beforehand, and records messages, notifications, opened addresses
    // and the hold on sleep for the test to read.
    std::unique_ptr<FakeDesktop> m_desktop;
};

// The home comes first, then the desktop; the windows are left to each test, because many must
// plant settings before a window reads them at its start.
void TestMainWindow::init()
{
    m_home = std::make_unique<QuenaraTest::IsolatedHome>();
    // A home that could not be set up ends init here, and Qt Test then does not run the test
    // function, so nothing is written outside it.
    QVERIFY(m_home->isValid());
    m_desktop = std::make_unique<FakeDesktop>();
}

// Undoes init in reverse order. The desktop may be gone already, as
// messageBoxesShowTheirTextAsWritten drops it early; resetting an empty pointer does nothing.
void TestMainWindow::cleanup()
{
    m_desktop.reset();
    m_home.reset();
    // The chosen language belongs to the process and not to a window, so it outlives the windows.
    // Without this line a test that chose German or Russian would hand those texts to the next
    // one, whose checks expect English.
    setCurrentLanguageFile(QString());
}

// Pins the designed client area of 716 by 493 in pixels. The numbers hang together: list and bar
// both run from x 16 to 16 + 681 = 697, and the bar begins 16 below the list's end, 119 + 177 + 16
// = 312. Moving one widget means following the others through here and through
// moreRoomGrowsTheListAndTheBoxes.
void TestMainWindow::layoutFollowsTheDesign()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    QCOMPARE(form.windowTitle(), QStringLiteral("Quenara v1.0"));
    QCOMPARE(form.centralWidget()->size(), QSize(716, 493));
    // It opens at the designed size but may be resized and maximised.
    QVERIFY(form.minimumSize() != form.maximumSize());
    QCOMPARE(childOf<QTableView>(form, "fileList")->geometry(), QRect(16, 119, 681, 177));
    QCOMPARE(childOf<QProgressBar>(form, "progressBar")->geometry(), QRect(16, 312, 681, 26));
    QCOMPARE(childOf<QPushButton>(form, "stopButton")->geometry(), QRect(528, 4, 113, 24));
    QCOMPARE(childOf<QLineEdit>(form, "outputFolderBox")->geometry(), QRect(16, 93, 397, 24));
    // Geometry counts from the parent widget. This button's 92 is measured inside the panel below
    // the bar, not from the top of the client area; moreRoomGrowsTheListAndTheBoxes adds the
    // panel's own 359. Its right edge, 561 + 136 = 697, lines up with the list's.
    QCOMPARE(childOf<QPushButton>(form, "openButton")->geometry(), QRect(561, 92, 136, 26));

    // These four are enabled although the list is still empty: an empty list is answered when the
    // command is used, with nothing done for Remove and Clear and with a warning for Convert. Stop
    // is the one that waits for a batch.
    const QStringList enabled {QStringLiteral("addButton"), QStringLiteral("removeButton"),
        QStringLiteral("clearButton"), QStringLiteral("convertButton")};
    for (const QString &name : enabled)
        QVERIFY(form.findChild<QPushButton *>(name)->isEnabled());
    QVERIFY(!childOf<QPushButton>(form, "stopButton")->isEnabled());

    auto *list = childOf<QTableView>(form, "fileList");
    // The status has its designed width at first, and the file what it leaves; the divider between them
    // can be dragged, and nothing scrolls sideways.
    QCOMPARE(list->columnWidth(1), 180);
    // Interactive sections can be dragged by the user; a stretched section would take its size
    // from the header and refuse the drag.
    QCOMPARE(list->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(list->showGrid());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!list->horizontalHeader()->sectionsClickable());
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("File"));

    auto *profiles = childOf<QComboBox>(form, "profileBox");
    // With 57 entries the valid indexes run from 0 to 56. storedProfile relies on this when it
    // takes 57 as the first number that selects nothing.
    QCOMPARE(profiles->count(), 57);
    QVERIFY(!profiles->isEditable());
    QVERIFY(childOf<QAction>(form, "checkForUpdatesAction"));
    QCOMPARE(childOf<QMenu>(form, "helpMenu")->actions().size(), 6);
}

// Remembers the designed geometry, enlarges the client area by 120 by 90 and checks where the room
// goes. The list takes both, 681 by 177 becoming 801 by 267; the bar, the profile list and the
// folder box take the width alone; the buttons keep their size, and Stop its place as well.
void TestMainWindow::moreRoomGrowsTheListAndTheBoxes()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    QWidget *client = form.centralWidget();
    auto *list = childOf<QTableView>(form, "fileList");
    auto *bar = childOf<QProgressBar>(form, "progressBar");
    auto *profiles = childOf<QComboBox>(form, "profileBox");
    auto *folder = childOf<QLineEdit>(form, "outputFolderBox");
    auto *open = childOf<QPushButton>(form, "openButton");
    auto *stop = childOf<QPushButton>(form, "stopButton");
    const QRect designedList = list->geometry();
    const QRect designedFolder = folder->geometry();
    const QRect designedStop = stop->geometry();

    // The window keeps its designed size; a client area given more room shows where that room goes.
    const QSize more(120, 90);
    // Fixing the size of the central widget makes the window follow it, so the test controls the
    // client area itself and need not know how high the menu bar or the window frame is.
    client->setFixedSize(client->size() + more);
    form.show();
    // Layouts react to a size change through posted events. Delivering them here brings the
    // geometry up to date before it is read, without waiting for the event loop.
    QCoreApplication::sendPostedEvents();

    QCOMPARE(list->geometry(), QRect(designedList.topLeft(), designedList.size() + more));
    QCOMPARE(bar->size(), QSize(681 + more.width(), 26));
    QCOMPARE(profiles->size(), QSize(681 + more.width(), 24));
    QCOMPARE(folder->geometry(), designedFolder.adjusted(0, 0, more.width(), 0));
    QCOMPARE(open->size(), QSize(136, 26));
    // The button moves with the right edge and with the panel that the grown list pushes down: x
    // is 561 + 120 = 681, y is 359 + 92 + 90 = 541. mapTo turns the place inside the panel into
    // one in the client area.
    QCOMPARE(open->mapTo(client, QPoint(0, 0)), QPoint(561 + more.width(), 359 + 92 + more.height()));
    QCOMPARE(stop->geometry(), designedStop);
}

// With an empty store the window falls back to its defaults, the Quenara folder below the
// documents folder and profile 14. It creates the folder but writes neither key, and it says
// nothing to the user.
void TestMainWindow::firstStartStoresNothing()
{
    TestWindows windows;
    const QString expected = m_home->documents() + QStringLiteral("/Quenara/");
    QCOMPARE(windows.mainWindow.outputFolder(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(windows.mainWindow.profileIndex(), 14);
    QCOMPARE(childOf<QComboBox>(windows.mainWindow, "profileBox")->currentText(),
        QStringLiteral("Apple iPhone (MPEG4 H.264)"));
    QVERIFY(!SettingsStore::contains(QStringLiteral("edOutputDir")));
    QVERIFY(!SettingsStore::contains(QStringLiteral("ComboBox1")));
    QVERIFY(m_desktop->messages.isEmpty());
}

// The second row covers a folder that was stored and has been removed between two runs.
void TestMainWindow::storedFolder_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("present") << true;
    QTest::newRow("deleted since") << false;
}

// A stored folder that exists is shown as it is. One that is gone is replaced by the default
// folder for this run only: the stored text stays untouched, so a start after the folder has come
// back shows it again.
void TestMainWindow::storedFolder()
{
    QFETCH(bool, exists);
    const QString stored = m_home->path() + QStringLiteral("/My Out/");
    if (exists)
        QVERIFY(QDir().mkpath(stored));
    // Written before the windows are built, since they read the stored values while they start.
    // The same order holds in the other tests that plant a setting.
    SettingsStore::writeText(QStringLiteral("edOutputDir"), stored);

    TestWindows windows;
    const QString expected = exists ? stored : m_home->documents() + QStringLiteral("/Quenara/");
    QCOMPARE(windows.mainWindow.outputFolder(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(SettingsStore::readText(QStringLiteral("edOutputDir")), stored);
}

// Both 57, one past the last entry, and -1 stand for numbers that name no entry in the list.
void TestMainWindow::storedProfile_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("selected");
    QTest::newRow("33") << 33 << 33;
    QTest::newRow("57 selects nothing") << 57 << -1;
    QTest::newRow("-1 selects nothing") << -1 << -1;
}

// An index outside the list leaves the box without a selection, but profileIndex() still gives the
// stored number and the store keeps it: 57 gives currentIndex() -1 and profileIndex() 57.
// convertNeedsAProfile shows what Convert does in that state.
void TestMainWindow::storedProfile()
{
    QFETCH(int, stored);
    QFETCH(int, selected);
    SettingsStore::writeInteger(QStringLiteral("ComboBox1"), stored);
    TestWindows windows;
    QCOMPARE(childOf<QComboBox>(windows.mainWindow, "profileBox")->currentIndex(), selected);
    QCOMPARE(windows.mainWindow.profileIndex(), stored);
    if (selected == 33)
        QCOMPARE(childOf<QComboBox>(windows.mainWindow, "profileBox")->currentText(),
            QStringLiteral("MP3 Audio Extreme Quality (320 Kbit/s, 48 kHz)"));
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), stored);
}

// The restore takes the folder first and the profile after it, and ends at the first value of the
// wrong type with one message that names the key. The second half shows the order: the profile is
// a proper 33 there, yet the default 14 stays, because the folder before it ended the restore.
void TestMainWindow::badStoredValuesEndTheRestoreWhereTheyStand()
{
    // A profile stored as text: the folder is restored, the profile stays at its first entry.
    const QString folder = m_home->path() + QStringLiteral("/out/");
    QVERIFY(QDir().mkpath(folder));
    SettingsStore::writeText(QStringLiteral("edOutputDir"), folder);
    // The store tells text from numbers, so the text "14" is not a valid profile. As the default
    // is 14 as well, the index alone would not show this; the message that names ComboBox1 does.
    SettingsStore::writeText(QStringLiteral("ComboBox1"), QStringLiteral("14"));
    {
        // The inner block closes these windows before the store is rewritten, so the second set
        // further down starts from the new values.
        TestWindows windows;
        QCOMPARE(windows.mainWindow.outputFolder(), folder);
        QCOMPARE(windows.mainWindow.profileIndex(), 14);
        QCOMPARE(m_desktop->messages.size(), 1);
        QVERIFY(m_desktop->messages.first().text.contains(QStringLiteral("ComboBox1")));
        QCOMPARE(m_desktop->messages.first().title, QStringLiteral("Quenara"));
    }

    // A folder stored as a number: the box stays empty, no folder is made, the profile is not restored.
    m_desktop->messages.clear();
    // A number under the folder's key, followed by a valid profile, so the test can see whether
    // anything after the bad value is still read.
    SettingsStore::writeInteger(QStringLiteral("edOutputDir"), 7);
    SettingsStore::writeInteger(QStringLiteral("ComboBox1"), 33);
    TestWindows windows;
    QCOMPARE(windows.mainWindow.outputFolder(), QString());
    QCOMPARE(windows.mainWindow.profileIndex(), 14);
    QVERIFY(!QFileInfo::exists(m_home->documents() + QStringLiteral("/Quenara")));
    QCOMPARE(m_desktop->messages.size(), 1);
    QVERIFY(m_desktop->messages.first().text.contains(QStringLiteral("edOutputDir")));
    QVERIFY(windows.mainWindow.isEnabled());
}

void TestMainWindow::browseChoosesAndStoresTheFolder_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("separator appended") << "/srv/media"
                                        << "/srv/media/";
    QTest::newRow("root keeps one separator") << "/"
                                              << "/";
}

// A folder from the chooser is kept with one separator at its end and stored at once. "/srv/media"
// gains the separator, while "/" already ends in one and must not turn into "//".
void TestMainWindow::browseChoosesAndStoresTheFolder()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    TestWindows windows;
    // The fake desktop hands this value back when the window opens its folder chooser; an empty
    // optional means that the user cancelled.
    m_desktop->nextFolder = chosen;
    windows.mainWindow.chooseOutputFolder();
    QCOMPARE(m_desktop->folderTitle, QStringLiteral("Select a folder"));
    QCOMPARE(windows.mainWindow.outputFolder(), expected);
    QCOMPARE(SettingsStore::readText(QStringLiteral("edOutputDir")), expected);

    // Cancelled: nothing changes.
    m_desktop->nextFolder.reset();
    windows.mainWindow.chooseOutputFolder();
    QCOMPARE(windows.mainWindow.outputFolder(), expected);
}

// Covers the three ways out to other programs: the output folder as a local file address, and the
// two web pages. No address is really opened, as the fake desktop only records them.
void TestMainWindow::openAndWebLinks()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.openOutputFolder();
    QCOMPARE(m_desktop->openedUrls, QList<QUrl> {QUrl::fromLocalFile(form.outputFolder())});

    // A typed folder that does not exist: nothing happens.
    m_desktop->openedUrls.clear();
    // The typed path becomes the output folder even though nothing exists there, so opening it has
    // to check the disk at that moment. Nothing is opened, and the test goes on with an empty
    // record.
    typeOutputFolder(form, m_home->path() + QStringLiteral("/missing/"));
    form.openOutputFolder();
    QVERIFY(m_desktop->openedUrls.isEmpty());

    form.openWebsite();
    form.openWebsite();
    form.openSocialPage();
    form.openSocialPage();
    // Each page was opened twice, so entries 0 and 1 must be one address and 2 and 3 another.
    // Comparing them with each other keeps the addresses themselves out of the test.
    QCOMPARE(m_desktop->openedUrls.size(), 4);
    QCOMPARE(m_desktop->openedUrls.at(0), m_desktop->openedUrls.at(1));
    QCOMPARE(m_desktop->openedUrls.at(2), m_desktop->openedUrls.at(3));
    QCOMPARE(m_desktop->openedUrls.at(0).scheme(), QStringLiteral("http"));
    QVERIFY(m_desktop->openedUrls.at(0) != m_desktop->openedUrls.at(2));
}

// Tells a change made by code from one made by the user. Moving the box to entry 3 from code
// leaves the store empty; the Down key then moves it to 4, and that choice is written under
// ComboBox1. Qt reports the second kind apart, through QComboBox's activated signal.
void TestMainWindow::userProfileChoiceIsStored()
{
    TestWindows windows;
    auto *profiles = childOf<QComboBox>(windows.mainWindow, "profileBox");
    profiles->setCurrentIndex(3); // from code: not stored
    QVERIFY(!SettingsStore::contains(QStringLiteral("ComboBox1")));
    profiles->setFocus();
    QTest::keyClick(profiles, Qt::Key_Down); // the user's choice
    QCOMPARE(windows.mainWindow.profileIndex(), 4);
    QCOMPARE(SettingsStore::readInteger(QStringLiteral("ComboBox1")), 4);
}

// Follows the duplicate rule through the three ways a file can arrive: the chooser, a drop and
// addPaths. Two entries are the same when they lead to the same file, however the path is spelled,
// and not when their names merely look alike. The rows build up from step to step, so the counts
// below depend on the order of the steps.
void TestMainWindow::addSkipsTheSameFileOnly()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    // Five choices give four rows. "/v/x/../clip.avi" cleans up to "/v/clip.avi" and is left out,
    // while CLIP.AVI and clip.avi.mp4 are files of their own. Adding does not ask whether a chosen
    // file exists.
    m_desktop->nextFiles = {QStringLiteral("/v/clip.avi"), QStringLiteral("/v/Song.MP3"),
        QStringLiteral("/v/CLIP.AVI"), QStringLiteral("/v/clip.avi.mp4"), QStringLiteral("/v/x/../clip.avi")};
    form.addFiles();
    // The counts pin the filter tables, counting the patterns that begin with "*.": 36 in the
    // first filter and 22 in the second. A suffix added to or taken from them has to be matched
    // here.
    QCOMPARE(m_desktop->offeredFilters.size(), 4);
    QVERIFY(m_desktop->offeredFilters.at(1).startsWith(QStringLiteral("Video Files (*.mov *.avi")));
    QCOMPARE(m_desktop->offeredFilters.at(1).count(QStringLiteral("*.")), 22);
    QCOMPARE(m_desktop->offeredFilters.first().count(QStringLiteral("*.")), 36);
    QCOMPARE(m_desktop->offeredFilters.last(), QStringLiteral("All Files (*)"));

    // Names that differ in letter case are two files; another spelling of one path is the same file.
    FileListModel *list = form.fileList();
    QCOMPARE(list->paths(),
        (QStringList {QStringLiteral("/v/clip.avi"), QStringLiteral("/v/Song.MP3"),
            QStringLiteral("/v/CLIP.AVI"), QStringLiteral("/v/clip.avi.mp4")}));
    for (int row = 0; row < list->rowCount(); ++row)
        QCOMPARE(list->status(row), QStringLiteral("Ready..."));
    QVERIFY(!list->data(list->index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    // The skipped file is named without its folder, and the rows that were new are added all the
    // same.
    QCOMPARE(form.statusLine(), QStringLiteral("Already in the list: clip.avi"));

    // Existing files: Song.wav and song.wav side by side are two; a link to one, or a path through a
    // parent-folder step, is the same file as it.
    const QString folder = m_home->path() + QStringLiteral("/music");
    QVERIFY(QuenaraTest::writeFile(folder + QStringLiteral("/Song.wav"), "RIFF1"));
    // Two names that differ only in the case of one letter can exist side by side only on a
    // case-sensitive file system, so this step needs one below the test's home.
    QVERIFY(QuenaraTest::writeFile(folder + QStringLiteral("/song.wav"), "RIFF2"));
    QVERIFY(QFile::link(folder + QStringLiteral("/Song.wav"), folder + QStringLiteral("/link.wav")));
    m_desktop->nextFiles = {folder + QStringLiteral("/Song.wav"), folder + QStringLiteral("/song.wav"),
        folder + QStringLiteral("/link.wav"), folder + QStringLiteral("/../music/song.wav")};
    form.addFiles();
    // Four rows were there, and two of the four choices are new: 4 + 2 = 6. The link resolves to
    // Song.wav and the path through ".." to song.wav, and the line then names each by the last
    // part of the path that was chosen.
    QCOMPARE(list->rowCount(), 6);
    QCOMPARE(list->path(4), folder + QStringLiteral("/Song.wav"));
    QCOMPARE(list->path(5), folder + QStringLiteral("/song.wav"));
    QCOMPARE(form.statusLine(), QStringLiteral("Already in the list: link.wav, song.wav"));

    // Dropped alone, a file already listed is refused with a word.
    QMimeData data;
    // The events keep a pointer to this object and do not copy it, so it has to live until the
    // last of them has been sent.
    data.setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/song.wav"))});
    // Enter comes before the drop, as from a real window system. sendEvent returns after the
    // window has handled the event, so the row count can be read straight away.
    QDragEnterEvent enter({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QCOMPARE(list->rowCount(), 6);
    QCOMPARE(form.statusLine(), QStringLiteral("Already in the list: song.wav"));
    // Removed, it can come again.
    list->removeFileRows({5});
    // addPaths returns how many rows it really added. One here shows that a removed row leaves no
    // trace in the duplicate check.
    QCOMPARE(form.addPaths({folder + QStringLiteral("/song.wav")}), 1);

    // The chooser opens where the user added from last, in this run and the next.
    QCOMPARE(m_desktop->filesStart, QStringLiteral("/v"));
    // The check above still reads what the second addFiles handed to the chooser: "/v", the folder
    // of the first choice. Now the chooser opens once more and gets an empty answer, which adds no
    // row.
    m_desktop->nextFiles.clear();
    form.addFiles();
    QCOMPARE(m_desktop->filesStart, folder);
    QCOMPARE(list->rowCount(), 6);
}

// Goes through Remove and Clear, including the cases with nothing to do: no selection, and a list
// that is already empty. Both leave the rows as they are and show no message.
void TestMainWindow::removeAndClear()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    for (int i = 1; i <= 5; ++i)
        m_desktop->nextFiles << QStringLiteral("/v/%1.avi").arg(i);
    form.addFiles();
    auto *view = childOf<QTableView>(form, "fileList");

    form.removeSelectedFiles(); // nothing selected
    QCOMPARE(form.fileList()->rowCount(), 5);

    // The Rows flag widens the single index to its whole row, as a click does in this list. Select
    // without Clear lets the second call add to the first.
    view->selectionModel()->select(
        form.fileList()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(
        form.fileList()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form.removeSelectedFiles();
    // Rows 1 and 3 held 2.avi and 4.avi. Taking row 1 out moves the later ones up, so removing
    // "row 3" afterwards by its old number would hit 5.avi; the expected rest of 1, 3 and 5
    // catches that.
    QCOMPARE(form.fileList()->paths(),
        (QStringList {QStringLiteral("/v/1.avi"), QStringLiteral("/v/3.avi"), QStringLiteral("/v/5.avi")}));

    // A removed file can be added again.
    m_desktop->nextFiles = {QStringLiteral("/v/2.avi")};
    form.addFiles();
    QCOMPARE(form.fileList()->rowCount(), 4);

    form.clearFiles();
    QCOMPARE(form.fileList()->rowCount(), 0);
    form.clearFiles();
    QCOMPARE(form.fileList()->rowCount(), 0);
    QVERIFY(m_desktop->messages.isEmpty());
}

// Checks that the labels of all windows come from the language tables. The first part gives each
// key a value that cannot be mistaken for a default text, the second gives a file with one entry,
// so that the way back to the defaults is covered too. The program's name in the titles and the
// website's host stay untranslated.
void TestMainWindow::languageRelabelsEveryWindowText()
{
    TestWindows windows;
    // The pictures are kept as images before the language changes, since the labels get new
    // pixmaps later and nothing else would hold the old pixels to compare with.
    const QImage englishBanner = childOf<QLabel>(windows.mainWindow, "banner")->pixmap().toImage();
    const QImage englishLike = childOf<QLabel>(windows.mainWindow, "likeButton")->pixmap().toImage();
    // A file giving every window text a recognisable value.
    QByteArray file = "[Language]\n";
    // Each key gets its own name in angle brackets as its value, for example
    // Form1.btnStop.Caption. A label wired to the wrong key then shows in the failure which key it
    // took, and one that is not translated shows its English text.
    for (const UiText &text : windowTexts())
        file += text.key.toString().toUtf8() + "=<" + text.key.toString().toUtf8() + ">\n";
    const QString path = m_home->path() + QStringLiteral("/Marked.ini");
    QVERIFY(QuenaraTest::writeFile(path, file));
    setCurrentLanguageFile(path);
    // Choosing the file does not touch windows that are already open; applyLanguage passes the new
    // texts on to them. The tests that switch language on open windows make the two calls in this
    // order.
    windows.settingsDialog.applyLanguage();

    const auto marked = [](const char *key) { return QStringLiteral("<%1>").arg(QString::fromLatin1(key)); };
    MainWindow &form = windows.mainWindow;
    QCOMPARE(childOf<QPushButton>(form, "addButton")->text(), marked("Form1.btnAddFiles.Caption"));
    QCOMPARE(childOf<QPushButton>(form, "stopButton")->text(), marked("Form1.btnStop.Caption"));
    QCOMPARE(childOf<QLabel>(form, "profileCaption")->text(), marked("Form1.Label2.Caption"));
    QCOMPARE(childOf<QLabel>(form, "likeButton")->toolTip(), marked("Form1.Image2.Hint"));
    // The words drawn on the banner and the like button are drawn anew in the language.
    QCOMPARE(childOf<QLabel>(form, "banner")->accessibleName(), marked("Form1.Image1.Subtitle"));
    QCOMPARE(childOf<QLabel>(form, "likeButton")->accessibleName(), marked("Form1.Image2.Caption"));
    QVERIFY(childOf<QLabel>(form, "banner")->pixmap().toImage() != englishBanner);
    QVERIFY(childOf<QLabel>(form, "likeButton")->pixmap().toImage() != englishLike);
    // The new picture must be as large as the old one, since the layout around the label was made
    // for that size.
    QCOMPARE(childOf<QLabel>(form, "likeButton")->pixmap().size(), englishLike.size());
    QCOMPARE(childOf<QLabel>(form, "websiteLink")->toolTip(), marked("Form1.Label1.Hint"));
    QCOMPARE(childOf<QLabel>(form, "websiteLink")->text(), QStringLiteral(QUENARA_MAKER_HOST_FOR_TESTS));
    QCOMPARE(
        form.fileList()->headerData(0, Qt::Horizontal).toString(), marked("Form1.Lv.Columns[0].Caption"));
    QCOMPARE(
        form.fileList()->headerData(1, Qt::Horizontal).toString(), marked("Form1.Lv.Columns[1].Caption"));
    QCOMPARE(childOf<QMenu>(form, "programMenu")->title(), marked("Form1.Menu1.Caption"));
    QCOMPARE(
        childOf<QAction>(form, "checkForUpdatesAction")->text(), marked("Form1.Checkforupdates1.Caption"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Quenara v1.0"));

    QCOMPARE(windows.settingsDialog.windowTitle(), marked("FrmSettings.Caption"));
    auto *tabs = childOf<QTabWidget>(windows.settingsDialog, "pages");
    // The two spaces on either side belong to the tab's label and not to the translation, so they
    // are added here around the expected text.
    QCOMPARE(tabs->tabText(0),
        QStringLiteral("  ") + marked("FrmSettings.TabSheet2.Caption") + QStringLiteral("  "));
    QCOMPARE(tabs->tabText(1),
        QStringLiteral("  ") + marked("FrmSettings.TabSheet3.Caption") + QStringLiteral("  "));
    QCOMPARE(childOf<QPushButton>(windows.settingsDialog, "okButton")->text(),
        marked("FrmSettings.btnOK.Caption"));

    QCOMPARE(childOf<QLabel>(windows.updateNotice, "warning")->text(), marked("FrmUpdate2.Label4.Caption"));
    QCOMPARE(
        childOf<QPushButton>(windows.updateNotice, "noButton")->text(), marked("FrmUpdate2.btnNo.Caption"));
    QCOMPARE(windows.updateNotice.windowTitle(), QStringLiteral("Quenara"));

    // One entry only: that text changes, every other returns to its default.
    QVERIFY(QuenaraTest::writeFile(path, "[Language]\nform1.btnconvert.caption = Go\n"));
    // The path is the same as before and only the contents changed, so naming it again has to read
    // the file anew. Its single key is written in small letters with spaces around the equals
    // sign, and "Go" on the button shows that neither matters.
    setCurrentLanguageFile(path);
    windows.settingsDialog.applyLanguage();
    QCOMPARE(childOf<QPushButton>(form, "convertButton")->text(), QStringLiteral("Go"));
    QCOMPARE(childOf<QPushButton>(form, "addButton")->text(), QStringLiteral("Add"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("  General  "));
}

void TestMainWindow::languageChangeRedrawsRows()
{
    TestWindows windows;
    m_desktop->nextFiles = {QStringLiteral("/v/a.avi")};
    windows.mainWindow.addFiles();
    // A language that comes with the program this time, found by its name, in place of a file made
    // by the test.
    setCurrentLanguageFile(languageFilePath(QStringLiteral("German")));
    windows.settingsDialog.applyLanguage();
    m_desktop->nextFiles = {QStringLiteral("/v/b.avi")};
    windows.mainWindow.addFiles();
    // A row holds its state, not words: every row speaks the language chosen last.
    QCOMPARE(windows.mainWindow.fileList()->status(0), QStringLiteral("Bereit..."));
    QCOMPARE(windows.mainWindow.fileList()->status(1), QStringLiteral("Bereit..."));
}

// Convert checks the list first and the folder after it. The first call has a good default folder
// and no files, the second a file and no folder. Neither starts a batch, so the row stays Ready
// and the button can be used again. The listed file need not exist, as the folder is refused
// before any source is opened.
void TestMainWindow::convertWarnsAboutAnEmptyListOrAMissingFolder()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.startConversion();
    QCOMPARE(m_desktop->messages.size(), 1);
    QCOMPARE(m_desktop->messages.at(0).icon, QMessageBox::Warning);
    QCOMPARE(m_desktop->messages.at(0).title, QStringLiteral("Quenara"));
    QCOMPARE(m_desktop->messages.at(0).text, QStringLiteral("There are no files to convert!"));

    m_desktop->nextFiles = {QStringLiteral("/v/a.avi")};
    form.addFiles();
    typeOutputFolder(form, m_home->path() + QStringLiteral("/nowhere"));
    form.startConversion();
    QCOMPARE(m_desktop->messages.size(), 2);
    QCOMPARE(m_desktop->messages.at(1).text, QStringLiteral("The destination folder does not exist!"));
    QVERIFY(childOf<QPushButton>(form, "convertButton")->isEnabled());
    QCOMPARE(form.fileList()->status(0), QStringLiteral("Ready..."));
}

// One conversion from end to end with the real FFmpeg; it is skipped where none is installed. It
// follows the commands as they lock when the batch starts and unlock when it ends, and checks the
// one end step that the recording actions took note of.
void TestMainWindow::convertFillsTheRowsAndRestoresTheCommands()
{
    if (QuenaraTest::ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString tone = m_home->path() + QStringLiteral("/tone.wav");
    QVERIFY(QuenaraTest::generateClip(tone, QuenaraTest::ClipKind::AudioOnly, 1));
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    QuenaraTest::RecordingActions &actions = windows.actions;
    // Profile 37 writes an .mp3, which is where the expected name tone.mp3 comes from. The tests
    // that use 37 with a fake converter depend on the same suffix.
    windows.settings.set(Settings::ProfileIndex, 37);
    m_desktop->nextFiles = {tone};
    form.addFiles();

    // Created before the batch starts, so the signal cannot slip by between the start and the
    // wait.
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    // The row already says Converting when startConversion returns; no event loop has run in
    // between. The buttons are read at the same point for the same reason.
    QCOMPARE(form.fileList()->status(0), QStringLiteral("Converting..."));
    QVERIFY(!childOf<QPushButton>(form, "addButton")->isEnabled());
    QVERIFY(!childOf<QPushButton>(form, "clearButton")->isEnabled());
    QVERIFY(childOf<QPushButton>(form, "stopButton")->isEnabled());
    // The wait runs the event loop, in which the converter's output is read and the rows are
    // updated. It returns false after a minute, so a converter that hangs fails the test and does
    // not block it.
    QVERIFY(finished.wait(60000));
    QCOMPARE(form.fileList()->status(0), QStringLiteral("Completed!"));
    // The size tells a file with sound in it from one that was merely created: one second of
    // encoded sound is well above 5000 bytes.
    QVERIFY(QFileInfo(form.outputFolder() + QStringLiteral("tone.mp3")).size() > 5000);
    QVERIFY(childOf<QPushButton>(form, "addButton")->isEnabled());
    QVERIFY(childOf<QPushButton>(form, "clearButton")->isEnabled());
    QVERIFY(!childOf<QPushButton>(form, "stopButton")->isEnabled());
    QCOMPARE(childOf<QProgressBar>(form, "progressBar")->value(), 0);
    // The sound option is on at first start; shutdown is off.
    QCOMPARE(actions.calls.size(), 1);
    // The recording actions keep a line of text for each end step and play nothing, so it is
    // enough to look at how the entry begins.
    QVERIFY(actions.calls.first().startsWith(QStringLiteral("sound:")));
}

// Exit during a batch is a chain with a fixed order: the running file is stopped, the batch
// reports its end, the completion sound plays out, and the window closes last. The test holds the
// sound's end back to look at the moment in between.
void TestMainWindow::closingDuringABatchEndsItFirst()
{
    const QString bin = m_home->path() + QStringLiteral("/bin");
    // The script names a length of 30 s and then adds 1000 bytes to its output every tenth of a
    // second without end. It cannot finish by itself, so the batch ends because it is stopped and
    // for no other reason.
    const QString slow = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("slow-ffmpeg"),
        QStringLiteral(
            "printf '  Duration: 00:00:30.00, x\\n'\nwhile :; do head -c 1000 /dev/zero >> \"$out\"; sleep 0.1; done"));
    // One file at a time, so the second has not started when the window closes.
    Settings::store(Settings::SimultaneousConversions, 1);
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    QuenaraTest::RecordingActions &actions = windows.actions;
    form.batch()->setConverterTool({slow, m_home->path()});
    m_desktop->nextFiles
        = {m_home->path() + QStringLiteral("/a.wav"), m_home->path() + QStringLiteral("/b.wav")};
    QVERIFY(QuenaraTest::writeFile(m_desktop->nextFiles.at(0), "RIFF"));
    QVERIFY(QuenaraTest::writeFile(m_desktop->nextFiles.at(1), "RIFF"));
    form.addFiles();
    form.show();

    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    // Waits until an unfinished output exists. From then on the converter is known to be running,
    // and there is a partial file whose removal can be checked at the end.
    QTRY_VERIFY_WITH_TIMEOUT(!QuenaraTest::partialFilesIn(form.outputFolder()).isEmpty(), 30000);
    form.exitProgram();
    QVERIFY(form.isVisible()); // still winding down
    // Set before the batch can end. The actions then keep the callback for the sound's end in
    // pendingSoundEnd and do not call it, as if a long sound were playing.
    actions.holdSound = true;
    QVERIFY(finished.wait(60000));
    // The completion sound plays to its end before the window goes.
    QTest::qWait(200);
    QVERIFY(form.isVisible());
    QVERIFY(actions.pendingSoundEnd);
    // Stands for the sound having played to its end. Only now may the window close, and
    // QTRY_VERIFY leaves it time, since closing may take another turn of the event loop.
    actions.pendingSoundEnd();
    QTRY_VERIFY(!form.isVisible());
    // The first file was cut off in the middle, the second never had its turn. The two states
    // differ on purpose, so the user can tell an interrupted file from an untouched one.
    QCOMPARE(form.fileList()->status(0), QStringLiteral("Stopped"));
    QCOMPARE(form.fileList()->status(1), QStringLiteral("Not started"));
    QVERIFY(QuenaraTest::partialFilesIn(form.outputFolder()).isEmpty());
    QCOMPARE(actions.calls.size(), 1); // the end steps ran
}

// 80 lies outside the 57 entries, so the box shows nothing. Convert then asks for a profile and
// does not fall back to one by itself: no batch starts and the row stays Ready.
void TestMainWindow::convertNeedsAProfile()
{
    SettingsStore::writeInteger(QStringLiteral("ComboBox1"), 80); // from another version, say
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    QCOMPARE(childOf<QComboBox>(form, "profileBox")->currentText(), QString());
    m_desktop->nextFiles = {m_home->path() + QStringLiteral("/a.wav")};
    QVERIFY(QuenaraTest::writeFile(m_desktop->nextFiles.first(), "RIFF"));
    form.addFiles();
    form.startConversion();
    QVERIFY(!form.batch()->isRunning());
    QCOMPARE(m_desktop->messages.size(), 1);
    QCOMPARE(m_desktop->messages.first().title, QStringLiteral("Quenara"));
    QCOMPARE(m_desktop->messages.first().text, QStringLiteral("Choose an output profile first."));
    QCOMPARE(form.fileList()->status(0), QStringLiteral("Ready..."));
}

// A folder typed without a leading slash is taken from the program's working folder. The test
// moves that folder into its home, types "fout" and looks for the result at the full path.
void TestMainWindow::relativeOutputFolderMeansTheWorkingFolder()
{
    if (QuenaraTest::ffmpegProgram().isEmpty())
        QSKIP("FFmpeg is not installed");
    const QString tone = m_home->path() + QStringLiteral("/tone.wav");
    QVERIFY(QuenaraTest::generateClip(tone, QuenaraTest::ClipKind::AudioOnly, 1));
    QVERIFY(QDir().mkpath(m_home->path() + QStringLiteral("/fout")));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_home->path()));
    // The working folder belongs to the whole process, and a failed check returns from the
    // function at once, so a guard puts it back in each case. It was made before the windows and
    // therefore runs after they are gone.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    windows.settings.set(Settings::ProfileIndex, 37);
    // Typed without a separator at the end as well. The result must be fout/tone.mp3 and not a
    // file called fouttone.mp3 beside the folder.
    typeOutputFolder(form, QStringLiteral("fout"));
    m_desktop->nextFiles = {tone};
    form.addFiles();
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    QVERIFY(finished.wait(60000));
    QCOMPARE(form.fileList()->status(0), QStringLiteral("Completed!"));
    QVERIFY(QFileInfo(m_home->path() + QStringLiteral("/fout/tone.mp3")).size() > 5000);
}

// A drop may mix files, folders and addresses. Folders are searched to the bottom for media files;
// what is not media, does not exist or is not on this computer is passed over in silence. addPaths
// follows the same duplicate rule.
void TestMainWindow::dropAndCommandLineAddMediaFiles()
{
    const QString media = m_home->path() + QStringLiteral("/dropped");
    // One file at the top, one two levels down with its suffix in capitals, one of another type
    // and one in between. B.MP4 shows that the suffix counts whatever its letter case.
    for (const char *name : {"a.wav", "sub/deeper/B.MP4", "sub/notes.txt", "sub/c.flac"})
        QVERIFY(QuenaraTest::writeFile(media + u'/' + QString::fromLatin1(name), "x"));
    const QString single = m_home->path() + QStringLiteral("/single.avi");
    QVERIFY(QuenaraTest::writeFile(single, "x"));
    TestWindows windows;
    MainWindow &form = windows.mainWindow;

    // Both events point to this object, and the drop is sent twice, so it has to outlive the
    // second one.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(single), QUrl::fromLocalFile(media),
        QUrl::fromLocalFile(m_home->path() + QStringLiteral("/missing.wav")),
        QUrl(QStringLiteral("https://x.example/a.mp4"))});
    QDragEnterEvent enter({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    // Four rows from four addresses: the single file, then the three media files of the folder.
    // notes.txt, missing.wav and the web address give none.
    QCOMPARE(form.fileList()->paths(),
        (QStringList {single, media + QStringLiteral("/a.wav"), media + QStringLiteral("/sub/c.flac"),
            media + QStringLiteral("/sub/deeper/B.MP4")}));
    QCOMPARE(form.fileList()->status(3), QStringLiteral("Ready..."));
    // The duplicate rule holds for what is dropped again, or named on the command line.
    QApplication::sendEvent(&form, &drop);
    QCOMPARE(form.addPaths({single}), 0);
    QCOMPARE(form.fileList()->rowCount(), 4);
}

// While a batch runs the list may neither grow nor shrink, since the batch works on its rows. The
// same drop and the same Delete key are tried during the batch and after it, each time with the
// buttons set to the opposite of the truth, so the outcome can come from the batch's state alone.
void TestMainWindow::listStaysAsItIsWhileABatchRuns()
{
    const QString slow = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("slow-ffmpeg"),
        QStringLiteral(
            "printf '  Duration: 00:00:30.00, x\\n'\nwhile :; do head -c 1000 /dev/zero >> \"$out\"; sleep 0.1; done"));
    const QString source = m_home->path() + QStringLiteral("/a.wav");
    const QString dropped = m_home->path() + QStringLiteral("/b.wav");
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));
    QVERIFY(QuenaraTest::writeFile(dropped, "RIFF"));
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.batch()->setConverterTool({slow, m_home->path()});
    form.addPaths({source});
    form.show();
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    QVERIFY(form.batch()->isRunning());
    // The buttons say nothing here: enabled or not, the batch's state decides.
    childOf<QPushButton>(form, "addButton")->setEnabled(true);
    childOf<QPushButton>(form, "removeButton")->setEnabled(true);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    QDragEnterEvent refused({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared by hand, so that an accepted event below could only be the window's own answer and
    // not the state the event began with.
    refused.ignore();
    QApplication::sendEvent(&form, &refused);
    QVERIFY(!refused.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    auto *view = childOf<QTableView>(form, "fileList");
    view->setFocus();
    view->selectRow(0);
    // The row is selected and the list has the focus, so everything Delete needs is there; the
    // running batch alone keeps the row in place.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(form.fileList()->paths(), QStringList {source});

    form.stopConversion();
    QVERIFY(finished.wait(60000));
    // Once the batch has ended, the buttons disabled or not, a drop adds and Delete removes.
    childOf<QPushButton>(form, "addButton")->setEnabled(false);
    childOf<QPushButton>(form, "removeButton")->setEnabled(false);
    QDragEnterEvent accepted({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &accepted);
    QVERIFY(accepted.isAccepted());
    // The very event that had no effect during the batch is sent again and now adds its file.
    // Deleting row 0 afterwards leaves just that one.
    QApplication::sendEvent(&form, &drop);
    QCOMPARE(form.fileList()->paths(), (QStringList {source, dropped}));
    view->selectRow(0);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(form.fileList()->paths(), QStringList {dropped});
}

void TestMainWindow::typedFolderIsStoredWhenConfirmed_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("a folder that exists") << true;
    QTest::newRow("a folder that does not exist") << false;
}

// Follows a typed folder through its stages: it counts as soon as it is typed, is stored when
// Enter confirms it, is used by Convert, and is shown again at the next start. A folder that does
// not exist goes the same way up to Convert, which refuses it, and the next start shows the
// default folder.
void TestMainWindow::typedFolderIsStoredWhenConfirmed()
{
    QFETCH(bool, exists);
    const QString typed = m_home->path() + QStringLiteral("/typed out/");
    if (exists)
        QVERIFY(QDir().mkpath(typed));
    {
        TestWindows windows;
        MainWindow &form = windows.mainWindow;
        // The steps of typeOutputFolder are written out here, because the test has to look between
        // the last letter and the Enter key.
        auto *box = childOf<QLineEdit>(form, "outputFolderBox");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        // What is typed is the output folder at once, stored only when confirmed.
        QCOMPARE(windows.settings.value(Settings::OutputFolder), typed);
        QVERIFY(!SettingsStore::contains(QStringLiteral("edOutputDir")));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(SettingsStore::readText(QStringLiteral("edOutputDir")), typed);
        // Leaving the box again without typing stores nothing more.
        SettingsStore::writeText(QStringLiteral("edOutputDir"), QStringLiteral("/elsewhere/"));
        // QLineEdit sends this signal on leaving the box as well as on Enter. The store holds
        // another folder by now, so a window that wrote again without any typing would overwrite
        // "/elsewhere/" and be caught.
        emit box->editingFinished();
        QCOMPARE(SettingsStore::readText(QStringLiteral("edOutputDir")), QStringLiteral("/elsewhere/"));
        // Puts the typed folder back, since the second start at the end of this test reads it.
        SettingsStore::writeText(QStringLiteral("edOutputDir"), typed);

        // Convert uses it, and refuses it as any missing folder when it does not exist.
        QVERIFY(QuenaraTest::writeFile(m_home->path() + QStringLiteral("/a.wav"), "RIFF"));
        form.addPaths({m_home->path() + QStringLiteral("/a.wav")});
        // This converter fails at once. That is enough here: the row's output path is set before
        // the converter's result is known, and the path is all that the test reads.
        form.batch()->setConverterTool({QuenaraTest::writeFakeConverter(m_home->path(),
                                            QStringLiteral("quick-ffmpeg"), QStringLiteral("exit 1")),
            m_home->path()});
        QSignalSpy finished(form.batch(), &ConversionBatch::finished);
        form.startConversion();
        if (exists) {
            QVERIFY(finished.wait(60000));
            QVERIFY(form.fileList()->output(0).startsWith(typed));
            QVERIFY(m_desktop->messages.isEmpty());
        } else {
            QCOMPARE(m_desktop->messages.size(), 1);
            QCOMPARE(
                m_desktop->messages.first().text, QStringLiteral("The destination folder does not exist!"));
        }
    }
    // The next start shows it when it exists, and the default folder otherwise.
    TestWindows windows;
    QCOMPARE(childOf<QLineEdit>(windows.mainWindow, "outputFolderBox")->text(),
        exists ? typed : m_home->documents() + QStringLiteral("/Quenara/"));
}

// The settings model is the one source of a batch's options. The test sets the model, sees the
// boxes follow, then makes the boxes disagree and converts.
void TestMainWindow::batchTakesItsOptionsFromTheSettings()
{
    const QString chosen = m_home->path() + QStringLiteral("/chosen/");
    QVERIFY(QDir().mkpath(chosen));
    const QString source = m_home->path() + QStringLiteral("/a.wav");
    QVERIFY(QuenaraTest::writeFile(source, "RIFF"));
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.batch()->setConverterTool({QuenaraTest::writeFakeConverter(m_home->path(),
                                        QStringLiteral("quick-ffmpeg"), QStringLiteral("exit 1")),
        m_home->path()});
    form.addPaths({source});
    // The model changes; the boxes are then made to say otherwise, as no user could: the batch reads
    // the model, never a widget.
    windows.settings.set(Settings::ProfileIndex, 37);
    windows.settings.set(Settings::OutputFolder, chosen);
    windows.settings.set(Settings::PlaySoundWhenDone, false);
    auto *profiles = childOf<QComboBox>(form, "profileBox");
    QCOMPARE(profiles->currentIndex(), 37);
    QCOMPARE(childOf<QLineEdit>(form, "outputFolderBox")->text(), chosen);
    // A change made from code does not count as the user's choice, so the model keeps profile 37
    // and the chosen folder. If the box were read, the output would not be a.mp3 in that folder,
    // or Convert would complain that the folder does not exist.
    profiles->setCurrentIndex(0);
    childOf<QLineEdit>(form, "outputFolderBox")->setText(m_home->path() + QStringLiteral("/nowhere/"));
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    QVERIFY(finished.wait(60000));
    QCOMPARE(form.batch()->options().profile, 37);
    QCOMPARE(form.fileList()->output(0), chosen + QStringLiteral("a.mp3"));
    QVERIFY(m_desktop->messages.isEmpty());
    // The sound was switched off in the model, so the end of the batch has no step to take. With
    // the defaults there would be one entry, as convertFillsTheRowsAndRestoresTheCommands shows.
    QVERIFY(windows.actions.calls.isEmpty());
}

// Three small habits of the window: the first filter in the chooser offers sound and video
// together, the folder chooser opens in the present output folder, and Delete in the list removes
// the selected row.
void TestMainWindow::addOffersMediaFilesFirstAndKeysRemove()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    QStringList files;
    for (const char *name : {"a.wav", "b.mp4", "c.mkv"}) {
        files << m_home->path() + u'/' + QString::fromLatin1(name);
        QVERIFY(QuenaraTest::writeFile(files.last(), "x"));
    }
    m_desktop->nextFiles = files;
    form.addFiles();
    QVERIFY(m_desktop->offeredFilters.first().startsWith(QStringLiteral("Media files (")));
    QVERIFY(m_desktop->offeredFilters.first().contains(QStringLiteral("*.wav")));
    QVERIFY(m_desktop->offeredFilters.first().contains(QStringLiteral("*.mkv")));

    m_desktop->nextFolder = std::nullopt;
    form.chooseOutputFolder();
    QCOMPARE(m_desktop->folderStart, form.outputFolder());

    form.show();
    auto *view = childOf<QTableView>(form, "fileList");
    view->setFocus();
    view->selectionModel()->select(
        form.fileList()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Row 1 is b.mp4, so the first and the third file remain.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(form.fileList()->paths(), (QStringList {files.at(0), files.at(2)}));
}

void TestMainWindow::theBarWeighsTheDurationsKnownAhead()
{
    // Every source says it lasts 40 s, b.wav only once the test lets it begin.
    const QString flag = m_home->path() + QStringLiteral("/go-on");
    // The script for b.wav sleeps until the flag file exists; the others run straight through 40
    // progress lines. arg() replaces the lowest-numbered marker alone, which is %1, and so leaves
    // the %02d that the shell's printf needs. A second arg() on this text would destroy it.
    const QString converter = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("held-ffmpeg"),
        QStringLiteral("case \"$*\" in */b.wav*) while [ ! -e '%1' ]; do sleep 0.05; done;; esac\n"
                       "printf 'Input #0, wav, from x:\\n  Duration: 00:00:40.00, start: 0\\n'\n"
                       "i=0; while [ $i -lt 40 ]; do i=$((i+1)); head -c 1000 /dev/zero >> \"$out\"; "
                       "printf 'size= 1kB time=00:00:%02d.00 bitrate= 1\\r' $i; done")
            .arg(flag));
    // One file at a time, so that a.wav is done while b.wav is held and c.wav has not begun. The
    // bar then rests at a value that can be checked.
    SettingsStore::writeInteger(QStringLiteral("sbSimultaneousConversions"), 1);
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.batch()->setConverterTool({converter, m_home->path()});
    m_desktop->nextFiles = {m_home->path() + QStringLiteral("/a.wav"),
        m_home->path() + QStringLiteral("/b.wav"), m_home->path() + QStringLiteral("/c.wav")};
    for (const QString &file : m_desktop->nextFiles)
        QVERIFY(QuenaraTest::writeFile(file, "RIFF"));
    form.addFiles();
    // Read before Convert: 40 s and 2 min; c.wav's length is not known.
    form.fileList()->setMediaDuration(0, 40000);
    // Lengths are in milliseconds. They are set by hand because the sources hold just the four
    // letters RIFF and have no length to find. For b.wav the value differs from what its converter
    // will say, so the test shows that the one known ahead is used.
    form.fileList()->setMediaDuration(1, 120000);
    QCOMPARE(form.fileList()->mediaDuration(1), std::optional<qint64>(120000));
    QCOMPARE(form.fileList()->mediaDuration(2), std::nullopt);

    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    // b.wav's share shows before its converter has said anything; c.wav's cannot.
    QCOMPARE(form.batchProgress().rowPercent(1), 0);
    // Minus one stands for a share that is not known, while zero means that the length is known
    // and nothing is done yet.
    QCOMPARE(form.batchProgress().rowPercent(2), -1);
    QTRY_COMPARE_WITH_TIMEOUT(form.fileList()->status(0), QStringLiteral("Completed!"), 300000);
    // 40 s of 40 + 120 + 80 (c.wav as the average known length): a sixth, not a third.
    auto *bar = childOf<QProgressBar>(form, "progressBar");
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum() / 6, 300000);
    QVERIFY(
        childOf<QLabel>(form, "progressLine")->text().startsWith(QStringLiteral("1 of 3 files processed")));
    // Lets b.wav go on. Its converter looks for the file every twentieth of a second, then runs
    // through, and c.wav follows it.
    QVERIFY(QuenaraTest::writeFile(flag, "go"));
    QVERIFY(finished.wait(300000));
    QCOMPARE(form.fileList()->status(2), QStringLiteral("Completed!"));
}

void TestMainWindow::progressYouCanRead()
{
    // Forty steps of 0.04 s make about 1.6 s per file, and each reports one more second of the 40
    // announced. That is long enough to see percentages and an estimate, and short enough for a
    // test.
    const QString slow = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("slow-ffmpeg"),
        QStringLiteral("printf 'Input #0, wav, from x:\\n  Duration: 00:00:40.00, start: 0\\n'\n"
                       "i=0; while [ $i -lt 40 ]; do i=$((i+1)); head -c 1000 /dev/zero >> \"$out\"; "
                       "printf 'size= 1kB time=00:00:%02d.00 bitrate= 1\\r' $i; sleep 0.04; done"));
    // One file after the other, so that the line passes "1 of 2 files processed" on its way.
    SettingsStore::writeInteger(QStringLiteral("sbSimultaneousConversions"), 1);
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    // The first estimate comes sooner than in the program, so the stand-in need not run for seconds.
    form.batchProgress().setEstimateAfter(200);
    // The tool is set on the batch before anything starts, so the fake script runs whether or not
    // FFmpeg is installed.
    form.batch()->setConverterTool({slow, m_home->path()});
    m_desktop->nextFiles
        = {m_home->path() + QStringLiteral("/a.wav"), m_home->path() + QStringLiteral("/b.wav")};
    for (const QString &file : m_desktop->nextFiles)
        QVERIFY(QuenaraTest::writeFile(file, "RIFF"));
    form.addFiles();

    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    // The computer is kept from sleeping from the moment Convert returns until the batch is over.
    // The count of one hold at the end shows that it is taken once for the batch and not once for
    // each file.
    QVERIFY(m_desktop->sleepHeld);
    auto *bar = childOf<QProgressBar>(form, "progressBar");
    QVERIFY(bar->isTextVisible());
    // Reads the cell as the view does. During a conversion this text carries the percentage, as in
    // "Converting... 25%"; once the row is done, it and status() give the same words.
    const auto statusShown = [&](int row) {
        return form.fileList()->data(form.fileList()->index(row, FileListModel::StatusColumn)).toString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(statusShown(0).startsWith(QStringLiteral("Converting... ")), 30000);
    QVERIFY(statusShown(0).endsWith(u'%'));
    // The bar follows the first file too, whose start the batch reports from within Convert.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 30000);
    auto *line = childOf<QLabel>(form, "progressLine");
    // The line counts the files of the batch done, as the bar shows the share of the batch done.
    QVERIFY(line->text().startsWith(QStringLiteral("0 of 2 files processed")));
    QTRY_VERIFY_WITH_TIMEOUT(line->text().contains(QStringLiteral(" left")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(line->text().startsWith(QStringLiteral("1 of 2 files processed")), 20000);
    // Both sources announce the same 40 s, so one finished file is half of the batch, and whatever
    // the second has done comes on top.
    QVERIFY(bar->value() >= bar->maximum() / 2);
    QVERIFY(finished.wait(60000));
    QCOMPARE(form.fileList()->status(0), QStringLiteral("Completed!"));
    QCOMPARE(statusShown(0), QStringLiteral("Completed!"));
    // A summary stays.
    QVERIFY2(line->text().startsWith(QStringLiteral("2 completed    00:00:")), qPrintable(line->text()));
    QVERIFY(!bar->isTextVisible());
    QVERIFY(!m_desktop->sleepHeld);
    QCOMPARE(m_desktop->sleepHolds, 1);
    // The window was not the active one: a word when done.
    QCOMPARE(m_desktop->notifications, QStringList {QStringLiteral("Conversion finished\n2 completed")});
}

// Looks at rows after a batch with one success and one failure: the output path, the reason in
// words, the converter's own messages, and what opens on a double-click or from the row's
// commands, with and without a program to open it.
void TestMainWindow::finishedRowsTellWhyAndWhat()
{
    // One script plays both parts. If the output's path contains "bad", it prints a complaint and
    // exits with 1; otherwise it writes 6000 bytes and succeeds.
    const QString fake = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("fake-ffmpeg"),
        QStringLiteral(
            "case \"$out\" in *bad*) printf 'Input #0, wav, from x:\\n  Duration: 00:00:01.00, x\\n"
            "Something broke: It went wrong in a long way that a column cannot show whole\\n'; exit 1;; esac\n"
            "printf 'Input #0, wav, from x:\\n  Duration: 00:00:01.00, x\\n'; head -c 6000 /dev/zero > \"$out\""));
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.batch()->setConverterTool({fake, m_home->path()});
    windows.settings.set(Settings::ProfileIndex, 37);
    m_desktop->nextFiles
        = {m_home->path() + QStringLiteral("/good.wav"), m_home->path() + QStringLiteral("/bad.wav")};
    for (const QString &file : m_desktop->nextFiles)
        QVERIFY(QuenaraTest::writeFile(file, "RIFF"));
    form.addFiles();
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    QVERIFY(finished.wait(60000));

    FileListModel *list = form.fileList();
    const QString output = form.outputFolder() + QStringLiteral("good.mp3");
    QCOMPARE(list->output(0), output);
    QVERIFY(list->data(list->index(0, 0), Qt::ToolTipRole).toString().endsWith(output));
    // The status takes the part of the converter's line after the colon. The full line, with
    // "Something broke" in front, remains in the messages, which is what messages(1) and the
    // messages window are checked for.
    const QString failure
        = QStringLiteral("Error: It went wrong in a long way that a column cannot show whole");
    QCOMPARE(list->status(1), failure);
    QVERIFY(list->data(list->index(1, 1), Qt::ToolTipRole).toString().contains(failure));
    QVERIFY(list->messages(1).contains("Something broke"));
    QVERIFY(form.statusLine().startsWith(QStringLiteral("1 completed, 1 failed    ")));

    form.showRowMessages(1);
    QVERIFY(form.messagesWindow()->isVisible());
    QVERIFY(childOf<QPlainTextEdit>(*form.messagesWindow(), "messagesText")
                ->toPlainText()
                .contains(QStringLiteral("Something broke")));
    form.messagesWindow()->close();

    // A double-click on the completed row opens its output; on the failed one, nothing.
    form.show();
    auto *view = childOf<QTableView>(form, "fileList");
    const auto doubleClick = [view](const QModelIndex &index) {
        // As a person does it: the first click, then the second one that makes it a double-click.
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    // The failed row first, while the record of opened addresses is still empty; the completed one
    // after it, so its address is the single entry.
    doubleClick(list->index(1, 0));
    QVERIFY(m_desktop->openedUrls.isEmpty());
    doubleClick(list->index(0, 0));
    QCOMPARE(m_desktop->openedUrls, QList<QUrl> {QUrl::fromLocalFile(output)});
    m_desktop->openedUrls.clear();

    form.openRowOutput(0);
    form.openRowFolder(0);
    // The output folder ends in a separator and the folder opened for a row does not, so the last
    // character is cut off for the comparison.
    QCOMPARE(m_desktop->openedUrls,
        (QList<QUrl> {QUrl::fromLocalFile(output), QUrl::fromLocalFile(form.outputFolder().chopped(1))}));
    // From here on the fake desktop behaves as if no program could open the file. The user then
    // gets a message with the full path.
    m_desktop->launcherInstalled = false;
    form.openRowOutput(0);
    QCOMPARE(m_desktop->messages.size(), 1);
    QCOMPARE(
        m_desktop->messages.first().text, QStringLiteral("No program is installed to open ") + output + u'.');
}

// Runs three batches over the same rows: one that completes, one stopped during its first row, and
// one that completes again. The states must belong to the latest batch, and the words to the
// language chosen now, even for rows that finished under another.
void TestMainWindow::rerunShowsThisBatchInTheLanguageOfNow()
{
    // Fast, or slow once the file "slow" exists in the home folder.
    const QString fake = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("fake-ffmpeg"),
        QStringLiteral(
            "printf 'Input #0, wav, from x:\\n  Duration: 00:00:30.00, x\\n'\n"
            "if [ -e \"$HOME/slow\" ]; then while :; do head -c 1000 /dev/zero >> \"$out\"; "
            "printf 'size= 1kB time=00:00:01.00 bitrate= 1\\r'; sleep 0.1; done; fi\n"
            "printf 'size= 1kB time=00:00:30.00 bitrate= 1\\n'; head -c 6000 /dev/zero > \"$out\""));
    // One row at a time, so that the rows after the first are still waiting when Stop comes.
    SettingsStore::writeInteger(QStringLiteral("sbSimultaneousConversions"), 1);
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.batch()->setConverterTool({fake, m_home->path()});
    windows.settings.set(Settings::ProfileIndex, 37);
    for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
        m_desktop->nextFiles << m_home->path() + u'/' + QString::fromLatin1(name);
        QVERIFY(QuenaraTest::writeFile(m_desktop->nextFiles.last(), "RIFF"));
    }
    form.addFiles();
    FileListModel *list = form.fileList();
    // One spy serves all three batches, because wait() asks for a new signal and is not satisfied
    // by an earlier one.
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    QVERIFY(finished.wait(60000));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(list->status(row), QStringLiteral("Completed!"));

    // Convert again, and Stop during the first row: the rows this batch never reached say so, whatever
    // the last batch made of them.
    QVERIFY(QuenaraTest::writeFile(m_home->path() + QStringLiteral("/slow"), ""));
    form.startConversion();
    // Starting again wipes the old results at once: rows 1 and 2 were Completed a moment ago and
    // now wait, before any converter has answered.
    QCOMPARE(list->state(0).kind, RowState::Kind::Converting);
    QCOMPARE(list->status(1), QStringLiteral("Waiting..."));
    QCOMPARE(list->status(2), QStringLiteral("Waiting..."));
    // Stop comes once an unfinished file exists, which proves that the slow branch of the script
    // is running.
    QTRY_VERIFY_WITH_TIMEOUT(!QuenaraTest::partialFilesIn(form.outputFolder()).isEmpty(), 30000);
    form.stopConversion();
    QVERIFY(finished.wait(60000));
    QCOMPARE(list->status(0), QStringLiteral("Stopped"));
    QCOMPARE(list->status(1), QStringLiteral("Not started"));
    QCOMPARE(list->status(2), QStringLiteral("Not started"));
    QVERIFY(form.statusLine().startsWith(QStringLiteral("1 stopped, 2 not started    ")));

    // A row not reached opens nothing, though the last batch's output is still there.
    form.show();
    auto *view = childOf<QTableView>(form, "fileList");
    const auto doubleClick = [view](int row) {
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    // The first batch's b.mp3 is still on the disk, so a double-click that looked for the file
    // alone would open it. The row's state, Not started, has to prevent that.
    QVERIFY(QFileInfo::exists(form.outputFolder() + QStringLiteral("b.mp3")));
    doubleClick(1);
    QVERIFY(m_desktop->openedUrls.isEmpty());

    // German, then Russian: every row and the summary speak the language of now.
    for (const auto &[language, stopped, notStarted, summary] :
        {std::tuple {"German", "Angehalten", "Nicht begonnen", "1 angehalten, 2 nicht begonnen"},
            std::tuple {"Russian", "Остановлено", "Не начато", "остановлено: 1, не начато: 2"}}) {
        setCurrentLanguageFile(languageFilePath(QString::fromUtf8(language)));
        windows.settingsDialog.applyLanguage();
        QCOMPARE(list->status(0), QString::fromUtf8(stopped));
        QCOMPARE(list->status(2), QString::fromUtf8(notStarted));
        // The Russian summary puts the number after the word and the other two put it before, so
        // the counts must go into a whole translated phrase and cannot be glued to a single word.
        QVERIFY2(form.statusLine().startsWith(QString::fromUtf8(summary)), qPrintable(form.statusLine()));
    }

    // Converted again, in Russian: a completed row opens its output with a double-click.
    QVERIFY(QFile::remove(m_home->path() + QStringLiteral("/slow")));
    // Without the flag file the script is fast again. The rows go from Stopped and Not started to
    // completed with no step in between to reset them.
    form.startConversion();
    QVERIFY(finished.wait(60000));
    QCOMPARE(list->status(1), QString::fromUtf8("Готово!"));
    doubleClick(1);
    QCOMPARE(m_desktop->openedUrls, QList<QUrl> {QUrl::fromLocalFile(list->output(1))});
}

// Three starts, one after the other, that share nothing but the stored settings: the first is
// enlarged and closed, the second must open at that size and is closed maximised, the third must
// open maximised.
void TestMainWindow::windowGrowsAndRemembersItsSize()
{
    QSize grown;
    {
        TestWindows windows;
        MainWindow &form = windows.mainWindow;
        // Restores the stored size and state; on the first start there is none yet. It comes
        // before show, so the window appears in its place at once.
        form.placeOnScreen();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *list = childOf<QTableView>(form, "fileList");
        auto *bar = childOf<QProgressBar>(form, "progressBar");
        const QRect designedList = list->geometry();
        // The list takes the room; a scroll bar coming never adds a sideways one.
        form.resize(form.size() + QSize(300, 200));
        // The whole gain of 300 by 200 belongs to the list. The layout settles after the resize,
        // hence the retry. The bar becomes 681 + 300 = 981 wide, and the status column keeps its
        // 180.
        QTRY_COMPARE(list->size(), designedList.size() + QSize(300, 200));
        QCOMPARE(bar->width(), 681 + 300);
        QCOMPARE(list->columnWidth(1), 180);
        QStringList many;
        // Sixty rows are more than the enlarged list can show, so the vertical scroll bar appears
        // and narrows the viewport. The two columns must shrink with it, and their widths again
        // add up to exactly the viewport's.
        for (int i = 0; i < 60; ++i)
            many << QStringLiteral("/v/clip%1.avi").arg(i);
        m_desktop->nextFiles = many;
        form.addFiles();
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QCOMPARE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
        // Taken while the window is still open; closing it is what stores the size for the next
        // start.
        grown = form.size();
        form.close();
    }
    {
        // The next start opens at that size; maximised, it opens maximised.
        TestWindows windows;
        MainWindow &form = windows.mainWindow;
        form.placeOnScreen();
        QCOMPARE(form.size(), grown);
        form.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.close();
    }
    // This window is never shown. The maximised flag must already be set by placeOnScreen, without
    // help from the window system.
    TestWindows windows;
    windows.mainWindow.placeOnScreen();
    QVERIFY(windows.mainWindow.windowState() & Qt::WindowMaximized);
}

// Checks that each command can be reached without a mouse: first how button, menu item, tooltip
// and shortcut agree, then what the keys do, and last the order in which Tab visits the widgets.
void TestMainWindow::keyboardReachesTheCommands()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // Qt gives a shortcut only to the active window, so key presses sent before this point could
    // be lost.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Each command: its shortcut in the tooltip and the menu, a name for screen readers, and focus.
    struct Command
    {
        // The first two fields are the object names by which childOf finds the widgets. An empty
        // shortcut means that the command has none, and then its tooltip is not checked for one.
        const char *button;
        const char *action;
        QKeySequence shortcut;
    };
    const Command commands[] = {
        {"addButton", "addAction", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"removeButton", "removeAction", QKeySequence(Qt::Key_Delete)},
        {"clearButton", "clearAction", QKeySequence()},
        {"convertButton", "convertAction", QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {"stopButton", "stopAction", QKeySequence(Qt::Key_Escape)},
    };
    QMenu *menu = childOf<QMenu>(form, "programMenu");
    for (const Command &command : commands) {
        auto *button = childOf<QPushButton>(form, command.button);
        auto *action = childOf<QAction>(form, command.action);
        QCOMPARE(action->shortcut(), command.shortcut);
        QVERIFY(menu->actions().contains(action));
        QCOMPARE(action->text(), button->text());
        QCOMPARE(button->accessibleName(), button->text());
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        // A tooltip ends with the shortcut in brackets, written as the platform writes it. The
        // text is built from the same QKeySequence, so the check does not depend on the names of
        // the keys.
        if (!command.shortcut.isEmpty())
            QVERIFY2(
                button->toolTip().endsWith(u'(' + command.shortcut.toString(QKeySequence::NativeText) + u')'),
                qPrintable(button->toolTip()));
    }
    QCOMPARE(childOf<QAction>(form, "exitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Ctrl+O adds, Delete in the list removes, Ctrl+Return converts, Escape stops.
    m_desktop->nextFiles
        = {m_home->path() + QStringLiteral("/a.wav"), m_home->path() + QStringLiteral("/b.wav")};
    for (const QString &file : m_desktop->nextFiles)
        QVERIFY(QuenaraTest::writeFile(file, "RIFF"));
    auto *view = childOf<QTableView>(form, "fileList");
    view->setFocus();
    // Sent to the window and not to the Add button: the shortcut must work wherever the focus is.
    // It opens the chooser, which the fake desktop answers with the two files.
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(form.fileList()->rowCount(), 2);
    view->selectRow(1);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(form.fileList()->rowCount(), 1);
    // In the folder box, Delete deletes a letter and leaves the list alone.
    auto *folder = childOf<QLineEdit>(form, "outputFolderBox");
    folder->setFocus();
    folder->setCursorPosition(0);
    const QString folderText = folder->text();
    QTest::keyClick(folder, Qt::Key_Delete);
    // With the cursor at the very start, Delete takes the first character, so the rest from
    // position 1 on must remain. The Remove command has the same key, but it must not act while
    // this box has the focus.
    QCOMPARE(folder->text(), folderText.mid(1));
    // Puts the whole path back. With its first character gone it would no longer name the output
    // folder, and the Convert step below would be refused.
    typeOutputFolder(form, folderText);
    QCOMPARE(form.fileList()->rowCount(), 1);

    const QString slow = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("slow-ffmpeg"),
        QStringLiteral(
            "printf '  Duration: 00:00:30.00, x\\n'\nwhile :; do head -c 1000 /dev/zero >> \"$out\"; sleep 0.1; done"));
    form.batch()->setConverterTool({slow, m_home->path()});
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(form.batch()->isRunning());
    // The slow converter never ends by itself, so a batch that finishes with the row Stopped
    // proves that Escape reached the Stop command.
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(finished.wait(60000));
    QCOMPARE(form.fileList()->status(0), QStringLiteral("Stopped"));

    // Tab: the commands, then the list, left in one step, then the panel.
    QList<QWidget *> order;
    QWidget *widget = childOf<QPushButton>(form, "addButton");
    // Walks the focus chain by hand, as Tab would, passing over widgets that are hidden or that
    // Tab does not reach. The chain is a ring, and the Add button itself meets both conditions, so
    // the inner loop ends.
    for (int step = 0; step < 10; ++step) {
        order.append(widget);
        widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible())
            widget = widget->nextInFocusChain();
    }
    QStringList names;
    for (QWidget *w : order)
        names << w->objectName();
    QCOMPARE(names.join(u' '),
        QStringLiteral(
            "addButton removeButton clearButton convertButton stopButton fileList profileBox outputFolderBox "
            "openButton browseButton"));
    // With this off, Tab leaves the table in one step and does not go from cell to cell, which is
    // what the order above expects.
    QVERIFY(!view->tabKeyNavigation());
}

// The hint must follow the language and must be painted when, and only when, the list is empty.
// The second part measures real pixels, because the text property alone would not show that
// anything is drawn.
void TestMainWindow::emptyListSaysWhatToDo()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    auto *view = childOf<FileListView>(form, "fileList");
    QCOMPARE(view->placeholderText(), QStringLiteral("Drop files or folders here, or press Add."));
    setCurrentLanguageFile(languageFilePath(QStringLiteral("German")));
    windows.settingsDialog.applyLanguage();
    QCOMPARE(view->placeholderText(),
        QString::fromUtf8("Dateien oder Ordner hierher ziehen oder auf „Hinzufügen“ klicken."));
    // Painted over the empty list only.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const auto inkIn = [view] {
        // Counts the pixels of the list's inside that are darker than a grey of 200. The
        // background is lighter than that, so on an empty list the count is the ink of the hint.
        const QImage shot = view->viewport()->grab().toImage();
        int ink = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ink += qGray(shot.pixel(x, y)) < 200;
        return ink;
    };
    QVERIFY(inkIn() > 50);
    m_desktop->nextFiles = {QStringLiteral("/v/a.avi")};
    form.addFiles();
    // Nothing is selected yet, so this call leaves the row in place. The next two lines select and
    // remove it, which makes the list empty again and brings the hint back.
    form.removeSelectedFiles();
    view->selectRow(0);
    form.removeSelectedFiles();
    QCOMPARE(form.fileList()->rowCount(), 0);
    QVERIFY(inkIn() > 50);
    view->setPlaceholderText(QString());
    // The control for the counts above: with no hint set the empty list has no dark pixel at all,
    // so what was counted before was the hint and nothing else.
    QCOMPARE(inkIn(), 0);
}

// The popup must show about 20 of its 57 entries. The bounds are given in row heights to suit any
// font: with rows of 20 pixels they allow from 300 to 440, while a popup showing all entries would
// need 1140.
void TestMainWindow::profileListShowsTwentyAtATime()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *profiles = childOf<QComboBox>(form, "profileBox");
    QCOMPARE(profiles->maxVisibleItems(), 20);
    profiles->showPopup();
    // The list view sits inside a popup window of its own, and it is that window's height which
    // counts on the screen.
    QWidget *popup = profiles->view()->window();
    QTRY_VERIFY(popup->isVisible());
    const int rowHeight = profiles->view()->sizeHintForRow(0);
    QVERIFY2(popup->height() <= 21 * rowHeight + 20, qPrintable(QString::number(popup->height())));
    QVERIFY(popup->height() >= 15 * rowHeight);
    profiles->hidePopup();
}

// Of the files named at the start, those that exist are added and the others are named in one
// warning with their full path. One wrong name does not keep the rest out, even when it comes
// first.
void TestMainWindow::commandLineFilesThatDoNotExistAreNamed()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    const QString present = m_home->path() + QStringLiteral("/here.wav");
    QVERIFY(QuenaraTest::writeFile(present, "RIFF"));
    const QString missing = m_home->path() + QStringLiteral("/missing.mp4");
    form.openFiles({missing, present});
    QCOMPARE(form.fileList()->paths(), QStringList {present});
    QCOMPARE(m_desktop->messages.size(), 1);
    QCOMPARE(m_desktop->messages.first().icon, QMessageBox::Warning);
    QCOMPARE(m_desktop->messages.first().text, QStringLiteral("Cannot be found: ") + missing);
}

void TestMainWindow::launcherThatFindsNoProgramIsTold()
{
    // An xdg-open that finds no program for the file, as on a desktop without one for its type.
    const QString bin = m_home->path() + QStringLiteral("/bin");
    // The script prints an error and fails, and it is made executable before use. It lies in the
    // test's own bin folder, so the system's command is not touched.
    QVERIFY(QuenaraTest::writeFile(bin + QStringLiteral("/xdg-open"),
        "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n"));
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // With the test's folder in front of the search path, its script is found before an installed
    // xdg-open. The rest of the path stays, so the shell's tools are still available; the guard
    // restores the old value on every way out.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    const auto back = qScopeGuard([&] { qputenv("PATH", path); });
    // Makes the fake desktop pass the address to the real launching code and not merely record it,
    // while messages are still caught.
    m_desktop->realLauncher = true;
    const QString file = m_home->path() + QStringLiteral("/out.xyz");
    QVERIFY(QuenaraTest::writeFile(file, "x"));
    openExternally(QUrl::fromLocalFile(file));
    // The launcher runs as a process of its own, and its failure is known after it ends. The
    // message therefore arrives some time after openExternally has returned.
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->messages.size(), 1, 30000);
    QCOMPARE(
        m_desktop->messages.first().text, QStringLiteral("No program is installed to open ") + file + u'.');

    // One that opens it says nothing.
    QVERIFY(QuenaraTest::writeFile(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nexit 0\n"));
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    openExternally(QUrl::fromLocalFile(file));
    // One cannot wait for something that must not happen, so the test gives a wrong message 300 ms
    // to appear and then checks that the count is still one.
    QTest::qWait(300);
    QCOMPARE(m_desktop->messages.size(), 1);
}

// Each row gives the kind of damage, how many rows survive it, and words that the message must
// contain. An unknown state costs no row: both files come back, one of them shown as Ready. The
// other two kinds leave nothing to restore.
void TestMainWindow::keptListDamageIsTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("words");
    QTest::newRow("a state this version does not know")
        << "unknown" << 2 << "1 rows in a state this version does not know are shown as Ready";
    QTest::newRow("a FIFO") << "fifo" << 0 << "is not a regular file";
    QTest::newRow("not a list") << "garbage" << 0 << "no row could be read";
}

// Whatever is wrong with the kept list, the window must start, say so once, and keep the file as
// it was beside the new one under the name list.json.damaged. The test plants the damage, calls
// keepList and compares the rows and the wording.
void TestMainWindow::keptListDamageIsTold()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QFETCH(QString, words);
    // A folder name that looks like markup: it is shown as it is.
    const QString folder = m_home->path() + QStringLiteral("/<b>state</b>");
    QVERIFY(QDir().mkpath(folder));
    const QString list = folder + QStringLiteral("/list.json");
    // mkfifo is a system call that takes bytes, so the name has to be in the file system's own
    // encoding.
    const QByteArray name = QFile::encodeName(list);
    if (kind == u"unknown")
        QVERIFY(QuenaraTest::writeFile(list,
            "{\"version\":1,\"rows\":[{\"path\":\"/media/a.wav\",\"state\":\"completed\"},"
            "{\"path\":\"/media/b.wav\",\"state\":\"exploded\"}]}\n"));
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else
        QVERIFY(QuenaraTest::writeFile(list, "{\"version\":1,\"rows\":["));

    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    // A window that waited on the FIFO would hang the test: the watchdog lets it go after a long while.
    QuenaraTest::FifoWatchdog watchdog(list);
    const int restored = form.keepList(folder);
    // stop() reports whether the watchdog had to open the other end. Opening a FIFO for reading
    // blocks until someone writes to it, so a true here means that the window would have hung at
    // its start.
    QVERIFY2(!watchdog.stop(), "the window waited on the FIFO until its other end was opened");
    QCOMPARE(restored, rows);
    QCOMPARE(form.fileList()->rowCount(), rows);
    QCOMPARE(m_desktop->messages.size(), 1);
    const FakeDesktop::Message &message = m_desktop->messages.first();
    QCOMPARE(message.icon, QMessageBox::Warning);
    QVERIFY2(message.text.contains(words), qPrintable(message.text));
    QVERIFY2(message.text.contains(
                 QStringLiteral("The file as it was is kept as ") + list + QStringLiteral(".damaged.")),
        qPrintable(message.text));
    QVERIFY(QFileInfo::exists(list + QStringLiteral(".damaged")));
}

// A list that cannot be saved is reported at the first failure, with its path, and not again at
// later ones. Otherwise a full disk, say, would bring up a box after each change.
void TestMainWindow::aListThatCannotBeKeptIsToldOnce()
{
    const QString folder = m_home->path() + QStringLiteral("/state");
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    // The folder does not exist yet and there is no list in it. That is an ordinary first start,
    // so zero rows come back and no message is shown.
    QCOMPARE(form.keepList(folder), 0);
    QVERIFY(m_desktop->messages.isEmpty());
    // A file takes the folder's place: nothing can be written there, whoever runs the test.
    QVERIFY(QDir(folder).removeRecursively());
    // A plain file under the folder's name stops the save for any user. Taking away the write
    // permission would not, since root is let through all the same.
    QVERIFY(QuenaraTest::writeFile(folder, "in the way\n"));
    const QString tone = m_home->path() + QStringLiteral("/a.wav");
    QVERIFY(QuenaraTest::writeFile(tone, "RIFF"));
    form.addPaths({tone});
    // Saves now and does not wait for the keeper to do so in its own time. The keeper is a child
    // of the window, which is how the test reaches it.
    form.findChild<ListKeeper *>()->saveNow();
    QCOMPARE(m_desktop->messages.size(), 1);
    QVERIFY2(m_desktop->messages.first().text.contains(
                 QStringLiteral("The list cannot be kept in ") + folder + QStringLiteral("/list.json")),
        qPrintable(m_desktop->messages.first().text));
    // Later saves that fail say nothing more.
    form.fileList()->setState(0, RowState(RowState::Kind::Completed));
    // The changed state gives the keeper something new to save, and this save fails in the same
    // way, but the count of messages must stay at one.
    form.findChild<ListKeeper *>()->saveNow();
    QCOMPARE(m_desktop->messages.size(), 1);
}

// The second row is a link whose target is absent; there the save must not create the target.
void TestMainWindow::keptListReplacesALinkInItsPlace_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("a link to another list") << true;
    QTest::newRow("a link to nothing") << false;
}

// The place of list.json holds a symbolic link. Reading follows it, so a list at the other end is
// restored; saving replaces the link itself. Writing through the link would change, or create, a
// file somewhere else that is not the program's own.
void TestMainWindow::keptListReplacesALinkInItsPlace()
{
    QFETCH(bool, targetExists);
    const QString folder = m_home->path() + QStringLiteral("/state");
    QVERIFY(QDir().mkpath(folder));
    const QString target = m_home->path() + QStringLiteral("/elsewhere.json");
    const QByteArray other = "{\"version\":1,\"rows\":[{\"path\":\"/media/b.wav\",\"state\":\"ready\"}]}\n";
    if (targetExists) {
        QVERIFY(QuenaraTest::writeFile(target, other));
        // Readable by everyone on purpose: the check at the end sees whether the save changed the
        // mode of the file behind the link.
        QVERIFY(QFile::setPermissions(target,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther));
    }
    const QString list = folder + QStringLiteral("/list.json");
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(list).constData()), 0);
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    // One row comes from the list behind the link. A link to nothing counts as no list at all, so
    // zero rows and, as checked further down, no message.
    QCOMPARE(form.keepList(folder), targetExists ? 1 : 0);
    const QString tone = m_home->path() + QStringLiteral("/a.wav");
    QVERIFY(QuenaraTest::writeFile(tone, "RIFF"));
    form.addPaths({tone});
    form.findChild<ListKeeper *>()->saveNow();
    QVERIFY(m_desktop->messages.isEmpty());
    // The list is a file of its own now; what the link named is as it was (or still absent).
    QVERIFY(!QFileInfo(list).isSymLink());
    QVERIFY(QuenaraTest::readFileBytes(list).contains("a.wav"));
    if (targetExists) {
        QCOMPARE(QuenaraTest::readFileBytes(target), other);
        // Contents and permissions are checked apart, since a save could leave the bytes alone and
        // still tighten the mode of the wrong file.
        QCOMPARE(QFileInfo(target).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    } else {
        QVERIFY(!QFileInfo::exists(target));
    }
}

void TestMainWindow::namesThatLookLikeMarkupAreShownAsWritten_data()
{
    QTest::addColumn<QString>("name");
    // A name cannot hold "/": the closing tag is written as an entity, as a hostile name would.
    QTest::newRow("bold") << QStringLiteral("<b>bold<&#47;b>.wav");
    // Shown as rich text, this name would have the window read /dev/zero as a picture without end.
    QTest::newRow("picture") << QStringLiteral("<img src=&#47;dev&#47;zero>.wav");
}

// Takes one awkward name to the places that show it: the line below the bar, its tooltip, the
// row's tooltip, and the message about a file that cannot be found. In each the user must read the
// characters of the name and no formatted text.
void TestMainWindow::namesThatLookLikeMarkupAreShownAsWritten()
{
    QFETCH(QString, name);
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    auto *line = childOf<QLabel>(form, "progressLine");
    // Checked before any such name reaches the line, so that a window that would take it for markup
    // fails here instead of loading the picture.
    QCOMPARE(line->textFormat(), Qt::PlainText);
    const QString path = m_home->path() + u'/' + name;
    QVERIFY(QuenaraTest::writeFile(path, "RIFF"));
    m_desktop->nextFiles = {path};
    form.addFiles();
    // Adding the same file again is what brings the name into the line, through "Already in the
    // list". The row count stays at one.
    form.addFiles();
    FileListModel *list = form.fileList();
    QCOMPARE(list->rowCount(), 1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.statusLine(), QStringLiteral("Already in the list: ") + name);
    // Qt decides for itself whether a tooltip is rich text, so this one is judged by what would be
    // seen. shownToolTip puts "markup: " in front if the raw name stands in a rich tip, and the
    // comparison then fails.
    QCOMPARE(shownToolTip(line->toolTip(), name), QStringLiteral("Already in the list: ") + name);
    QCOMPARE(shownToolTip(list->data(list->index(0, 0), Qt::ToolTipRole).toString(), name),
        path + QStringLiteral("\nReady..."));
    // Forces the label to paint itself with the name in it, so a label that handled the text
    // wrongly while drawing would do it here.
    line->grab();

    // A file that cannot be found is named as it is.
    const QString missing = m_home->path() + QStringLiteral("/gone ") + name;
    form.openFiles({missing});
    QCOMPARE(m_desktop->messages.size(), 1);
    QCOMPARE(m_desktop->messages.first().text, QStringLiteral("Cannot be found: ") + missing);
}

// The desktop's own boxes take their text as plain text: it names files and folders.
void TestMainWindow::messageBoxesShowTheirTextAsWritten()
{
    // With the fake desktop gone, Desktop::instance() leads to the real one, whose message box is
    // what this test is about.
    m_desktop.reset();
    // Starts with a value that the last check would refuse, so the test cannot pass if no box was
    // ever found.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer answer;
    // showMessage does not return before its box is closed, so something has to answer it from
    // inside the box's own event loop. The timer looks through the open windows every 10 ms, notes
    // what the box holds and accepts it. It is a local object and stops together with the
    // variables that the lambda refers to.
    connect(&answer, &QTimer::timeout, this, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box || !box->isVisible())
                continue;
            format = box->textFormat();
            shown = box->text();
            box->accept();
        }
    });
    answer.start(10);
    const QString text = QStringLiteral("Cannot be found: /music/<b>bold</b>.wav");
    Desktop::instance().showMessage(QMessageBox::Warning, applicationTitle(), text);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
}

// Covers how the list shares its width between name and status: at the designed size, on a wide
// screen, and after the user has moved the divider. It uses two statuses far longer than the
// column was designed for.
void TestMainWindow::longStatusesFitTheirColumn()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    const QString folder = m_home->path() + QStringLiteral("/clips");
    QVERIFY(QDir().mkpath(folder));
    // A name that looks like markup: the tooltip shows it as written.
    const QStringList files {
        folder + QStringLiteral("/<b>short.wav"), folder + QStringLiteral("/damaged.wav")};
    for (const QString &file : files)
        QVERIFY(QuenaraTest::writeFile(file, "RIFF"));
    QCOMPARE(form.addPaths(files), 2);
    FileListModel *list = form.fileList();
    const QString sentence = QStringLiteral("This sentence of the converter is long enough to be cut");
    // The two arguments are seconds read and seconds in all: 30 and 60 become "0:30 of 1:00" in
    // the text below.
    list->setState(0, RowState::incomplete(30, 60));
    list->setState(1, RowState::failed(FailureReason::ConverterSentence, sentence));
    const QString incomplete = QStringLiteral("Completed, but only 0:30 of 1:00 could be read");
    QCOMPARE(list->status(0), incomplete);

    // The name first, then its folder.
    const QString shownName = list->data(list->index(0, FileListModel::FileColumn)).toString();
    QVERIFY2(shownName.startsWith(QStringLiteral("<b>short.wav")), qPrintable(shownName));
    QVERIFY2(shownName.endsWith(folder), qPrintable(shownName));
    // The whole status in the tooltip, as plain text.
    for (int row = 0; row < 2; ++row) {
        const QString tip
            = list->data(list->index(row, FileListModel::StatusColumn), Qt::ToolTipRole).toString();
        QVERIFY2(shownToolTip(tip, QStringLiteral("<b>short")).contains(list->status(row)), qPrintable(tip));
        QVERIFY(!shownToolTip(tip, QStringLiteral("<b>short")).startsWith(QStringLiteral("markup: ")));
    }

    auto *view = childOf<FileListView>(form, "fileList");
    QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
    const QFontMetrics metrics = view->fontMetrics();
    const int longest = metrics.horizontalAdvance(list->status(1));
    // At the designed size the status takes no more than three fifths of the list.
    const int designedRoom = view->width() - 2 * view->frameWidth();
    // The status column may take three fifths of the room inside the frame, and the 1 allows for
    // rounding. With a frame of one pixel, for instance, the room is 681 - 2 = 679, and 679 * 3 /
    // 5 gives 407, so 408 still passes.
    QVERIFY(view->columnWidth(FileListModel::StatusColumn) <= designedRoom * 3 / 5 + 1);
    QVERIFY(view->columnWidth(FileListModel::StatusColumn) > FileListView::DesignedStatusWidth);

    // On a wide screen both statuses are whole.
    form.resize(1920, 1000);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(view->columnWidth(FileListModel::StatusColumn) >= longest);
    QVERIFY(view->columnWidth(FileListModel::StatusColumn) >= metrics.horizontalAdvance(incomplete));
    QVERIFY(view->columnWidth(FileListModel::FileColumn) >= FileListView::MinimumFileWidth);

    // The user's drag of the divider stands when the window changes size.
    QHeaderView *header = view->horizontalHeader();
    // Sets the name column so that 300 pixels remain for the status, as dragging the divider would
    // do.
    header->resizeSection(FileListModel::FileColumn, view->viewport()->width() - 300);
    // The last column follows once the header has laid itself out again.
    QTRY_COMPARE(view->columnWidth(FileListModel::StatusColumn), 300);
    form.resize(1600, 1000);
    QTRY_COMPARE(view->columnWidth(FileListModel::StatusColumn), 300);
    // After the user's drag the status keeps its 300 pixels, and the name column takes all of the
    // change: the window became 320 pixels narrower, and the width is again the viewport's less
    // 300.
    QCOMPARE(view->columnWidth(FileListModel::FileColumn), view->viewport()->width() - 300);
}

// Several files can convert at once, so each row has a progress of its own. The test checks first
// that the model gives it for converting rows in the status column and nowhere else, then that the
// delegate really paints it.
void TestMainWindow::convertingRowsDrawTheirOwnBars()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    QStringList files;
    for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
        files << m_home->path() + u'/' + QString::fromLatin1(name);
        QVERIFY(QuenaraTest::writeFile(files.last(), "RIFF"));
    }
    QCOMPARE(form.addPaths(files), 3);
    FileListModel *list = form.fileList();
    // Two rows converting at once, each at its own share; the third waits.
    list->setState(0, RowState(RowState::Kind::Converting));
    list->setProgress(0, 90);
    list->setState(1, RowState(RowState::Kind::Converting));
    list->setProgress(1, 10);
    list->setState(2, RowState(RowState::Kind::Waiting));
    const auto progress = [list](int row) {
        return list->data(list->index(row, FileListModel::StatusColumn), FileListModel::ProgressRole);
    };
    QCOMPARE(progress(0).toInt(), 90);
    QCOMPARE(progress(1).toInt(), 10);
    // An invalid value, not a zero, tells the delegate to draw no bar. A row at 0 percent would be
    // a converting one.
    QVERIFY(!progress(2).isValid());
    QVERIFY(!list->data(list->index(0, FileListModel::FileColumn), FileListModel::ProgressRole).isValid());

    auto *view = childOf<FileListView>(form, "fileList");
    QVERIFY(qobject_cast<RowProgressDelegate *>(view->itemDelegateForColumn(FileListModel::StatusColumn)));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage image = view->viewport()->grab().toImage();
    // Inside each cell, a fifth from its left end and a fifth from its right end (clear of the centred
    // text, near its top): the 90% bar is filled at both, the 10% bar at neither, the waiting row has no
    // bar at all.
    const auto colours = [&](int row) {
        // The samples lie at about 20 and 80 percent of the cell's width. In a cell 180 wide they
        // are 36 pixels from either end: a bar at 90 percent covers 162 pixels and so both points,
        // one at 10 percent covers 18 and so neither.
        const QRect cell = view->visualRect(list->index(row, FileListModel::StatusColumn));
        const int y = cell.top() + 5;
        return std::pair {image.pixelColor(cell.left() + cell.width() / 5, y),
            image.pixelColor(cell.right() - cell.width() / 5, y)};
    };
    const auto [fullLeft, fullRight] = colours(0);
    const auto [lowLeft, lowRight] = colours(1);
    const auto [waitingLeft, waitingRight] = colours(2);
    // Equal colours at both points mean that the bar covers both, or in the next line neither.
    // That the two pairs differ from each other then shows which is which, without naming a colour
    // of the style.
    QCOMPARE(fullLeft, fullRight);
    QCOMPARE(lowLeft, lowRight);
    QVERIFY(fullLeft != lowLeft);
    Q_UNUSED(waitingLeft); // where its text may be
    QVERIFY(waitingRight != fullRight);
}

// Gives the window a video, a sound file and a text file with a video's suffix, and waits for what
// it finds out about them. Then it checks the texts, the picture, the drawing, and that a restart
// looks at the files again and does not trust a stored answer.
void TestMainWindow::rowsShowLengthAndPicture()
{
    const QString folder = m_home->path() + QStringLiteral("/media");
    const QString video = folder + QStringLiteral("/holiday.mp4");
    const QString sound = folder + QStringLiteral("/tone.wav");
    const QString text = folder + QStringLiteral("/notes.mp4");
    QVERIFY(QuenaraTest::generateClip(video, QuenaraTest::ClipKind::VideoAndAudio, 2.0));
    QVERIFY(QuenaraTest::generateClip(sound, QuenaraTest::ClipKind::AudioOnly, 65.0));
    QVERIFY(QuenaraTest::writeFile(text, "not a video\n"));
    const QString kept = m_home->path() + QStringLiteral("/kept");
    // Held by pointer because the windows have to go in the middle of the test. The references to
    // the form and the list made from it must not be used after the reset further down.
    auto windows = std::make_unique<TestWindows>();
    MainWindow &form = windows->mainWindow;
    // Kept on disk as the program keeps it.
    QCOMPARE(form.keepList(kept), 0);
    QCOMPARE(form.addPaths({video, sound, text}), 3);
    FileListModel *list = form.fileList();
    const auto mediaText = [list](int row) {
        return list->data(list->index(row, FileListModel::FileColumn), FileListModel::MediaTextRole)
            .toString();
    };
    // The files are looked at in the background and in no fixed order, so the test waits until all
    // three rows have a text before it reads any of them.
    QTRY_VERIFY_WITH_TIMEOUT(
        !mediaText(0).isEmpty() && !mediaText(1).isEmpty() && !mediaText(2).isEmpty(), 300000);

    // Video: its length and picture size on the second line, a frame of it before the name.
    QCOMPARE(mediaText(0), QStringLiteral("00:00:02   160\u00D7120"));
    const QVariant frame = list->data(list->index(0, FileListModel::FileColumn), Qt::DecorationRole);
    QCOMPARE(frame.typeId(), int(QMetaType::QPixmap));
    QCOMPARE(frame.value<QPixmap>().width(), Quenara::MediaProbe::ThumbnailWidth);
    QVERIFY(list->mediaDuration(0));
    // A tolerance of 100 ms, because a clip ends with a whole frame or block of sound and seldom
    // lasts exactly as long as was asked for.
    QVERIFY(qAbs(*list->mediaDuration(0) - 2000) <= 100);
    // Sound: its length and a sound icon.
    QCOMPARE(mediaText(1), QStringLiteral("00:01:05"));
    QVERIFY(
        !list->data(list->index(1, FileListModel::FileColumn), Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(list->data(list->index(1, FileListModel::FileColumn), Qt::DecorationRole).typeId(),
        int(QMetaType::QIcon));
    // No media: said at once, in the language of the window; the row stays Ready for Convert to judge.
    QCOMPARE(mediaText(2), uiText(QStringLiteral("sNotMediaFile"), {}));
    // The text is compared twice: once with the language table, which ties the row to its key, and
    // once with the English words, which fixes what the user reads.
    QCOMPARE(mediaText(2), QStringLiteral("Not a video or sound file FFmpeg can read"));
    QCOMPARE(list->state(2).kind, RowState::Kind::Ready);
    QVERIFY(list->data(list->index(0, FileListModel::FileColumn), Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("00:00:02")));
    // The name and folder stay the cell's own text.
    QVERIFY(list->data(list->index(0, FileListModel::FileColumn))
                .toString()
                .startsWith(QStringLiteral("holiday.mp4")));

    // Drawn on two lines, the picture in its own box.
    auto *view = childOf<FileListView>(form, "fileList");
    QVERIFY(qobject_cast<FileCellDelegate *>(view->itemDelegateForColumn(FileListModel::FileColumn)));
    QVERIFY(view->rowHeight(0) >= 2 * view->fontMetrics().height());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage image = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(list->index(0, FileListModel::FileColumn));
    // The test pattern's colours fill the middle of the picture box.
    QSet<QRgb> colours;
    // Reads one line of pixels through the middle of the picture, staying clear of the box's
    // edges. At least four colours must appear, which a flat icon or an empty box would not give.
    for (int x = cell.left() + 10; x < cell.left() + FileCellDelegate::PictureWidth - 6; ++x)
        colours.insert(image.pixel(x, cell.center().y()));
    QVERIFY2(colours.size() >= 4, qPrintable(QString::number(colours.size())));

    // The kept list holds the rows and their states, nothing of what the look found; a window started
    // again lists them as they were and looks at them anew.
    windows.reset();
    // Read after the windows are gone, so it is the file that the next start would find.
    const QByteArray keptBytes = QuenaraTest::readFileBytes(ListState(kept).filePath());
    QVERIFY(!keptBytes.isEmpty());
    // No picture size ("160×120") and no length.
    QVERIFY(!keptBytes.contains("\xC3\x97"));
    // The two bytes looked for just above are the UTF-8 form of the multiplication sign in
    // "160×120"; this line looks for the length in the same way.
    QVERIFY(!keptBytes.contains("00:00:02"));
    TestWindows again;
    QCOMPARE(again.mainWindow.keepList(kept), 3);
    FileListModel *restored = again.mainWindow.fileList();
    QCOMPARE(restored->paths(), (QStringList {video, sound, text}));
    QTRY_VERIFY_WITH_TIMEOUT(
        restored->data(restored->index(0, FileListModel::FileColumn), FileListModel::MediaTextRole)
            .toString()
            .startsWith(QStringLiteral("00:00:02")),
        300000);
}

// Answers about files arrive late, when rows may have been removed and others moved up. An answer
// must go to its own file and not to whatever stands in its old row, and the processes that were
// looking at removed files must end.
void TestMainWindow::removedRowsTakeTheirAnswersWithThem()
{
    const QString folder = m_home->path() + QStringLiteral("/media");
    QStringList videos;
    for (int i = 0; i < 3; ++i) {
        videos << folder + QStringLiteral("/video%1.mp4").arg(i);
        QVERIFY(QuenaraTest::generateClip(videos.last(), QuenaraTest::ClipKind::VideoOnly, 1.0));
    }
    const QString sound = folder + QStringLiteral("/tone.wav");
    QVERIFY(QuenaraTest::generateClip(sound, QuenaraTest::ClipKind::AudioOnly, 1.0));
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    auto *rowMedia = form.findChild<RowMedia *>();
    QVERIFY(rowMedia);
    Quenara::MediaProbe *probe = rowMedia->probe();
    QCOMPARE(form.addPaths(videos + QStringList {sound}), 4);
    FileListModel *list = form.fileList();
    // The first videos go while they are being looked at (or still wait); the sound moves up to row 0.
    QTRY_VERIFY_WITH_TIMEOUT(probe->runningCount() > 0, 300000);
    auto *view = childOf<FileListView>(form, "fileList");
    // Selecting changes no row, so the three videos still have numbers 0 to 2 throughout this
    // loop. After the removal the sound file, once row 3, is row 0.
    for (int row = 0; row < 3; ++row)
        view->selectionModel()->select(
            list->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form.removeSelectedFiles();
    QCOMPARE(list->paths(), QStringList {sound});
    QTRY_VERIFY_WITH_TIMEOUT(list->mediaFacts(0).kind != MediaFacts::Kind::Unknown, 300000);
    // Waits until nothing runs or waits any more. By then a late answer for a removed video would
    // have arrived and shown itself in row 0.
    QTRY_VERIFY_WITH_TIMEOUT(probe->runningCount() == 0 && probe->waitingCount() == 0, 300000);
    // Only its own answer reached it.
    QCOMPARE(list->mediaFacts(0).kind, MediaFacts::Kind::Sound);
    // Sound has no picture. A thumbnail here could only have come from one of the videos that used
    // to stand above.
    QVERIFY(list->mediaFacts(0).thumbnail.isEmpty());
    // Nothing the removed rows started is left.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessReaper::pending(), 0, 300000);
    for (const QString &video : videos)
        QTRY_VERIFY_WITH_TIMEOUT(QuenaraTest::processesMentioning(video).isEmpty(), 300000);

    // Clear while the next ones are looked at: nothing runs afterwards.
    QCOMPARE(form.addPaths(videos), 3);
    form.clearFiles();
    // Read at once and without a retry: clearing the list has to empty the probe's queue before it
    // returns.
    QCOMPARE(probe->runningCount(), 0);
    QCOMPARE(probe->waitingCount(), 0);
}

// The menus must open by keyboard while the profile list has the focus. That is the hardest place,
// since a combo box takes letters as a search in its own entries.
void TestMainWindow::menusAnswerTheKeyboard()
{
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QMenu *program = childOf<QMenu>(form, "programMenu");
    QMenu *help = childOf<QMenu>(form, "helpMenu");
    // The titles carry their Alt letters.
    QCOMPARE(program->title(), QStringLiteral("&Menu"));
    QCOMPARE(help->title(), QStringLiteral("&Help"));
    auto *profiles = childOf<QComboBox>(form, "profileBox");
    const int profile = form.profileIndex();

    struct Key
    {
        // What to press, and the menu that has to open in answer.
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QMenu *opens;
    };
    for (const Key &key : {Key {Qt::Key_F10, Qt::NoModifier, program},
             Key {Qt::Key_M, Qt::AltModifier, program}, Key {Qt::Key_H, Qt::AltModifier, help}}) {
        // From the profile list: the key goes to the menu, never to the list's type-ahead search.
        profiles->setFocus();
        QTest::keyClick(profiles, key.key, key.modifiers);
        QTRY_VERIFY2(key.opens->isVisible(), qPrintable(QKeySequence(key.key | key.modifiers).toString()));
        key.opens->close();
        QTRY_VERIFY(!key.opens->isVisible());
        // Alt+M could otherwise jump to an entry that begins with M, such as the MP3 ones, and so
        // change the profile without a word. The index must be the one read at the start.
        QCOMPARE(form.profileIndex(), profile);
    }
    QVERIFY(!SettingsStore::contains(QStringLiteral("ComboBox1")));
    // Alt pressed and let go alone puts the keyboard in the menu bar; Escape takes it out again.
    QMenuBar *bar = form.menuBar();
    profiles->setFocus();
    // Press and release of Alt with no other key between them, which is what puts the focus in the
    // menu bar.
    QTest::keyClick(profiles, Qt::Key_Alt, Qt::AltModifier);
    QTRY_COMPARE(bar->activeAction(), program->menuAction());
    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_VERIFY(!bar->activeAction());

    // In a language whose menu letters are others, Alt+M is no menu's key: the profile stays all the same.
    setCurrentLanguageFile(languageFilePath(QStringLiteral("Russian")));
    windows.settingsDialog.applyLanguage();
    QCOMPARE(program->title(), QString::fromUtf8("&Меню"));
    profiles->setFocus();
    QTest::keyClick(profiles, Qt::Key_M, Qt::AltModifier);
    // Here the key press finds no menu at all. It must still not fall through to the search in the
    // list, so the profile and the store are checked once more.
    QCOMPARE(form.profileIndex(), profile);
    QVERIFY(!SettingsStore::contains(QStringLiteral("ComboBox1")));
    // The About item sits in the Help menu.
    QVERIFY(help->actions().contains(childOf<QAction>(form, "aboutAction")));
    QCOMPARE(childOf<QAction>(form, "aboutAction")->text(), QString::fromUtf8("О программе Quenara"));
}

void TestMainWindow::aboutNamesTheProgramAndItsConverter_data()
{
    QTest::addColumn<bool>("withConverter");
    QTest::newRow("FFmpeg on the path") << true;
    QTest::newRow("no FFmpeg") << false;
}

// The About box names the program, its version and licence, and the converter that would be used,
// with the first line of what that converter says about itself. Where no converter is found, it
// says so in the same place.
void TestMainWindow::aboutNamesTheProgramAndItsConverter()
{
    QFETCH(bool, withConverter);
    // A stand-in that names a version as FFmpeg does, or a PATH with no converter at all.
    const QString bin = m_home->path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    if (withConverter) {
        // The script uses the shell's own printf and is started by the full path of the shell, so
        // it also works with the search path set below, which holds nothing else.
        QVERIFY(QuenaraTest::writeFile(bin + QStringLiteral("/ffmpeg"),
            "#!/bin/sh\nprintf 'ffmpeg version 9.9-test <b>Copyright</b>\\nbuilt with a compiler\\n'\n"));
        QVERIFY(QFile::setPermissions(
            bin + QStringLiteral("/ffmpeg"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // Replaces the search path and does not extend it, since an FFmpeg installed on the computer
    // would otherwise be found in the second row. The guard below brings the old value back.
    qputenv("PATH", QFile::encodeName(bin));
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.showAbout();
    // The text is complete after the converter has been asked for its version, so the message
    // comes some time after showAbout has returned.
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->messages.size(), 1, 60000);
    const FakeDesktop::Message &about = m_desktop->messages.first();
    QCOMPARE(about.icon, QMessageBox::Information);
    QCOMPARE(about.title, QStringLiteral("About Quenara"));
    QVERIFY2(about.text.startsWith(QStringLiteral("Quenara\nVersion ") + programVersion() + u'\n'),
        qPrintable(about.text));
    QVERIFY2(about.text.contains(QStringLiteral("GNU General Public License")), qPrintable(about.text));
    // Only the first line of the script's output is expected; "built with a compiler" must not
    // follow. The tags in that line stay in the message as they are, because the box shows plain
    // text.
    const QString converter = withConverter ? QStringLiteral("FFmpeg in use: ") + bin
            + QStringLiteral("/ffmpeg\nffmpeg version 9.9-test <b>Copyright</b>")
                                            : QStringLiteral("FFmpeg in use: FFmpeg not found");
    QVERIFY2(about.text.endsWith(converter), qPrintable(about.text));
}

// Goes through the three cases of leaving: without a batch the window closes unasked, with one the
// user may go on converting, or may stop and quit. The converter never ends by itself, so the
// batch must still be running after the first answer.
void TestMainWindow::quittingDuringABatchAsksFirst()
{
    const QString slow = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("slow-ffmpeg"),
        QStringLiteral(
            "printf '  Duration: 00:00:30.00, x\\n'\nwhile :; do head -c 1000 /dev/zero >> \"$out\"; sleep 0.1; done"));
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.batch()->setConverterTool({slow, m_home->path()});
    const QString file = m_home->path() + QStringLiteral("/a.wav");
    QVERIFY(QuenaraTest::writeFile(file, "RIFF"));
    form.addPaths({file});
    form.show();
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);

    // Without a batch the window just closes.
    form.close();
    QVERIFY(!form.isVisible());
    QVERIFY(m_desktop->questions.isEmpty());
    form.show();

    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.startConversion();
    QVERIFY(form.batch()->isRunning());
    // "Keep converting": nothing changes.
    m_desktop->nextConfirmation = false;
    QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(m_desktop->questions.size(), 1);
    // The fake desktop records the question with the labels of its two buttons on lines of their
    // own, so the wording of all three is checked together.
    QCOMPARE(m_desktop->questions.first().text,
        QStringLiteral(
            "Files are still being converted. Stop the conversion and quit?\nStop and quit\nKeep converting"));
    QVERIFY(form.isVisible());
    QVERIFY(form.batch()->isRunning());
    QCOMPARE(form.fileList()->state(0).kind, RowState::Kind::Converting);
    // "Stop and quit": the batch ends, then the window.
    m_desktop->nextConfirmation = true;
    // Asks again through the window's close button path this time, where the first question came
    // from the menu's shortcut. With yes as the answer the window stays until the batch has
    // reported its end.
    form.close();
    QCOMPARE(m_desktop->questions.size(), 2);
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 30000);
    QCOMPARE(form.fileList()->status(0), QStringLiteral("Stopped"));
    // When the batch is over the window closes itself, and that second close must not ask the user
    // again.
    QCOMPARE(m_desktop->questions.size(), 2);
}

// Two commands whose effect comes later and that must say so at once: stopping after the current
// file, and the check for updates. In both cases the command is disabled while its effect is
// pending, and the line tells what is going on.
void TestMainWindow::stopAfterCurrentAndUpdateCheckSayWhatHappens()
{
    const QString slow = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("slow-ffmpeg"),
        QStringLiteral(
            "printf '  Duration: 00:00:30.00, x\\n'\nwhile :; do head -c 1000 /dev/zero >> \"$out\"; sleep 0.1; done"));
    SettingsStore::writeInteger(QStringLiteral("sbSimultaneousConversions"), 1);
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.batch()->setConverterTool({slow, m_home->path()});
    QStringList files;
    for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
        files << m_home->path() + u'/' + QString::fromLatin1(name);
        QVERIFY(QuenaraTest::writeFile(files.last(), "RIFF"));
    }
    form.addPaths(files);
    FileListModel *list = form.fileList();
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    QCOMPARE(list->status(1), QStringLiteral("Waiting..."));
    // Lets row 0 go on and takes the waiting rows out of the batch. The states are read right
    // after the call, so they must change before the current file is done.
    form.stopAfterCurrentFile();
    // The rows after the current one say now that they will not run, and the line says why.
    QCOMPARE(list->state(0).kind, RowState::Kind::Converting);
    QCOMPARE(list->status(1), QStringLiteral("Not started"));
    QCOMPARE(list->status(2), QStringLiteral("Not started"));
    QVERIFY2(form.statusLine().startsWith(
                 QStringLiteral("Stopping after the current file…    0 of 3 files processed")),
        qPrintable(form.statusLine()));
    QVERIFY(!childOf<QAction>(form, "stopAfterCurrentAction")->isEnabled());
    // The slow converter would never finish its file, so the batch has to be ended outright. The
    // summary then counts one stopped file and two not started.
    form.stopConversion();
    QVERIFY(finished.wait(60000));
    QVERIFY2(form.statusLine().startsWith(QStringLiteral("1 stopped, 2 not started    ")),
        qPrintable(form.statusLine()));

    // The update check is busy until its answer comes.
    auto *check = childOf<QAction>(form, "checkForUpdatesAction");
    form.checkForUpdatesNow();
    // TestWindows counts the checks that were started and sends none out; answer() below delivers
    // the reply when the test wants it.
    QCOMPARE(windows.probes, 1);
    QVERIFY(!check->isEnabled());
    QCOMPARE(form.statusLine(), QStringLiteral("Checking for updates…"));
    check->trigger(); // disabled: no second check
    QCOMPARE(windows.probes, 1);
    // A reply that is not a version number ends the check as well: the command comes back, the
    // line is emptied, and the user gets one message.
    windows.answer(QStringLiteral("error1"));
    QVERIFY(check->isEnabled());
    QCOMPARE(form.statusLine(), QString());
    QCOMPARE(m_desktop->messages.size(), 1);
}

// A row that was converting when the program died comes back as Interrupted, and convertRemaining
// takes it up again. It leaves out a row that had already failed, since that one has its result.
void TestMainWindow::anInterruptedRowComesBackAndConvertsAgain()
{
    const QString fake = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("fake-ffmpeg"),
        QStringLiteral(
            "printf 'Input #0, wav, from x:\\n  Duration: 00:00:01.00, x\\n'; head -c 6000 /dev/zero > \"$out\""));
    const QString folder = m_home->path() + QStringLiteral("/state");
    QVERIFY(QDir().mkpath(folder));
    const QString cut = m_home->path() + QStringLiteral("/cut.wav");
    const QString failed = m_home->path() + QStringLiteral("/failed.wav");
    QVERIFY(QuenaraTest::writeFile(cut, "RIFF"));
    QVERIFY(QuenaraTest::writeFile(failed, "RIFF"));
    // The list as a killed program left it: one row converting, one failed before.
    ListState::Row converting {cut, RowState(RowState::Kind::Converting)};
    ListState::Row failedRow {failed, RowState::failed(FailureReason::NotResponding)};
    // Written with ListState alone, without a window, so no orderly shutdown can tidy the state of
    // the converting row.
    QVERIFY(ListState(folder).save({converting, failedRow}));

    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.batch()->setConverterTool({fake, m_home->path()});
    windows.settings.set(Settings::ProfileIndex, 37);
    QCOMPARE(form.keepList(folder), 2);
    QVERIFY(m_desktop->messages.isEmpty());
    FileListModel *list = form.fileList();
    QCOMPARE(list->status(0), QStringLiteral("Interrupted"));
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.convertRemaining();
    QVERIFY(finished.wait(60000));
    QCOMPARE(list->status(0), QStringLiteral("Completed!"));
    // The script would succeed for this file as well, so a state that is still the old failure
    // proves that the row was not converted. The summary below counts only the row of this batch.
    QCOMPARE(list->state(1), RowState::failed(FailureReason::NotResponding));
    QVERIFY2(form.statusLine().startsWith(QStringLiteral("1 completed    ")), qPrintable(form.statusLine()));
}

// The line in the window and the notification take their numbers from the same counts, so they
// cannot disagree. The second part checks how long the summary lasts: until the list changes.
void TestMainWindow::summaryAndNotificationCountAlike()
{
    // "good" completes, the two "bad" ones fail.
    const QString fake = QuenaraTest::writeFakeConverter(m_home->path(), QStringLiteral("fake-ffmpeg"),
        QStringLiteral(
            "case \"$out\" in *bad*) printf 'Input #0, wav, from x:\\n  Duration: 00:00:01.00, x\\nIt broke\\n'; exit 1;; esac\n"
            "printf 'Input #0, wav, from x:\\n  Duration: 00:00:01.00, x\\n'; head -c 6000 /dev/zero > \"$out\""));
    TestWindows windows;
    MainWindow &form = windows.mainWindow;
    form.batch()->setConverterTool({fake, m_home->path()});
    windows.settings.set(Settings::ProfileIndex, 37);
    QStringList files;
    for (const char *name : {"good.wav", "bad.wav", "worse-bad.wav"}) {
        files << m_home->path() + u'/' + QString::fromLatin1(name);
        QVERIFY(QuenaraTest::writeFile(files.last(), "RIFF"));
    }
    form.addPaths(files);
    QSignalSpy finished(form.batch(), &ConversionBatch::finished);
    form.startConversion();
    QVERIFY(finished.wait(60000));
    const BatchCounts counts = form.batchCounts();
    // One output has "bad" nowhere in its path and two have it, so the script completes one file
    // and fails two.
    QCOMPARE(counts.count(RowState::Kind::Completed), 1);
    QCOMPARE(counts.count(RowState::Kind::Failed), 2);
    // The line and the notification say the same.
    QVERIFY2(form.statusLine().startsWith(QStringLiteral("1 completed, 2 failed    ")),
        qPrintable(form.statusLine()));
    QCOMPARE(
        m_desktop->notifications, QStringList {QStringLiteral("Conversion finished\n1 completed, 2 failed")});

    // A changed list makes the summary go.
    form.removeSelectedFiles(); // nothing selected: the list stands, and so does the line
    QVERIFY(!form.statusLine().isEmpty());
    const QString more = m_home->path() + QStringLiteral("/more.wav");
    QVERIFY(QuenaraTest::writeFile(more, "RIFF"));
    form.addPaths({more});
    // The counts no longer describe what is in the list once a row has been added, so the line is
    // empty until the next batch ends.
    QCOMPARE(form.statusLine(), QString());
    form.startConversion();
    QVERIFY(finished.wait(60000));
    QVERIFY(!form.statusLine().isEmpty());
    form.clearFiles();
    QCOMPARE(form.statusLine(), QString());
    // In German the running line cannot be read as "fertig" (Completed!).
    setCurrentLanguageFile(languageFilePath(QStringLiteral("German")));
    // chopped(1) takes the exclamation mark off the word for a completed row, so the search is for
    // the word itself wherever it might stand in the running line.
    QVERIFY(!uiText(QStringLiteral("sFilesProcessed"), {})
                 .contains(uiText(QStringLiteral("sMex8"), {}).chopped(1)));
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// after it because the class is declared in this source and not in a header; without it the
// meta-object of the class would be missing at link time.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
