#pragma once

#include "translatedwindow.h"
#include "update/versionprobe.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QLabel;
class QTimer;

namespace Quenara {
class SettingsModel;
}

// The update notice: tells the user that another version has been published and offers the download
// page. Its timer starts the automatic update check once, six seconds after start-up; the Help menu's
// "Check for updates" runs the manual one. Neither waits: each goes on when its probe answers, so the
// windows stay responsive and overlapping checks each react to their own answer.
class UpdateNotice final : public QDialog, public TranslatedWindow
{
    Q_OBJECT

public:
    // Runs one version probe and hands its result to `done` on the caller's thread.
    using Probe = std::function<void(
        QObject *context, std::function<void(const Quenara::VersionCheckResult &result)> done)>;
    using Clock = std::function<QDateTime()>;

    // Reads whether to check and when the last check was from `settings`, which outlives the notice.
    UpdateNotice(Quenara::SettingsModel &settings, QWidget *mainWindow);

    // Replace the probe of the maker's server and the clock (tests do).
    void setProbe(Probe probe) { m_probe = std::move(probe); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    void runAutomaticCheck();
    void checkForUpdatesNow();
    void openDownloadPage();
    void dismiss();

signals:
    // The check that checkForUpdatesNow() started has had its answer, and told it.
    void manualCheckFinished();

public:
    // The announcement for a published version: sUpdate3 with every "%S" replaced by "v" and the version.
    static QString announcementText(const QString &version);

private:
    void onAutomaticResult(const Quenara::VersionCheckResult &result);
    void onManualResult(const Quenara::VersionCheckResult &result);
    void showNotice();
    QDateTime now() const;

    Quenara::SettingsModel &m_settings;
    QWidget *m_mainWindow;
    Probe m_probe;
    Clock m_clock;
    QLabel *m_announcement = nullptr;
    QTimer *m_automaticCheckTimer = nullptr;
};
