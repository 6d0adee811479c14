// The language texts of the three windows: each key of windowTexts() and of the settings dialog's check
// boxes is bound to a widget of one window, and switching the language puts every one of them on its widget.
#include "fakedesktop.h"
#include "isolatedhome.h"
#include "settings/languagetexts.h"
#include "settings/uitexts.h"
#include "testsupport.h"
#include "testwindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

using namespace Quenara;

namespace {

// Every text the windows bind: windowTexts() and the captions the settings dialog's check boxes carry.
QList<UiText> allWindowTexts()
{
    const std::span<const UiText> fixed = windowTexts();
    QList<UiText> texts(fixed.begin(), fixed.end());
    for (const UiText &caption : SettingsDialog::optionCaptions())
        texts.append(caption);
    return texts;
}

QString marked(QStringView key)
{
    return u'<' + key.toString() + u'>';
}

// Every text a window shows, wherever it sits: its title, captions, tooltips, tab captions, menu titles,
// menu items, list column headers, the items of choice boxes and the special value of number boxes, and
// the words drawn in a picture, which are its accessible name.
QStringList shownTexts(QWidget &window)
{
    QStringList texts {window.windowTitle()};
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        texts.append(widget->toolTip());
        texts.append(widget->accessibleName());
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            texts.append(button->text());
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            texts.append(label->text());
        } else if (auto *menu = qobject_cast<QMenu *>(widget)) {
            texts.append(menu->title());
        } else if (auto *box = qobject_cast<QComboBox *>(widget)) {
            for (int item = 0; item < box->count(); ++item)
                texts.append(box->itemText(item));
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
            // What a number box shows for its special value ("Automatic").
            texts.append(spin->specialValueText());
        } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts.append(tabs->tabText(tab));
        } else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            for (int column = 0; column < view->model()->columnCount(); ++column)
                texts.append(view->model()->headerData(column, Qt::Horizontal).toString());
        }
    }
    for (QAction *action : window.findChildren<QAction *>())
        texts.append(action->text());
    return texts;
}

QStringList shownTexts(TestWindows &windows)
{
    return shownTexts(windows.mainWindow) + shownTexts(windows.settingsDialog)
        + shownTexts(windows.updateNotice);
}

// Tab captions carry two blanks on each side of their text.
bool shows(const QStringList &texts, const QString &text)
{
    return texts.contains(text) || texts.contains(QStringLiteral("  ") + text + QStringLiteral("  "));
}

void switchLanguage(TestWindows &windows, const QString &file)
{
    setCurrentLanguageFile(file);
    windows.settingsDialog.applyLanguage();
}

} // namespace

class TestWindowTexts final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyWindowTextIsBoundOnce();
    void languageSwitchRelabelsEveryBoundWidget_data();
    void languageSwitchRelabelsEveryBoundWidget();
    void markupInALanguageFileIsShownAsText();

private:
    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
    std::unique_ptr<FakeDesktop> m_desktop;
};

void TestWindowTexts::init()
{
    m_home = std::make_unique<QuenaraTest::IsolatedHome>();
    QVERIFY(m_home->isValid());
    m_desktop = std::make_unique<FakeDesktop>();
}

void TestWindowTexts::cleanup()
{
    m_desktop.reset();
    m_home.reset();
    setCurrentLanguageFile(QString());
}

void TestWindowTexts::everyWindowTextIsBoundOnce()
{
    TestWindows windows;
    QStringList bound = windows.mainWindow.textBindings().keys()
        + windows.settingsDialog.textBindings().keys() + windows.updateNotice.textBindings().keys();
    QCOMPARE(QSet<QString>(bound.cbegin(), bound.cend()).size(), bound.size());
    QStringList known;
    for (const UiText &text : allWindowTexts())
        known.append(text.key.toString());
    bound.sort();
    known.sort();
    QCOMPARE(bound, known);
}

void TestWindowTexts::languageSwitchRelabelsEveryBoundWidget_data()
{
    QTest::addColumn<QString>("file");
    const QDir folder(languagesFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    QVERIFY(files.contains(QStringLiteral("German.ini")));
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << folder.filePath(name);
    QTest::newRow("no language file") << QString();
}

void TestWindowTexts::languageSwitchRelabelsEveryBoundWidget()
{
    QFETCH(QString, file);
    TestWindows windows;

    // First a language whose every window text is its own key, so that each text can be told apart.
    QByteArray markedFile = "[Language]\n";
    for (const UiText &text : allWindowTexts())
        markedFile += text.key.toString().toUtf8() + '=' + marked(text.key).toUtf8() + '\n';
    const QString markedPath = m_home->path() + QStringLiteral("/Marked.ini");
    QVERIFY(QuenaraTest::writeFile(markedPath, markedFile));
    switchLanguage(windows, markedPath);
    QStringList texts = shownTexts(windows);
    for (const UiText &text : allWindowTexts())
        QVERIFY2(shows(texts, marked(text.key)), qPrintable(text.key.toString()));
    for (QTabWidget *tabs : windows.settingsDialog.findChildren<QTabWidget *>()) {
        for (int tab = 0; tab < tabs->count(); ++tab)
            QVERIFY(tabs->tabText(tab).startsWith(QStringLiteral("  <"))
                && tabs->tabText(tab).endsWith(QStringLiteral(">  ")));
    }

    // Then the language of the row: every text is its own, and none of the marked ones is left.
    switchLanguage(windows, file);
    texts = shownTexts(windows);
    for (const UiText &text : allWindowTexts())
        QVERIFY2(shows(texts, uiText(text.key.toString(), text.defaultText.toString())),
            qPrintable(text.key.toString()));
    for (const QString &shown : std::as_const(texts))
        QVERIFY2(!shown.contains(QStringLiteral("<Form1.")) && !shown.contains(QStringLiteral("<Frm")),
            qPrintable(shown));
}

// A language file's texts are words: a text that looks like markup is shown as it is written, in the
// labels and in the tooltips of all three windows.
void TestWindowTexts::markupInALanguageFileIsShownAsText()
{
    TestWindows windows;
    QByteArray file = "[Language]\n";
    for (const UiText &text : allWindowTexts())
        file += text.key.toString().toUtf8() + "=<b>" + text.key.toString().toUtf8() + "</b>\n";
    const QString path = m_home->path() + QStringLiteral("/Markup.ini");
    QVERIFY(QuenaraTest::writeFile(path, file));
    switchLanguage(windows, path);
    int labels = 0;
    int tips = 0;
    for (QWidget *window :
        {static_cast<QWidget *>(&windows.mainWindow), static_cast<QWidget *>(&windows.settingsDialog),
            static_cast<QWidget *>(&windows.updateNotice)}) {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (!label->text().startsWith(QStringLiteral("<b>")))
                continue;
            ++labels;
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        }
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            const QString tip = widget->toolTip();
            if (!tip.contains(QStringLiteral("b>")) && !tip.contains(QStringLiteral("b&gt;")))
                continue;
            ++tips;
            // Qt shows a tooltip as rich text when it looks like markup: then it must be escaped.
            QVERIFY2(!Qt::mightBeRichText(tip) || !tip.contains(QStringLiteral("<b>")), qPrintable(tip));
        }
    }
    QVERIFY(labels >= 5);
    QVERIFY(tips >= 1);
}

QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
