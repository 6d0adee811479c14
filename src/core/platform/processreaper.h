#pragma once

#include <QtGlobal>

class QProcess;

namespace Quenara {

// Takes the processes their owners are done with and lets them go without waiting on the caller's
// thread. A process still running is killed (with its process group, when it leads one) and its
// QProcess is deleted only once the process has been reaped: deleting it earlier would have ~QProcess
// wait for it, up to 30 s. At the program's exit the processes still going are waited for a bounded
// time (ExitWaitMs in all); any left after that are let go.
namespace ProcessReaper {

inline constexpr int ExitWaitMs = 3000;

// `process` becomes the reaper's: its connections are cut, it loses its parent, and it is killed if it
// runs; `groupId` (its process group, 0 for none) is ended with it. Returns at once.
void reap(QProcess *process, qint64 groupId = 0);

// How many processes given to reap() have not finished yet.
int pending();

// Waits up to `limitMs` in all for the pending processes to finish, deleting each one that has; true
// when none is left. Blocks: only for the program's end (the reaper calls it itself as the application
// object goes) and for tests.
bool waitForPending(int limitMs);

} // namespace ProcessReaper

} // namespace Quenara
