#pragma once

#include "rowstate.h"

#include <QList>
#include <QString>

namespace Quenara {

// The window's file list as it stands (each source's path and its row's state), kept in the user's state
// folder so that a crash, a kill, a logout or a power cut does not lose a long batch. Written whole to a
// new file that then takes the old one's place (a cut leaves the old list or the new one; a link in its
// place is replaced, never written through), and only when it has changed. Bounded: at most MaxRows rows
// and MaxBytes bytes are kept; a longer list keeps its first rows.
//
// Only a regular file is read, and never so that the open can wait (a FIFO in its place would). What can
// be kept of a damaged list is kept (its first MaxRows rows; a row whose state this version does not know
// as Ready), and the file as it was is moved aside to a numbered copy that no later damage replaces
// ("list.json.damaged", "list.json.damaged.2", ...). load() says what it found, for the window to tell.
class ListState final
{
public:
    struct Row
    {
        QString path;
        RowState state;
        bool operator==(const Row &) const = default;
    };

    // What the last load() found wrong with the kept file.
    struct LoadReport
    {
        enum class Problem {
            None,
            // A FIFO, a device, a folder: not read.
            NotRegularFile,
            // The system refused it; `reason` says why.
            Unreadable,
            // Larger than MaxBytes: not read.
            TooLarge,
            // Not a list this version reads: no row could be kept.
            NotAList,
            // A list, but not every row could be kept as it was (see the counts).
            RowsChanged,
        };
        Problem problem = Problem::None;
        QString reason;
        // Rows beyond MaxRows, and rows without a file name: left out.
        qsizetype rowsBeyondBound = 0;
        qsizetype rowsWithoutPath = 0;
        // Rows whose state this version does not know: kept as Ready.
        qsizetype rowsMadeReady = 0;
        // Where the file as it was now lies; empty when nothing was wrong or it could not be moved.
        QString keptCopy;
    };

    static constexpr qsizetype MaxRows = 100000;
    static constexpr qint64 MaxBytes = 32 * 1024 * 1024;

    // $XDG_STATE_HOME/quenara, or ~/.local/state/quenara.
    static QString defaultFolder();

    explicit ListState(const QString &folder = defaultFolder());

    QString filePath() const;
    // Where a damaged file is set aside: the first copy, then numbered ones up to MaxDamagedCopies.
    QString damagedFilePath(int number = 1) const;
    static constexpr int MaxDamagedCopies = 1000;

    // The kept list, as a new start shows it: rows that were converting or paused when the program ended
    // are Interrupted, rows still waiting are NotStarted; every other state stays. No file, or an empty one,
    // is an empty list.
    QList<Row> load();
    const LoadReport &loadReport() const { return m_report; }
    // Writes the list unless it is what was last written or loaded; false when it could not be written,
    // with the system's reason in saveError().
    bool save(const QList<Row> &rows);
    QString saveError() const { return m_saveError; }

    // What a row's state becomes when the list is read again at the next start.
    static RowState restoredState(const RowState &state);
    // Whether "Convert remaining" converts a row in this state: one that never had its turn, or whose
    // turn was cut short (Ready, NotStarted, Stopped, Interrupted).
    static bool isRemaining(const RowState &state);

private:
    QByteArray encode(const QList<Row> &rows) const;
    QList<Row> readRows(const QByteArray &content);
    // Ends a load that found `problem`: the file moves aside, the report tells where.
    void setAside(LoadReport::Problem problem, const QString &reason = {});

    QString m_folder;
    LoadReport m_report;
    QString m_saveError;
    QByteArray m_lastWritten;
    bool m_known = false;
};

} // namespace Quenara
