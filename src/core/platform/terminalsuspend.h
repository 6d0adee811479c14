#pragma once

#include <QObject>

class QSocketNotifier;

namespace Quenara {

// Ctrl+Z in a terminal (SIGTSTP) for a program whose children run in process groups of their own: the
// terminal's signal reaches only the program, so it is handed to the event loop as `suspendRequested`;
// the program holds its children and tidies the terminal, then calls suspendSelf(), which stops the
// program as the shell expects and returns when it is continued (`fg`, `bg`, SIGCONT).
// A SIGTSTP ignored when the program started stays ignored. One instance at a time.
class TerminalSuspend final : public QObject
{
    Q_OBJECT

public:
    explicit TerminalSuspend(QObject *parent = nullptr);
    ~TerminalSuspend() override;

    // Stops the program with the default action of SIGTSTP; returns once it has been continued.
    void suspendSelf();

signals:
    void suspendRequested();

private:
    void install();
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    bool m_handled = false;
};

} // namespace Quenara
