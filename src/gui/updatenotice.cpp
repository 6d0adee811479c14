/*
 * Builds the update dialog and runs the two checks that can open it. The automatic check, started
 * by a timer, first reads the user's setting and the stamp of the last check; the manual one skips
 * both. Each sends its request through m_probe and goes on in its own result handler when the
 * answer comes. The automatic handler writes a new stamp and stays silent unless there is a
 * version to announce, while the manual one writes no stamp and tells the user the outcome in a
 * message box or the notice. Both put the version into the shared announcement label before they
 * call showNotice().
 */
#include "updatenotice.h"

#include "desktop.h"
#include "handlerguard.h"
#include "settings/languagetexts.h"
#include "settings/settings.h"
#include "settings/settingsmodel.h"
#include "update/updatestamp.h"
#include "update/versionprobe.h"
#include "windowparts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// One line of the notice, in a row as high as the design spaces them.
QLabel *makeLabel(QWidget *parent, const char *name, int rowHeight)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The announcement carries the server's words.
    label->setTextFormat(Qt::PlainText);
    label->setFixedHeight(rowHeight);
    return label;
}

// Makes a new probe for each call, so overlapping checks do not share one. The signal is connected
// before check() starts, so no answer can be missed, and with `context` as receiver Qt drops the
// callback once that object is gone.
void askTheMakersServer(QObject *context, std::function<void(const Quenara::VersionCheckResult &)> done)
{
    auto *probe = new Quenara::VersionProbe(context);
    QObject::connect(probe, &Quenara::VersionProbe::finished, context,
        [probe, done = std::move(done)](const Quenara::VersionCheckResult &result) {
            // The probe is still emitting its signal here, so its deletion has to wait for the
            // event loop.
            probe->deleteLater();
            done(result);
        });
    probe->check(Quenara::VersionProbe::defaultUpdateUrl());
}

} // namespace

using namespace Quenara;

