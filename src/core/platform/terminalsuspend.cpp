#include "terminalsuspend.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Quenara {

namespace {

#ifdef Q_OS_UNIX
int g_suspendPipe[2] = {-1, -1};

void onSuspendSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_suspendPipe[1], &byte, 1);
}
#endif

} // namespace

TerminalSuspend::TerminalSuspend(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    struct sigaction previous
    {
    };
    // `nohup` and some job controls ask for SIGTSTP to be ignored: it stays so.
    if (::sigaction(SIGTSTP, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
        return;
    if (g_suspendPipe[0] >= 0 || ::pipe(g_suspendPipe) != 0)
        return;
    for (const int end : g_suspendPipe)
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(g_suspendPipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_suspendPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminalSuspend::onReadable);
    install();
#endif
}

TerminalSuspend::~TerminalSuspend()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    if (m_handled)
        ::signal(SIGTSTP, SIG_DFL);
    delete m_notifier;
    ::close(g_suspendPipe[0]);
    ::close(g_suspendPipe[1]);
    g_suspendPipe[0] = g_suspendPipe[1] = -1;
#endif
}

void TerminalSuspend::install()
{
#ifdef Q_OS_UNIX
    struct sigaction action
    {
    };
    action.sa_handler = onSuspendSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_handled = ::sigaction(SIGTSTP, &action, nullptr) == 0;
#endif
}

void TerminalSuspend::suspendSelf()
{
#ifdef Q_OS_UNIX
    if (!m_handled) {
        ::raise(SIGSTOP);
        return;
    }
    // The default action stops the program; it goes on from here when it is continued.
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    install();
#endif
}

void TerminalSuspend::onReadable()
{
#ifdef Q_OS_UNIX
    char bytes[16];
    // Several Ctrl+Z pressed meanwhile count as one.
    if (::read(g_suspendPipe[0], bytes, sizeof bytes) > 0)
        emit suspendRequested();
#endif
}

} // namespace Quenara
