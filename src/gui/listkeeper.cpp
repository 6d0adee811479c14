/*
 * Mirrors the file list to disk and back. Signals of the model start a one-shot timer, whose end
 * writes the whole list through ListState; restore() goes the other way and holds those signals
 * off while it fills the model. A failed save is reported by a signal, a faulty load by
 * restoreNote(), which reads the report that the load left in the state object.
 */
#include "listkeeper.h"

#include "filelistmodel.h"

#include <QHash>

using namespace Quenara;

ListKeeper::ListKeeper(FileListModel *list, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_state(folder)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(SaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &ListKeeper::saveNow);
    connect(list, &QAbstractItemModel::rowsInserted, this, &ListKeeper::scheduleSave);
    connect(list, &QAbstractItemModel::rowsRemoved, this, &ListKeeper::scheduleSave);
    connect(list, &QAbstractItemModel::modelReset, this, &ListKeeper::scheduleSave);
    connect(list, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
            // What a look at a file found is learnt again at the next start, not kept.
            if (!roles.contains(FileListModel::MediaTextRole))
                scheduleSave();
        });
}

// The save reads the rows from the list, so the list must still exist here when a change is
// pending.
ListKeeper::~ListKeeper()
{
    // The window is going: a last save that fails has no one left to tell.
    blockSignals(true);
    if (m_timer.isActive())
        saveNow();
}

int ListKeeper::restore()
{
    const QList<ListState::Row> rows = m_state.load();
    QStringList paths;
    // Keyed by path because rows may be dropped on the way in, which would shift a match by
    // position. For a path kept twice, the later state replaces the earlier one.
    QHash<QString, RowState> states;
    for (const ListState::Row &row : rows) {
        paths.append(row.path);
        states.insert(row.path, row.state);
    }
    // Adding rows and setting their states signals changes like a user's edits; the flag stops
    // them from starting the timer halfway through.
    m_restoring = true;
    // Rows already in the list keep their states and are not counted: with 2 listed and 3 added,
    // rows 2 to 4 are set and 3 is returned.
    const int first = m_list->rowCount();
    m_list->appendFiles(paths);
    // appendFiles leaves out a path listed twice; the states follow the rows that were added.
    for (int row = first; row < m_list->rowCount(); ++row)
        m_list->setState(row, states.value(m_list->path(row)));
    m_restoring = false;
    // The file then says what the list shows (a row that was converting is Not started now).
    scheduleSave();
    return m_list->rowCount() - first;
}

void ListKeeper::scheduleSave()
{
    // A running timer is not started again, so a steady stream of changes cannot put the save off:
    // changes at 0, 200 and 400 ms are all written at about 500 ms.
    if (!m_restoring && !m_timer.isActive())
        m_timer.start();
}

void ListKeeper::saveNow()
{
    // A direct call takes over the pending save; otherwise the timer would write the same list
    // again.
    m_timer.stop();
    QList<ListState::Row> rows;
    rows.reserve(m_list->rowCount());
    for (int row = 0; row < m_list->rowCount(); ++row)
        rows.append({m_list->path(row), m_list->state(row)});
    if (m_state.save(rows)) {
        // A success arms the message again: two failures in a row tell once, but a failure after a
        // later success tells anew.
        m_saveFailureTold = false;
    } else if (!m_saveFailureTold) {
        m_saveFailureTold = true;
        emit cannotSave(QStringLiteral("The list cannot be kept in %1 (%2). Quenara goes on, but after a "
                                       "crash or a restart the list will not come back.")
                            .arg(m_state.filePath(), m_state.saveError()));
    }
}

QString ListKeeper::restoreNote() const
{
    using Problem = ListState::LoadReport::Problem;
    const ListState::LoadReport &report = m_state.loadReport();
    const QString file = m_state.filePath();
    QString note;
    switch (report.problem) {
    case Problem::None:
        return {};
    case Problem::NotRegularFile:
        note = QStringLiteral("The kept list %1 is not a regular file and was not read.").arg(file);
        break;
    case Problem::Unreadable:
        note = QStringLiteral("The kept list %1 cannot be read (%2).").arg(file, report.reason);
        break;
    case Problem::TooLarge:
        note = QStringLiteral("The kept list %1 is larger than %2 MiB and was not read.")
                   .arg(file)
                   .arg(ListState::MaxBytes / (1024 * 1024));
        break;
    case Problem::NotAList:
        note = QStringLiteral("The kept list %1 was damaged; no row could be read from it.").arg(file);
        break;
    // The counts are independent, so one note can carry up to three lines; a count of zero adds
    // none.
    case Problem::RowsChanged:
        note = QStringLiteral("The kept list %1 could not be restored as it was:").arg(file);
        if (report.rowsBeyondBound > 0)
            note += QStringLiteral("\n- %1 rows beyond the first %2 were left out.")
                        .arg(report.rowsBeyondBound)
                        .arg(ListState::MaxRows);
        if (report.rowsWithoutPath > 0)
            note += QStringLiteral("\n- %1 rows without a file name were left out.")
                        .arg(report.rowsWithoutPath);
        if (report.rowsMadeReady > 0)
            note += QStringLiteral("\n- %1 rows in a state this version does not know are shown as Ready.")
                        .arg(report.rowsMadeReady);
        break;
    }
    // Reached for every problem, since only None returns early: the note always ends with what
    // became of the old file.
    if (report.keptCopy.isEmpty())
        note += QStringLiteral("\n\nIt could not be moved aside.");
    else
        note += QStringLiteral("\n\nThe file as it was is kept as %1.").arg(report.keptCopy);
    return note;
}
