#include "desktopactions.h"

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

DesktopEndOfBatchActions::DesktopEndOfBatchActions() = default;
DesktopEndOfBatchActions::~DesktopEndOfBatchActions() = default;

void DesktopEndOfBatchActions::powerOff()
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
    ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0);
#else
    // Not interactive: a batch that ends while nobody watches must not wait for a password prompt.
    QDBusMessage powerOff = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PowerOff"));
    powerOff << false;
    QDBusConnection::systemBus().send(powerOff);
#endif
}

void DesktopEndOfBatchActions::playSound(const QString &wavePath)
{
    if (!m_sound)
        m_sound = std::make_unique<QSoundEffect>();
    m_sound->setSource(QUrl::fromLocalFile(wavePath));
    m_sound->play();
}

void DesktopEndOfBatchActions::whenSoundEnds(std::function<void()> done)
{
    const auto playing
        = [this] { return m_sound && (m_sound->isPlaying() || m_sound->status() == QSoundEffect::Loading); };
    if (!playing()) {
        done();
        return;
    }
    // Asked once the sound changes, and at the latest after its longest possible length.
    auto *watch = new QObject(m_sound.get());
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    const auto check = [watch, playing, finish](bool force) {
        if (!*finish || (!force && playing()))
            return;
        const auto callback = std::exchange(*finish, nullptr);
        watch->deleteLater();
        callback();
    };
    QObject::connect(m_sound.get(), &QSoundEffect::playingChanged, watch, [check] { check(false); });
    QObject::connect(m_sound.get(), &QSoundEffect::statusChanged, watch, [check] { check(false); });
    QTimer::singleShot(MaxSoundMs, watch, [check] { check(true); });
}
