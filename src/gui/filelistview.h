#pragma once

#include <QTableView>

class FileListModel;

// The file list as the user handles it: the designed columns and row height, the Delete key, a
// double-click on a row and its context menu. The Status column is as wide as its longest status (never
// below the designed width, never above three fifths of the list) until the user drags its divider; the
// File column takes the rest, and each cuts its text in the middle. What the user asks for comes out as
// signals; the main window carries it out.
class FileListView final : public QTableView
{
    Q_OBJECT

public:
    FileListView(FileListModel *model, QWidget *parent);

    QList<int> selectedRowNumbers() const;
    // The hint painted over the empty list.
    QString placeholderText() const { return m_placeholder; }
    void setPlaceholderText(const QString &text);

    static constexpr int DesignedStatusWidth = 180;
    static constexpr int MinimumFileWidth = 120;

signals:
    void removeRequested();
    void messagesRequested(int row);
    void outputRequested(int row);
    void folderRequested(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showRowMenu(const QPoint &position);
    // Widens the status to the longest of `first` to `last`; a full count (which may narrow it) when
    // `first` is negative.
    void measureStatuses(int first = -1, int last = -1);
    // measureStatuses() of every row, when the event loop comes back.
    void measureAllStatuses();
    void fitColumns();

    FileListModel *m_model;
    QString m_placeholder;
    // The width the longest status asks for.
    int m_widestStatus = 0;
    // The Status width the user chose by dragging the divider; 0 until then.
    int m_chosenStatusWidth = 0;
    bool m_fitting = false;
    bool m_measurePending = false;
};
