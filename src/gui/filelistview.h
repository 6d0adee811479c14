#pragma once

#include <QTableView>

class FileListModel;

// The file list as the user handles it: the designed columns and row height, the Delete key, a
// double-click on a row and its context menu. What the user asks for comes out as signals; the main
// window carries it out.
class FileListView final : public QTableView
{
    Q_OBJECT

public:
    FileListView(FileListModel *model, QWidget *parent);

    QList<int> selectedRowNumbers() const;

signals:
    void removeRequested();
    void messagesRequested(int row);
    void outputRequested(int row);
    void folderRequested(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showRowMenu(const QPoint &position);

    FileListModel *m_model;
};
