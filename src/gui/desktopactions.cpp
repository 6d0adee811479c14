#include "desktopactions.h"

#include "desktop.h"
#include "settings/languagetexts.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace {

#ifndef Q_OS_WIN
QDBusMessage loginManagerCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"), method);
}

// The words of an error answer, for the user: its message when it has one, its name otherwise.
QString errorReason(const QDBusMessage &answer)
{
    return answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage();
}

// Bounded: the answer comes at once from a working logind; a hung bus must not hold the window long.
constexpr int LoginManagerTimeoutMs = 10000;
#endif

using PowerOffAnswer = DesktopEndOfBatchActions::Seams::PowerOffAnswer;

// Reached only through the constructor without seams, which the program itself uses.
PowerOffAnswer askSystemCanPowerOff()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("yes"), {}};
#else
    const QDBusMessage answer = QDBusConnection::systemBus().call(
        loginManagerCall(QStringLiteral("CanPowerOff")), QDBus::Block, LoginManagerTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage)
        return {{}, errorReason(answer)};
    return {answer.arguments().value(0).toString(), {}};
#endif
}

// Why the power-off cannot be asked for; empty when it can.
QString refusalIn(const PowerOffAnswer &answer)
{
    if (!answer.error.isEmpty())
        return answer.error;
    // "challenge": allowed once the user proves who they are; the request itself says whether it went.
    if (answer.verdict == QStringLiteral("yes") || answer.verdict == QStringLiteral("challenge"))
        return {};
    return QStringLiteral("the system does not allow it (logind answers \"%1\")").arg(answer.verdict);
}

QString requestSystemPowerOff()
{
#ifdef Q_OS_WIN
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    if (!ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0))
        return QStringLiteral("Windows refused (error %1)").arg(qulonglong(GetLastError()));
    return {};
#else
    // Not interactive: a batch that ends while nobody watches must not wait for a password prompt.
    QDBusMessage powerOff = loginManagerCall(QStringLiteral("PowerOff"));
    powerOff << false;
    const QDBusMessage answer
        = QDBusConnection::systemBus().call(powerOff, QDBus::Block, LoginManagerTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage ? QString() : errorReason(answer);
#endif
}

bool machineHasAudioOutput()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

DesktopEndOfBatchActions::Seams machineSeams()
{
    DesktopEndOfBatchActions::Seams seams;
    seams.canPowerOff = askSystemCanPowerOff;
    seams.requestPowerOff = requestSystemPowerOff;
    seams.hasAudioOutput = machineHasAudioOutput;
    return seams;
}

} // namespace

DesktopEndOfBatchActions::DesktopEndOfBatchActions()
    : DesktopEndOfBatchActions(machineSeams())
{ }

DesktopEndOfBatchActions::DesktopEndOfBatchActions(Seams seams)
    : m_seams(std::move(seams))
{ }

DesktopEndOfBatchActions::~DesktopEndOfBatchActions()
{
    // A program that ends during the countdown does not power off.
    delete m_countdown.data();
}

void DesktopEndOfBatchActions::powerOff()
{
    // A second batch ending during the countdown joins the one already on screen.
    if (m_countdown)
        return;
    // Asked first: a countdown to a power-off the system will refuse promises what cannot happen.
    if (m_seams.canPowerOff) {
        if (const QString refusal = refusalIn(m_seams.canPowerOff()); !refusal.isEmpty()) {
            tellRefusal(refusal);
            return;
        }
    }
    m_countdown = new PowerOffCountdown(
        [this] { requestPowerOff(); }, m_seams.countdownSeconds, m_seams.countdownStepMs);
    m_countdown->setAttribute(Qt::WA_DeleteOnClose);
    m_countdown->start();
}

void DesktopEndOfBatchActions::requestPowerOff()
{
    if (!m_seams.requestPowerOff)
        return;
    // The machine stays on: the user, who counted on it going off, learns why.
    if (const QString refusal = m_seams.requestPowerOff(); !refusal.isEmpty())
        tellRefusal(refusal);
}

void DesktopEndOfBatchActions::tellRefusal(const QString &reason)
{
    Desktop::instance().showMessage(QMessageBox::Warning,
        Quenara::uiText(QStringLiteral("sPowerOffTitle"), QStringLiteral("Power off")),
        QStringLiteral("The computer could not be switched off: %1").arg(reason));
}

void DesktopEndOfBatchActions::playSound(const QString &wavePath)
{
    // Without an audio output a sound "plays" without ever ending, and an empty file never ends loading;
    // neither is started.
    const QFileInfo file(wavePath);
    if (!m_seams.hasAudioOutput || !m_seams.hasAudioOutput() || !file.isFile() || file.size() == 0) {
        if (m_sound) {
            m_sound->stop();
            m_sound->setSource(QUrl());
        }
        return;
    }
    if (!m_sound)
        m_sound = std::make_unique<QSoundEffect>();
    m_sound->setSource(QUrl::fromLocalFile(wavePath));
    m_sound->play();
}

bool DesktopEndOfBatchActions::soundPlays() const
{
    if (!m_sound)
        return false;
    switch (m_sound->status()) {
    case QSoundEffect::Null:
    case QSoundEffect::Error:
        return false;
    case QSoundEffect::Loading:
        return true;
    case QSoundEffect::Ready:
        break;
    }
    return m_sound->isPlaying();
}

void DesktopEndOfBatchActions::whenSoundEnds(std::function<void()> done)
{
    if (!soundPlays()) {
        done();
        return;
    }
    // Asked once the sound changes (it ends, or fails to load), and at the latest after its longest
    // possible length.
    auto *watch = new QObject(m_sound.get());
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    const auto check = [this, watch, finish](bool force) {
        if (!*finish || (!force && soundPlays()))
            return;
        const auto callback = std::exchange(*finish, nullptr);
        watch->deleteLater();
        callback();
    };
    QObject::connect(m_sound.get(), &QSoundEffect::playingChanged, watch, [check] { check(false); });
    QObject::connect(m_sound.get(), &QSoundEffect::statusChanged, watch, [check] { check(false); });
    QTimer::singleShot(m_seams.maxSoundMs, watch, [check] { check(true); });
}
