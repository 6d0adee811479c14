#pragma once

#include "desktop.h"

#include <QList>

// Answers the dialogs from the test and records what would have been opened or shown.
class FakeDesktop final : public Desktop
{
public:
    struct Message
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    FakeDesktop() { Desktop::setInstance(this); }
    ~FakeDesktop() override { Desktop::setInstance(nullptr); }

    bool openUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        // The desktop's own opening, with whatever xdg-open the test put on the PATH.
        if (realLauncher)
            return Desktop::openUrl(url);
        return launcherInstalled;
    }
    QStringList chooseFiles(QWidget *, const QStringList &filters, const QString &startFolder) override
    {
        offeredFilters = filters;
        filesStart = startFolder;
        return nextFiles;
    }
    std::optional<QString> chooseFolder(QWidget *, const QString &title, const QString &startFolder) override
    {
        folderTitle = title;
        folderStart = startFolder;
        return nextFolder;
    }
    void notify(const QString &title, const QString &text) override
    {
        notifications.append(title + u'\n' + text);
    }
    void holdSleep(const QString &) override
    {
        sleepHeld = true;
        ++sleepHolds;
    }
    void releaseSleep() override { sleepHeld = false; }
    void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text) override
    {
        messages.append({icon, title, text});
    }

    bool confirm(QWidget *, const QString &title, const QString &text, const QString &acceptText,
        const QString &rejectText) override
    {
        questions.append({QMessageBox::Question, title, text + u'\n' + acceptText + u'\n' + rejectText});
        return nextConfirmation;
    }

    QStringList nextFiles;
    std::optional<QString> nextFolder;
    QStringList offeredFilters;
    QString folderTitle;
    QString folderStart;
    QString filesStart;
    bool launcherInstalled = true;
    bool realLauncher = false;
    QStringList notifications;
    bool sleepHeld = false;
    int sleepHolds = 0;
    QList<QUrl> openedUrls;
    QList<Message> messages;
    // The questions asked, each with its two answers on lines of their own, and the answer given.
    QList<Message> questions;
    bool nextConfirmation = true;
};
