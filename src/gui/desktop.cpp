#include "desktop.h"

#include "conversion/profilecatalogue.h"
#include "settings/languagetexts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <utility>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>
#endif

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

bool Desktop::openUrl(const QUrl &url)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // xdg-open is run here rather than by Qt, which tells only whether it started: an xdg-open that finds
    // no program for the file says so in its exit code alone.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!launcher.isEmpty()) {
        auto *run = new QProcess;
        run->setProgram(launcher);
        run->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
        run->setStandardOutputFile(QProcess::nullDevice());
        // It may wait for the program it started; the program's life is not ours to keep.
        QObject::connect(
            run, &QProcess::finished, run, [run, url](int exitCode, QProcess::ExitStatus status) {
                run->deleteLater();
                if (status != QProcess::NormalExit || exitCode != 0)
                    showNoProgramFor(url);
            });
        QObject::connect(run, &QProcess::errorOccurred, run, [run, url](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                run->deleteLater();
                showNoProgramFor(url);
            }
        });
        run->start();
        return true;
    }
#endif
    return QDesktopServices::openUrl(url);
}

QStringList Desktop::chooseFiles(QWidget *owner, const QStringList &filters, const QString &startFolder)
{
    QFileDialog dialog(owner);
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        dialog.setDirectory(startFolder);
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

std::optional<QString> Desktop::chooseFolder(QWidget *owner, const QString &title, const QString &startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(owner, title, startFolder);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void Desktop::showMessage(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    if (m_messagesRefused)
        return;
    // No owner window, kept on top so it is seen even when another program has the focus.
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    // Every text shown here is plain; paths and names from outside would otherwise pass for markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool Desktop::confirm(QWidget *owner, const QString &title, const QString &text, const QString &acceptText,
    const QString &rejectText)
{
    if (m_messagesRefused)
        return true;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton *accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    QPushButton *reject = box.addButton(rejectText, QMessageBox::RejectRole);
    // The safe answer is the one Return gives.
    box.setDefaultButton(reject);
    box.setEscapeButton(reject);
    box.exec();
    return box.clickedButton() == accept;
}

void Desktop::notify(const QString &title, const QString &text)
{
#ifndef Q_OS_WIN
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    notify << QStringLiteral("Quenara") << quint32(0) << QStringLiteral("quenara") << title << text
           << QStringList() << QVariantMap() << qint32(-1);
    // Not waited for: without a notification service the call simply fails.
    QDBusConnection::sessionBus().send(notify);
#else
    Q_UNUSED(title);
    Q_UNUSED(text);
#endif
}

void Desktop::holdSleep(const QString &why)
{
#ifndef Q_OS_WIN
    if (std::exchange(m_sleepWanted, true) || m_sleepLock >= 0)
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep") << QStringLiteral("Quenara") << why << QStringLiteral("block");
    // Not waited for: a slow or missing logind must not hold the window as a batch starts.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(inhibit, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, watcher] {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        // The lock lasts as long as this descriptor is open; a batch that ended meanwhile needs none.
        if (m_sleepWanted && m_sleepLock < 0 && reply.isValid() && reply.value().isValid())
            m_sleepLock = ::dup(reply.value().fileDescriptor());
        watcher->deleteLater();
    });
#else
    Q_UNUSED(why);
#endif
}

void Desktop::releaseSleep()
{
#ifndef Q_OS_WIN
    m_sleepWanted = false;
    if (m_sleepLock >= 0)
        ::close(m_sleepLock);
    m_sleepLock = -1;
#endif
}

void openExternally(const QUrl &target)
{
    if (!Desktop::instance().openUrl(target))
        showNoProgramFor(target);
}

void showNoProgramFor(const QUrl &target)
{
    QString text = Quenara::uiText(
        QStringLiteral("sNoLauncher"), QStringLiteral("No program is installed to open %S."));
    text.replace(QStringLiteral("%S"), target.isLocalFile() ? target.toLocalFile() : target.toString(),
        Qt::CaseInsensitive);
    Desktop::instance().showMessage(QMessageBox::Information, applicationTitle(), text);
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
