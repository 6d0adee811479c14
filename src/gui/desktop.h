#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

// What the desktop provides to the windows: opening things with their default handler, the file and
// folder choosers, and message boxes. Tests install their own to answer the dialogs and to see what
// would have been opened, without touching the desktop they run on.
class Desktop
{
public:
    virtual ~Desktop() = default;

    // The installed desktop; the real one unless a test replaced it.
    static Desktop &instance();
    // Replaces the desktop (nullptr restores the real one). The caller keeps ownership.
    static void setInstance(Desktop *desktop);

    // False when no program takes it (no launcher installed, say). A launcher that starts but then
    // finds no program for it (xdg-open's "no method available") is told later: the same box as
    // openExternally() shows comes up then.
    virtual bool openUrl(const QUrl &url);
    // Existing files chosen by the user, in the chooser's order, starting in `startFolder` (the
    // chooser's own start when empty or gone); empty when cancelled.
    virtual QStringList chooseFiles(
        QWidget *owner, const QStringList &filters, const QString &startFolder = {});
    // A folder chosen by the user, starting in `startFolder`, without a trailing separator added;
    // nothing when cancelled.
    virtual std::optional<QString> chooseFolder(
        QWidget *owner, const QString &title, const QString &startFolder);
    virtual void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text);
    // A question with two answers, over `owner`: true for `acceptText`, false for `rejectText` (also when
    // the box is closed). Once messages are refused the program is ending: true, without asking.
    virtual bool confirm(QWidget *owner, const QString &title, const QString &text, const QString &acceptText,
        const QString &rejectText);
    // From now on showMessage() shows nothing: the program is ending (a termination signal), and a box
    // would hold it until someone answered.
    void refuseMessages() { m_messagesRefused = true; }
    // A desktop notification (freedesktop notifications over the session bus); nothing where no
    // notification service runs.
    virtual void notify(const QString &title, const QString &text);
    // While held, the machine does not go to sleep (a logind "sleep" inhibitor on the system bus, asked
    // for without waiting). It is let go on release, and by the system when the program dies.
    virtual void holdSleep(const QString &why);
    virtual void releaseSleep();

private:
    int m_sleepLock = -1;
    bool m_messagesRefused = false;
    bool m_sleepWanted = false;
};

// The application's title: the caption of its warning and error boxes.
inline QString applicationTitle()
{
    return QStringLiteral("Quenara");
}

// Hands a URL, document or folder to the system's default handler; when no program takes it, a box says
// so.
void openExternally(const QUrl &target);
// The box that says no program opens `target`.
void showNoProgramFor(const QUrl &target);
// Opens the folder in the file browser if it exists; otherwise does nothing.
void openFolder(const QString &path);
// The user's documents folder, ending in a separator; empty when the system names none.
QString documentsFolder();
