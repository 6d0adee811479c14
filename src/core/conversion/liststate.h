#pragma once

#include "rowstate.h"

#include <QList>
#include <QString>

namespace Quenara {

// The window's file list as it stands (each source's path and its row's state), kept in the user's state
// folder so that a crash, a kill, a logout or a power cut does not lose a long batch. Written whole to a
// new file that then takes the old one's place (a cut leaves the old list or the new one), and only when
// it has changed. Bounded: at most MaxRows rows and MaxBytes bytes are kept; a longer list keeps its first
// rows. A file that cannot be read as a list is set aside once (one copy, readable by its owner only) and
// the list starts empty.
class ListState final
{
public:
    struct Row
    {
        QString path;
        RowState state;
        bool operator==(const Row &) const = default;
    };

    static constexpr qsizetype MaxRows = 100000;
    static constexpr qint64 MaxBytes = 32 * 1024 * 1024;

    // $XDG_STATE_HOME/quenara, or ~/.local/state/quenara.
    static QString defaultFolder();

    explicit ListState(const QString &folder = defaultFolder());

    QString filePath() const;
    // Where a damaged file is set aside.
    QString damagedFilePath() const;

    // The kept list, as a new start shows it: rows that were converting, waiting or paused when the
    // program ended are NotStarted; every other state stays. No file, or an empty one, is an empty list.
    QList<Row> load();
    // Writes the list unless it is what was last written or loaded; false when it could not be written.
    bool save(const QList<Row> &rows);

    // What a row's state becomes when the list is read again at the next start.
    static RowState restoredState(const RowState &state);
    // Whether "Convert remaining" converts a row in this state: one that never had its turn, or whose
    // turn was cut short (Ready, NotStarted, Stopped).
    static bool isRemaining(const RowState &state);

private:
    QByteArray encode(const QList<Row> &rows) const;
    void setAside(const QByteArray &content);

    QString m_folder;
    QByteArray m_lastWritten;
    bool m_known = false;
};

} // namespace Quenara
