#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace Quenara {

// Hands SIGINT, SIGTERM and SIGHUP (Ctrl+C, a logout or kill, a closed terminal) to the event loop as
// `received`, so that the program can end a conversion cleanly instead of dying in the middle of it.
// A signal that was ignored when the program started (`nohup`, a shell's background job) stays ignored.
// SIGPIPE is ignored: writing to a closed terminal or pipe fails, it does not end the program.
// One instance at a time; the default actions come back when it is destroyed.
class TerminationSignals final : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Catches the signals from the program's first moment, before any instance exists: one that comes
    // while the program is still reading its options and files is kept and handed to the first instance
    // (as `received`, once the event loop runs), instead of ending the program with nothing said. Signals
    // a parent blocked are let through; signals ignored at start stay ignored. Call it first in main().
    static void catchFromStart();
    // A signal caught by catchFromStart() that no instance took: the caller ends the program the way that
    // signal would have (its default action restored and raised). Nothing happens when there is none.
    static void endByUntakenSignal();

signals:
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    // The signals this instance handles, to give back their default action.
    QList<int> m_handled;
};

} // namespace Quenara
