#pragma once

#include "conversion/liststate.h"

#include <QObject>
#include <QTimer>

class FileListModel;

// Keeps the file list on disk as it changes (ListState), so that the next start after a crash, a kill or a
// power cut shows it again. Changes come in bursts (a drop of a thousand files, every row of a batch
// changing state), so they are written together a moment after the last one, and once more when the
// keeper goes. What went wrong with the kept file, and a list that cannot be saved, are put in words for
// the window to show (once for a save that keeps failing).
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

    // What restore() found wrong with the kept file, in words; empty when nothing was.
    QString restoreNote() const;

signals:
    // The list could not be saved, in words; said once until a save succeeds again.
    void cannotSave(const QString &note);

private:
    void scheduleSave();

    FileListModel *m_list;
    Quenara::ListState m_state;
    QTimer m_timer;
    bool m_restoring = false;
    bool m_saveFailureTold = false;
};
