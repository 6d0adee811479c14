#include "updatenotice.h"

#include "desktop.h"
#include "handlerguard.h"
#include "settings/languagetexts.h"
#include "settings/settings.h"
#include "settingsdialog.h"
#include "update/updatestamp.h"
#include "update/versionprobe.h"
#include "windowparts.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(24, top);
    label->adjustSize();
    return label;
}

void askTheMakersServer(QObject *context, std::function<void(const QString &)> done)
{
    auto *probe = new Quenara::VersionProbe(context);
    QObject::connect(probe, &Quenara::VersionProbe::finished, context,
        [probe, done = std::move(done)](const QString &result) {
            probe->deleteLater();
            done(result);
        });
    probe->check(Quenara::VersionProbe::defaultUpdateUrl());
}

} // namespace

using namespace Quenara;

UpdateNotice::UpdateNotice(QWidget *mainWindow)
    : QDialog(mainWindow)
    , m_mainWindow(mainWindow)
    , m_probe(askTheMakersServer)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("FrmUpdate2"));
    setWindowTitle(QStringLiteral("Quenara"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(558, 222);
    setFont(windowFont());
    setBackground(this, Qt::white);

    QLabel *title = makeLabel(this, "Label1", QStringLiteral("Quenara"), 24);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->adjustSize();
    m_announcement = makeLabel(
        this, "Label2", QStringLiteral("The new version v1.0.0.0 is available for download."), 48);
    m_announcement->resize(510, m_announcement->height());
    auto *label3 = makeLabel(this, "Label3",
        QStringLiteral("Would you like to visit the website to download it (recommended) ?"), 71);
    label3->resize(510, label3->height());
    auto *label4 = makeLabel(this, "Label4",
        QStringLiteral("Make sure to close the application before install the new version."), 94);
    label4->resize(510, label4->height());
    label4->setStyleSheet(QStringLiteral("color: rgb(210, 105, 0);"));

    addBevel(this, "Bevel1", {0, 222 - 65 - 2, 558, 2});

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 222 - 65, 558, 65);
    setBackground(panel, QColor(239, 239, 239));

    auto *yes = new QPushButton(QStringLiteral("Yes"), panel);
    yes->setObjectName(QStringLiteral("btnYes"));
    yes->setGeometry(24, 20, 105, 25);
    connect(yes, &QPushButton::clicked, this, &UpdateNotice::openDownloadPage);
    auto *no = new QPushButton(QStringLiteral("No"), panel);
    no->setObjectName(QStringLiteral("btnNo"));
    no->setGeometry(135, 20, 105, 25);
    connect(no, &QPushButton::clicked, this, &UpdateNotice::dismiss);
    setTabOrder(yes, no);

    m_automaticCheckTimer = new QTimer(this);
    m_automaticCheckTimer->setObjectName(QStringLiteral("Timer1"));
    m_automaticCheckTimer->setInterval(6000);
    connect(m_automaticCheckTimer, &QTimer::timeout, this, &UpdateNotice::runAutomaticCheck);
    m_automaticCheckTimer->start();
}

QDateTime UpdateNotice::now() const
{
    QDateTime moment = m_clock();
    moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
    return moment;
}

QString UpdateNotice::announcementText(const QString &version)
{
    QString text
        = uiText(QStringLiteral("sUpdate3"), QStringLiteral("The new version %S is available for download."));
    return text.replace(QStringLiteral("%S"), QStringLiteral("v") + version, Qt::CaseInsensitive);
}

void UpdateNotice::runAutomaticCheck()
{
    // Once per program start.
    m_automaticCheckTimer->stop();
    if (!m_settings || !m_settings->notifyOnNewVersion())
        return;
    // A stamp that cannot be read as text ends the handler: no probe, no stamp written.
    bool due = false;
    runHandler([&] {
        const QString text = Settings::value(Settings::LastUpdateCheck);
        if (text.isEmpty()) {
            due = true;
            return;
        }
        const std::optional<QDateTime> lastCheck = parseUpdateStamp(text);
        if (!lastCheck) {
            // An unreadable stamp is replaced; the next start decides anew.
            due = false;
            Settings::store(Settings::LastUpdateCheck, formatUpdateStamp(now()));
            return;
        }
        due = updateCheckDue(*lastCheck, now());
    });
    if (due)
        m_probe(this, [this](const QString &result) { onAutomaticResult(result); });
}

void UpdateNotice::onAutomaticResult(const QString &result)
{
    runHandler([&] {
        if (result.contains(u'.')) {
            Settings::store(Settings::LastUpdateCheck, formatUpdateStamp(now()));
            m_announcement->setText(announcementText(result));
            showNotice();
        } else if (result.isEmpty()) {
            Settings::store(Settings::LastUpdateCheck, formatUpdateStamp(now()));
        }
        // A failure writes nothing, so the next start tries again.
    });
}

void UpdateNotice::checkForUpdatesNow()
{
    m_probe(this, [this](const QString &result) { onManualResult(result); });
}

void UpdateNotice::onManualResult(const QString &result)
{
    if (result.contains(u'.')) {
        if (isVisible())
            return;
        m_announcement->setText(announcementText(result));
        if (m_mainWindow)
            move(m_mainWindow->frameGeometry().center() - rect().center());
        showNotice();
    } else if (result.contains(QStringLiteral("error"))) {
        Desktop::instance().showMessage(QMessageBox::Warning, QStringLiteral("Warning"),
            uiText(QStringLiteral("sUpdate1"),
                QStringLiteral("Connection error: check your Internet connection or firewall.")));
    } else {
        Desktop::instance().showMessage(QMessageBox::Information, QStringLiteral("Information"),
            uiText(QStringLiteral("sUpdate2"), QStringLiteral("You already have the latest version.")));
    }
}

void UpdateNotice::showNotice()
{
    if (isVisible())
        return;
    // Modal over the main window without holding up anything else.
    setWindowModality(Qt::WindowModal);
    open();
}

void UpdateNotice::openDownloadPage()
{
    openExternally(QUrl(QStringLiteral(QUENARA_DOWNLOAD_URL)));
    close();
}

void UpdateNotice::dismiss()
{
    close();
}
