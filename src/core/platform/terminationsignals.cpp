#include "terminationsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Quenara {

namespace {

#ifdef Q_OS_UNIX
int g_pipe[2] = {-1, -1};
constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The first signal that came while no instance was there to take it.
volatile sig_atomic_t g_untaken = 0;

void onSignal(int signalNumber)
{
    if (g_pipe[1] < 0) {
        if (g_untaken == 0)
            g_untaken = signalNumber;
        return;
    }
    const char byte = char(signalNumber);
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
}

// Installs onSignal for every handled signal that was not ignored when the program started; returns
// the signals it now handles.
QList<int> catchHandledSignals()
{
    QList<int> handled;
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : HandledSignals) {
        // A signal ignored when the program started stays ignored: `nohup` and a shell's background jobs
        // ask for exactly that, and a closed terminal must not end their batch.
        struct sigaction previous
        {
        };
        if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(number, &action, nullptr) == 0)
            handled.append(number);
    }
    return handled;
}
#endif

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    ::signal(SIGPIPE, SIG_IGN);
    if (g_pipe[0] >= 0 || ::pipe(g_pipe) != 0)
        return;
    ::fcntl(g_pipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_pipe[1], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
    m_handled = catchHandledSignals();
    // A signal that came before this instance is its first.
    if (const int untaken = g_untaken) {
        g_untaken = 0;
        const char byte = char(untaken);
        [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    }
#endif
}

void TerminationSignals::catchFromStart()
{
#ifdef Q_OS_UNIX
    catchHandledSignals();
    sigset_t handled;
    sigemptyset(&handled);
    for (int number : HandledSignals)
        sigaddset(&handled, number);
    ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
#endif
}

void TerminationSignals::endByUntakenSignal()
{
#ifdef Q_OS_UNIX
    if (const int untaken = g_untaken) {
        ::signal(untaken, SIG_DFL);
        ::raise(untaken);
    }
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    for (int number : std::as_const(m_handled))
        ::signal(number, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
}

void TerminationSignals::onReadable()
{
#ifdef Q_OS_UNIX
    char byte = 0;
    if (::read(g_pipe[0], &byte, 1) == 1)
        emit received(int(byte));
#endif
}

} // namespace Quenara
