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
    connect(list, &QAbstractItemModel::dataChanged, this, &ListKeeper::scheduleSave);
}

ListKeeper::~ListKeeper()
{
    if (m_timer.isActive())
        saveNow();
}

int ListKeeper::restore()
{
    const QList<ListState::Row> rows = m_state.load();
    QStringList paths;
    QHash<QString, RowState> states;
    for (const ListState::Row &row : rows) {
        paths.append(row.path);
        states.insert(row.path, row.state);
    }
    m_restoring = true;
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
    if (!m_restoring && !m_timer.isActive())
        m_timer.start();
}

void ListKeeper::saveNow()
{
    m_timer.stop();
    QList<ListState::Row> rows;
    rows.reserve(m_list->rowCount());
    for (int row = 0; row < m_list->rowCount(); ++row)
        rows.append({m_list->path(row), m_list->state(row)});
    m_state.save(rows);
}
