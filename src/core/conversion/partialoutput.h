#pragma once

#include "platform/processlock.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace Quenara {

// The converter writes into a temporary file beside the final one; only a successful conversion renames
// it to its final name. The temporary name starts with a dot and keeps the profile's extension last, so
// the converter still picks the container from it.
QString partialOutputPath(const QString &finalPath);
bool isPartialOutputName(const QString &fileName);

// The temporary files of one running copy of the program, written down before the converter starts so
// that a copy killed mid-conversion leaves a note of what to remove. The next copy to start removes what
// dead copies left behind.
//
// Each note is sealed with a secret kept in the notes folder (readable by its owner only), over the
// note's own name and content; the converters of a copy carry an environment marker derived from the
// same secret and the note's name. The sweep acts only on notes whose seal is right, kills only
// processes that carry that note's marker, and removes only temporary names of our own shape
// (see isPartialOutputName): a note planted by someone else, or another copy's note copied under a new
// name, makes it kill or remove nothing.
class PartialOutputJournal final
{
public:
    // `folder`: where the notes are kept, one per running copy.
    explicit PartialOutputJournal(const QString &folder = defaultFolder());
    // Paths whose file is still there, and groups still running, stay noted for the next start.
    ~PartialOutputJournal();

    static QString defaultFolder();
    // Whether notes can be kept in `folder` (made when missing). When they cannot, a run still removes its
    // own partial output when it ends or is stopped, but what a killed copy leaves stays: the user is told.
    enum class FolderState { Usable, NotAFolder, CannotBeCreated, NotWritable };
    static FolderState folderState(const QString &folder = defaultFolder());
    // The words for a folder that is not usable, naming the folder.
    static QString folderProblemText(const QString &folder, FolderState state);
    // Removes the temporary files that copies no longer running left behind, and ends the converters they
    // left running; returns how many files it removed. A file that cannot be removed yet (its folder is
    // read-only) stays noted, and a later start removes it once it can.
    static int removeLeftovers(const QString &folder = defaultFolder());

    void add(const QString &partialPath);
    // Forgets the path, whether or not a file is left under it.
    void remove(const QString &partialPath);
    // Forgets the path only if no file is left under it (then true); otherwise it stays noted, so that
    // the next start removes what could not be removed now. The group of the converter that wrote it, when
    // given (not 0), is forgotten in the same write: it has ended.
    bool settle(const QString &partialPath, qint64 endedGroup = 0);
    // The converter's process group, noted while it runs: what it started may outlive a killed copy.
    void addGroup(qint64 groupId);
    void removeGroup(qint64 groupId);
    // Around the start of a process that carries the marker, while its group is not yet known: the note
    // is on disk for that moment too, so a copy killed in it leaves a note whose marker the next start
    // looks for in every process.
    void beginMarkedStart();
    void endMarkedStart();
    // The environment line every converter of this copy carries, so that the next copy recognises what
    // this one left running (see ProcessGroup::killMarked).
    QByteArray marker() const { return m_marker; }

private:
    void write();

    QString m_folder;
    QString m_name;
    QString m_notePath;
    QByteArray m_key;
    QByteArray m_marker;
    QList<qint64> m_groups;
    int m_markedStarts = 0;
    std::unique_ptr<ProcessLock> m_lock;
    QStringList m_paths;
};

} // namespace Quenara
