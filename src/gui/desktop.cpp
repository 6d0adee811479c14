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
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
#ifndef Q_OS_WIN
    // Qt's own chooser matches the patterns without regard to letter case (CLIP.AVI is a video too);
    // some desktops' choosers do not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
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

void openExternally(const QUrl &target)
{
    Desktop::instance().openUrl(target);
}

void openFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        openExternally(QUrl::fromLocalFile(path));
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.trimmed().isEmpty())
        return {};
    return Quenara::withTrailingSeparator(documents);
}
