#pragma once

#include <QLockFile>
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
class PartialOutputJournal final
{
public:
    // `folder`: where the notes are kept, one per running copy.
    explicit PartialOutputJournal(const QString &folder = defaultFolder());
    ~PartialOutputJournal();

    static QString defaultFolder();
    // Removes the temporary files that copies no longer running left behind, and ends the converters they
    // left running; returns how many files it removed.
    static int removeLeftovers(const QString &folder = defaultFolder());

    void add(const QString &partialPath);
    void remove(const QString &partialPath);
    // The converter's process group, noted while it runs: what it started may outlive a killed copy.
    void addGroup(qint64 groupId);
    void removeGroup(qint64 groupId);
    // The environment line every converter of this copy carries, so that the next copy recognises what
    // this one left running (see ProcessGroup::killMarked).
    QByteArray marker() const { return m_marker; }

private:
    void write();

    QString m_folder;
    QString m_notePath;
    QByteArray m_marker;
    QList<qint64> m_groups;
    std::unique_ptr<QLockFile> m_lock;
    QStringList m_paths;
};

} // namespace Quenara
