#pragma once

#include "conversion/liststate.h"

#include <QObject>
#include <QTimer>

class FileListModel;

// Keeps the file list on disk as it changes (ListState), so that the next start after a crash, a kill or a
// power cut shows it again. Changes come in bursts (a drop of a thousand files, every row of a batch
// changing state), so they are written together a moment after the last one, and once more when the
// keeper goes.
class ListKeeper final : public QObject
{
    Q_OBJECT

public:
    static constexpr int SaveDelayMs = 500;

    ListKeeper(FileListModel *list, const QString &folder, QObject *parent = nullptr);
    ~ListKeeper() override;

    // Appends the kept rows to the list with their restored states; returns how many.
    int restore();
    // Writes a pending change now.
    void saveNow();

private:
    void scheduleSave();

    FileListModel *m_list;
    Quenara::ListState m_state;
    QTimer m_timer;
    bool m_restoring = false;
};
