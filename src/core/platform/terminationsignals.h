#pragma once

#include <QObject>

class QSocketNotifier;

namespace Quenara {

// Hands SIGINT, SIGTERM and SIGHUP (Ctrl+C, a logout or kill, a closed terminal) to the event loop as
// `received`, so that the program can end a conversion cleanly instead of dying in the middle of it.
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
};

} // namespace Quenara
