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

    void openUrl(const QUrl &url) override { openedUrls.append(url); }
    QStringList chooseFiles(QWidget *, const QStringList &filters) override
    {
        offeredFilters = filters;
        return nextFiles;
    }
    std::optional<QString> chooseFolder(QWidget *, const QString &title) override
    {
        folderTitle = title;
        return nextFolder;
    }
    void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text) override
    {
        messages.append({icon, title, text});
    }

    QStringList nextFiles;
    std::optional<QString> nextFolder;
    QStringList offeredFilters;
    QString folderTitle;
    QList<QUrl> openedUrls;
    QList<Message> messages;
};
