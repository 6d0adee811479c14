#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

namespace Quenara {

// The path of the one key every setting lives under, as the registry names it.
inline const QString SettingsKeyPath = QStringLiteral("\\Software\\Halvex\\Quenara\\");

// A stored value could not be read with the type asked for, or could not be written. The message names
// the value; it ends the handler that asked and is shown to the user.
class SettingsError final : public std::runtime_error
{
public:
    SettingsError(const QString &message, const QString &valueName);

    QString message() const { return m_message; }
    QString valueName() const { return m_valueName; }

private:
    QString m_message;
    QString m_valueName;
};

// The store of named values under the settings key, by stored name; the typed table in settings.h sits on
// top of it. Each operation opens the store, does its one read or write and closes it again: every read
// sees what is stored at that moment (unless a ReadingSnapshot holds one reading for a whole load). The
// settings file's values are kept in memory only as a read cache tied to the file's stamp (inode, size,
// modification and change times): the file is parsed again as soon as any of them differs, as any write to
// it, by this program or another, makes them. When the store cannot be opened, readers give their defaults,
// the existence test gives false and writers write nothing, all without a word.
//
// A write is stored at once when the settings file's lock is free. When another program holds it, the
// thread that writes does not wait for it (on the application's thread): the value waits in an ordered
// list, in place of an earlier write of the same value, and this program's reads see it at once. The
// list is stored, in its order, as soon as a timer on the event loop finds the lock free, before the next
// write, and when the application ends (waiting for the lock a while then). A thread without the
// application's event loop waits for the lock as long as the application's end would.
namespace SettingsStore {

bool contains(const QString &name);
void writeFlag(const QString &name, bool value);
void writeText(const QString &name, const QString &value);
void writeInteger(const QString &name, qint32 value);
// 1 when the value is absent.
qint32 readInteger(const QString &name);
// Empty when the value is absent; the text ends at its first zero character.
QString readText(const QString &name);
// False when the value is absent; any nonzero integer is true.
bool readFlag(const QString &name);

// How many written values wait for the settings file's lock.
int pendingWrites();
// Stores the waiting values, waiting for the lock at most `lockWaitMs`; true when none is left waiting.
bool flushPendingWrites(int lockWaitMs);

// While one exists, every read is answered from a single reading of the store, taken when it was made
// (the first, when they are nested): a whole load opens the store once and sees one version of it. Only
// for reads; a write meanwhile is not seen by them.
class ReadingSnapshot final
{
public:
    ReadingSnapshot();
    ~ReadingSnapshot();
    ReadingSnapshot(const ReadingSnapshot &) = delete;
    ReadingSnapshot &operator=(const ReadingSnapshot &) = delete;

private:
    bool m_outermost;
};

// Where the values are kept: the settings file, or the registry key on Windows.
QString location();

// A settings file that could not be used as it is. Damaged: the values that could be read are used, and
// a copy of what was read is kept beside it (`keptCopy`, empty when it could not be written) before
// anything is written over it. Unreadable: it exists but cannot be read (or is not a regular file), so
// every value reads as absent.
struct Problem
{
    enum Kind { Damaged, Unreadable } kind;
    QString settingsFile;
    QString keptCopy;
};
// Told once per run for each kind of problem, when it is first met.
using ProblemHandler = std::function<void(const Problem &problem)>;
void setProblemHandler(ProblemHandler handler);

} // namespace SettingsStore

} // namespace Quenara
