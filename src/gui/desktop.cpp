#include "desktop.h"

#include "conversion/profilecatalogue.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

Desktop *g_installed = nullptr;

} // namespace

Desktop &Desktop::instance()
{
    static Desktop real;
    return g_installed ? *g_installed : real;
}

void Desktop::setInstance(Desktop *desktop)
{
    g_installed = desktop;
}

void Desktop::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QStringList Desktop::chooseFiles(QWidget *owner, const QStringList &filters)
{
    return QFileDialog::getOpenFileNames(owner, QString(), QString(), filters.join(QStringLiteral(";;")));
}

std::optional<QString> Desktop::chooseFolder(QWidget *owner, const QString &title)
{
    const QString folder = QFileDialog::getExistingDirectory(owner, title);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void Desktop::showMessage(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // No owner window, kept on top so it is seen even when another program has the focus.
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void ShellOpen(const QUrl &target)
{
    Desktop::instance().openUrl(target);
}

void OpenFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        ShellOpen(QUrl::fromLocalFile(path));
}

QString GetDocumentsFolderPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.trimmed().isEmpty())
        return {};
    return Quenara::WithTrailingSeparator(documents);
}
