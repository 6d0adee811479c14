#include "updatenotice.h"

#include "desktop.h"
#include "handlerguard.h"
#include "settings/languagetexts.h"
#include "settings/settingsstore.h"
#include "settingsdialog.h"
#include "update/updatestamp.h"
#include "update/versionprobe.h"
#include "windowparts.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(24, top);
    label->adjustSize();
    return label;
}

const QString StampValue = QStringLiteral("LastUpdateCheck");

void AskTheMakersServer(QObject *context, std::function<void(const QString &)> done)
{
    auto *probe = new Quenara::VersionProbe(context);
    QObject::connect(probe, &Quenara::VersionProbe::finished, context, [probe, done](const QString &result) {
        probe->deleteLater();
        done(result);
    });
    probe->CheckForUpdates(Quenara::VersionProbe::DefaultUpdateUrl());
}

} // namespace

using namespace Quenara;

TFrmUpdate2::TFrmUpdate2(QWidget *mainWindow)
    : QDialog(mainWindow)
    , m_mainWindow(mainWindow)
    , m_probe(AskTheMakersServer)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("FrmUpdate2"));
    setWindowTitle(QStringLiteral("Quenara"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(558, 222);
    setFont(WindowFont());
    SetBackground(this, Qt::white);

    QLabel *title = MakeLabel(this, "Label1", QStringLiteral("Quenara"), 24);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->adjustSize();
    Label2 = MakeLabel(
        this, "Label2", QStringLiteral("The new version v1.0.0.0 is available for download."), 48);
    Label2->resize(510, Label2->height());
    auto *label3 = MakeLabel(this, "Label3",
        QStringLiteral("Would you like to visit the website to download it (recommended) ?"), 71);
    label3->resize(510, label3->height());
    auto *label4 = MakeLabel(this, "Label4",
        QStringLiteral("Make sure to close the application before install the new version."), 94);
    label4->resize(510, label4->height());
    label4->setStyleSheet(QStringLiteral("color: rgb(210, 105, 0);"));

    AddBevel(this, "Bevel1", {0, 222 - 65 - 2, 558, 2});

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 222 - 65, 558, 65);
    SetBackground(panel, QColor(239, 239, 239));

    auto *yes = new QPushButton(QStringLiteral("Yes"), panel);
    yes->setObjectName(QStringLiteral("btnYes"));
    yes->setGeometry(24, 20, 105, 25);
    connect(yes, &QPushButton::clicked, this, &TFrmUpdate2::btnYesClick);
    auto *no = new QPushButton(QStringLiteral("No"), panel);
    no->setObjectName(QStringLiteral("btnNo"));
    no->setGeometry(135, 20, 105, 25);
    connect(no, &QPushButton::clicked, this, &TFrmUpdate2::btnNoClick);
    setTabOrder(yes, no);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(6000);
    connect(Timer1, &QTimer::timeout, this, &TFrmUpdate2::Timer1Timer);
    Timer1->start();
}

QDateTime TFrmUpdate2::now() const
{
    QDateTime moment = m_clock();
    moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
    return moment;
}

QString TFrmUpdate2::AnnouncementText(const QString &version)
{
    QString text = SetLanguageVar(
        QStringLiteral("sUpdate3"), QStringLiteral("The new version %S is available for download."));
    return text.replace(QStringLiteral("%S"), QStringLiteral("v") + version, Qt::CaseInsensitive);
}

void TFrmUpdate2::Timer1Timer()
{
    // Once per program start.
    Timer1->stop();
    if (!m_settings || !m_settings->notifyOnNewVersion())
        return;
    bool due = true;
    RunHandler([&] {
        if (!RegistryValueExists(RegistryRoot::CurrentUser, sRegKey, StampValue))
            return;
        const QString text = RegistryReadString(RegistryRoot::CurrentUser, sRegKey, StampValue);
        if (text.isEmpty())
            return;
        const std::optional<QDateTime> lastCheck = ParseUpdateStamp(text);
        if (!lastCheck) {
            // An unreadable stamp is replaced; the next start decides anew.
            due = false;
            RegistryWriteString(RegistryRoot::CurrentUser, sRegKey, StampValue, FormatUpdateStamp(now()));
            return;
        }
        due = UpdateCheckDue(*lastCheck, now());
    });
    if (due)
        m_probe(this, [this](const QString &result) { onAutomaticResult(result); });
}

void TFrmUpdate2::onAutomaticResult(const QString &result)
{
    RunHandler([&] {
        if (result.contains(u'.')) {
            RegistryWriteString(RegistryRoot::CurrentUser, sRegKey, StampValue, FormatUpdateStamp(now()));
            Label2->setText(AnnouncementText(result));
            showNotice();
        } else if (result.isEmpty()) {
            RegistryWriteString(RegistryRoot::CurrentUser, sRegKey, StampValue, FormatUpdateStamp(now()));
        }
        // A failure writes nothing, so the next start tries again.
    });
}

void TFrmUpdate2::Checkforupdates1Click()
{
    m_probe(this, [this](const QString &result) { onManualResult(result); });
}

void TFrmUpdate2::onManualResult(const QString &result)
{
    if (result.contains(u'.')) {
        if (isVisible())
            return;
        Label2->setText(AnnouncementText(result));
        if (m_mainWindow)
            move(m_mainWindow->frameGeometry().center() - rect().center());
        showNotice();
    } else if (result.contains(QStringLiteral("error"))) {
        Desktop::instance().showMessage(QMessageBox::Warning, QStringLiteral("Warning"),
            SetLanguageVar(QStringLiteral("sUpdate1"),
                QStringLiteral("Connection error: check your Internet connection or firewall.")));
    } else {
        Desktop::instance().showMessage(QMessageBox::Information, QStringLiteral("Information"),
            SetLanguageVar(
                QStringLiteral("sUpdate2"), QStringLiteral("You already have the latest version.")));
    }
}

void TFrmUpdate2::showNotice()
{
    if (isVisible())
        return;
    // Modal over the main window without holding up anything else.
    setWindowModality(Qt::WindowModal);
    open();
}

void TFrmUpdate2::btnYesClick()
{
    ShellOpen(QUrl(QStringLiteral(QUENARA_DOWNLOAD_URL)));
    close();
}

void TFrmUpdate2::btnNoClick()
{
    close();
}
