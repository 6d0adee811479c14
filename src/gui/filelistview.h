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
    // The hint painted over the empty list.
    QString placeholderText() const { return m_placeholder; }
    void setPlaceholderText(const QString &text);

signals:
    void removeRequested();
    void messagesRequested(int row);
    void outputRequested(int row);
    void folderRequested(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showRowMenu(const QPoint &position);

    FileListModel *m_model;
    QString m_placeholder;
};
