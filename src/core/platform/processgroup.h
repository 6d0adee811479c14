#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace Quenara {

// The converter runs in a process group of its own, so that whatever it starts itself can be ended with
// it and nothing it started outlives its run.
namespace ProcessGroup {

// Called in the child between fork and exec: makes it the leader of a new group, and has the system end
// it when the program that started it dies, even by SIGKILL.
void becomeLeaderInChild();

// Ends every process of the group at once; best effort.
void kill(qint64 groupId);

// Holds every process of the group where it stands (SIGSTOP), and lets it go on (SIGCONT); best effort.
void pause(qint64 groupId);
void resume(qint64 groupId);

// Whether a process of the group still runs (processes that have ended and wait to be reaped do not
// count).
bool isAlive(qint64 groupId);

// Ends the processes of the group whose environment holds `marker` (a "NAME=value" line): what a killed
// copy of the program left running, recognised even when the group's number has since been reused.
void killMarked(qint64 groupId, const QByteArray &marker);

// Ends every process of this user whose environment holds `marker`, whatever its group: what a copy
// killed between starting a converter and noting its group left running, or what left the group.
void killEveryMarked(const QByteArray &marker);

} // namespace ProcessGroup

} // namespace Quenara