UpdateNotice::UpdateNotice(SettingsModel &settings, QWidget *mainWindow)
    : QDialog(mainWindow)
    , m_settings(settings)
    , m_mainWindow(mainWindow)
    , m_probe(askTheMakersServer)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("updateNotice"));
    setWindowTitle(QStringLiteral("Quenara"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The height has to hold the parts below: a margin of 24, rows of 24 + 3 × 23 = 93, the
    // bevel's 2 and the panel's 65 make 184, which leaves 38 for the stretch. A further row or a
    // higher one takes its space from there.
    setFixedSize(558, 222);
    setFont(windowFont());
    setBackground(this, Qt::white);

    QLabel *title = makeLabel(this, "title", 24);
    title->setText(QStringLiteral("Quenara"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_announcement = makeLabel(this, "announcement", 23);
    // Only a placeholder: both result handlers replace it before the notice opens.
    m_announcement->setText(QStringLiteral("The new version v1.0.0.0 is available for download."));
    auto *question = makeLabel(this, "visitQuestion", 23);
    m_texts.bindText(u"FrmUpdate2.Label3.Caption", question);
    auto *warning = makeLabel(this, "warning", 23);
    m_texts.bindText(u"FrmUpdate2.Label4.Caption", warning);
    warning->setStyleSheet(QStringLiteral("color: rgb(210, 105, 0);"));

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("buttonPanel"));
    // The buttons' height of 25 plus the layout's margins of 20 above and below.
    panel->setFixedHeight(65);
    setBackground(panel, QColor(239, 239, 239));

    const auto makeButton = [panel, this](const char *name, QStringView textKey) {
        auto *button = new QPushButton(panel);
        button->setObjectName(QString::fromLatin1(name));
        m_texts.bindText(textKey, button);
        button->setMinimumWidth(105);
        button->setFixedHeight(25);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return button;
    };
    QPushButton *yes = makeButton("yesButton", u"FrmUpdate2.btnYes.Caption");
    connect(yes, &QPushButton::clicked, this, &UpdateNotice::openDownloadPage);
    QPushButton *no = makeButton("noButton", u"FrmUpdate2.btnNo.Caption");
    connect(no, &QPushButton::clicked, this, &UpdateNotice::dismiss);
    setTabOrder(yes, no);
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(24, 20, 24, 20);
    buttons->setSpacing(6);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch(1);

    // The lines of text, then a bevel over the grey button panel.
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(24, 24, 24, 0);
    lines->setSpacing(0);
    for (QLabel *line : {title, m_announcement, question, warning})
        lines->addWidget(line);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(lines);
    column->addStretch(1);
    column->addWidget(makeBevel("panelBevel"));
    column->addWidget(panel);
    layOutNow(this);

    m_automaticCheckTimer = new QTimer(this);
    m_automaticCheckTimer->setObjectName(QStringLiteral("automaticCheckTimer"));
    m_automaticCheckTimer->setInterval(6000);
    connect(m_automaticCheckTimer, &QTimer::timeout, this, &UpdateNotice::runAutomaticCheck);
    m_automaticCheckTimer->start();
}

// The clock's time cut to whole seconds: 14:05:09.730 becomes 14:05:09.000.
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
    if (!m_settings.value(Settings::NotifyOnNewVersion))
        return;
    // A stamp that cannot be read as text ends the handler: no probe, no stamp written.
    bool due = false;
    // `due` lives outside the handler and starts as false, so a handler that ends early leaves it
    // so and no probe is started below.
    runHandler([&] {
        m_settings.raiseLoadError(Settings::LastUpdateCheck.id);
        const QString text = m_settings.value(Settings::LastUpdateCheck);
        // No stamp at all counts as never checked, so the check is due at once.
        if (text.isEmpty()) {
            due = true;
            return;
        }
        const std::optional<QDateTime> lastCheck = parseUpdateStamp(text);
        if (!lastCheck) {
            // An unreadable stamp is replaced; the next start decides anew.
            due = false;
            m_settings.set(Settings::LastUpdateCheck, formatUpdateStamp(now()));
            return;
        }
        due = updateCheckDue(*lastCheck, now());
    });
    if (due)
        m_probe(this, [this](const VersionCheckResult &result) { onAutomaticResult(result); });
}

void UpdateNotice::onAutomaticResult(const VersionCheckResult &result)
{
    using Kind = VersionCheckResult::Kind;
    runHandler([&] {
        // A version without a dot, such as "2", is not announced. It fits neither branch, so no
        // stamp is written for it either.
        if (result.kind == Kind::OtherVersion && result.version.contains(u'.')) {
            // The stamp is written when the answer arrives, not when the check starts, and before
            // the notice opens. Whatever the user then answers, this check counts as done.
            m_settings.set(Settings::LastUpdateCheck, formatUpdateStamp(now()));
            m_announcement->setText(announcementText(result.version));
            showNotice();
        } else if (result.kind == Kind::NoOtherVersion) {
            m_settings.set(Settings::LastUpdateCheck, formatUpdateStamp(now()));
        }
        // A failure, a check without a whole answer in time included, writes nothing, so the next start
        // tries again.
    });
}

void UpdateNotice::checkForUpdatesNow()
{
    m_probe(this, [this](const VersionCheckResult &result) {
        // The busy state ends as the answer comes, before a box that tells it waits for the user.
        emit manualCheckFinished();
        onManualResult(result);
    });
}

void UpdateNotice::onManualResult(const VersionCheckResult &result)
{
    using Kind = VersionCheckResult::Kind;
    if (result.kind == Kind::OtherVersion && result.version.contains(u'.')) {
        // A notice already on screen keeps its text and its place; the check then ends without a
        // further message.
        if (isVisible())
            return;
        m_announcement->setText(announcementText(result.version));
        // Centres the notice over the main window. For its size of 558 by 222, rect().center() is
        // (278, 110), so a main window centred on (800, 500) puts the notice at (522, 390).
        // Without a main window its position is left alone.
        if (m_mainWindow)
            move(m_mainWindow->frameGeometry().center() - rect().center());
        showNotice();
    } else if (result.failed()) {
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
    // An automatic result can arrive while the notice is open. Its caller has already updated the
    // announcement by then, so nothing is left to do.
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

// Records nothing about the refusal: when the next automatic check is due depends on the stamp
// alone.
void UpdateNotice::dismiss()
{
    close();
}
