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

    virtual void openUrl(const QUrl &url);
    // Existing files chosen by the user, in the chooser's order; empty when cancelled.
    virtual QStringList chooseFiles(QWidget *owner, const QStringList &filters);
    // A folder chosen by the user, without a trailing separator added; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget *owner, const QString &title);
    virtual void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text);
};

// The application's title: the caption of its warning and error boxes.
inline QString applicationTitle()
{
    return QStringLiteral("Quenara");
}

// Hands a URL, document or folder to the system's default handler; failures are silent.
void openExternally(const QUrl &target);
// Opens the folder in the file browser if it exists; otherwise does nothing.
void openFolder(const QString &path);
// The user's documents folder, ending in a separator; empty when the system names none.
QString documentsFolder();
