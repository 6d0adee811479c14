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

signals:
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    // The signals this instance handles, to give back their default action.
    QList<int> m_handled;
};

} // namespace Quenara
