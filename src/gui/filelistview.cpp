#include "filelistview.h"

#include "filecelldelegate.h"
#include "filelistmodel.h"
#include "rowprogressdelegate.h"
#include "settings/languagetexts.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QTimer>

using Quenara::uiText;

FileListView::FileListView(FileListModel *model, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
{
    setModel(model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize({16, 16});
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Two lines a row: the name and folder, and what is known of the file's length and picture.
    verticalHeader()->setDefaultSectionSize(FileCellDelegate::rowHeight(fontMetrics()));
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The divider between the columns can be dragged; the status takes what the file leaves, and both
    // are cut in their middle rather than scrolled sideways.
    horizontalHeader()->setSectionResizeMode(FileListModel::FileColumn, QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setMinimumSectionSize(40);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setColumnWidth(FileListModel::FileColumn, 496);
    setColumnWidth(FileListModel::StatusColumn, DesignedStatusWidth);
    setItemDelegateForColumn(FileListModel::FileColumn, new FileCellDelegate(this));
    setItemDelegateForColumn(FileListModel::StatusColumn, new RowProgressDelegate(this));
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_fitting || column != FileListModel::FileColumn)
            return;
        m_chosenStatusWidth = qMax(1, viewport()->width() - width);
        fitColumns();
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
            // What a look at a file found changes no status.
            if (roles.contains(FileListModel::MediaTextRole))
                return;
            if (bottomRight.row() > topLeft.row())
                measureAllStatuses();
            else
                measureStatuses(topLeft.row(), bottomRight.row());
        });
    connect(model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) { measureStatuses(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, &FileListView::measureAllStatuses);
    connect(model, &QAbstractItemModel::modelReset, this, &FileListView::measureAllStatuses);
    fitColumns();
    setSortingEnabled(false);
    // Tab leaves the list in one step rather than walking its cells.
    setTabKeyNavigation(false);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &FileListView::showRowMenu);
    // A double-click opens what a completed row made.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const Quenara::RowState::Kind kind = m_model->state(index.row()).kind;
        if (kind == Quenara::RowState::Kind::Completed || kind == Quenara::RowState::Kind::Incomplete)
            emit outputRequested(index.row());
    });
}

QList<int> FileListView::selectedRowNumbers() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    return rows;
}

void FileListView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Delete)) {
        emit removeRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

void FileListView::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    viewport()->update();
}

void FileListView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (m_model->rowCount() > 0 || m_placeholder.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(
        viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
}

void FileListView::measureStatuses(int first, int last)
{
    const bool whole = first < 0;
    if (whole) {
        first = 0;
        last = m_model->rowCount() - 1;
    }
    // The cell's margins and a little air, as the delegate draws the text.
    constexpr int Margins = 16;
    int widest = whole ? 0 : m_widestStatus;
    const QFontMetrics metrics = fontMetrics();
    // Most rows of a long list share a few texts: each is measured once.
    QSet<QString> measured;
    for (int row = first; row <= last && row < m_model->rowCount(); ++row) {
        const QString text = m_model->data(m_model->index(row, FileListModel::StatusColumn)).toString();
        if (!measured.contains(text)) {
            measured.insert(text);
            widest = qMax(widest, metrics.horizontalAdvance(text) + Margins);
        }
    }
    if (widest == m_widestStatus)
        return;
    m_widestStatus = widest;
    fitColumns();
}

void FileListView::measureAllStatuses()
{
    // Once for a run of changes (a removal of many rows comes one row at a time).
    if (m_measurePending)
        return;
    m_measurePending = true;
    QTimer::singleShot(0, this, [this] {
        m_measurePending = false;
        measureStatuses();
    });
}

void FileListView::fitColumns()
{
    // A list laid out but not yet shown has its size, but its viewport has not followed yet.
    const int room
        = testAttribute(Qt::WA_PendingResizeEvent) ? width() - 2 * frameWidth() : viewport()->width();
    // Not laid out yet: the designed widths stand.
    if (room < DesignedStatusWidth + MinimumFileWidth)
        return;
    int status = m_chosenStatusWidth > 0
        ? m_chosenStatusWidth
        : qBound(DesignedStatusWidth, m_widestStatus, qMax(DesignedStatusWidth, room * 3 / 5));
    status = qMin(status, room - MinimumFileWidth);
    const int file = qMax(MinimumFileWidth, room - status);
    m_fitting = true;
    setColumnWidth(FileListModel::FileColumn, file);
    // The last column stretches to the edge once the list is shown; before that it is set here.
    setColumnWidth(FileListModel::StatusColumn, room - file);
    m_fitting = false;
}

void FileListView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(FileCellDelegate::rowHeight(fontMetrics()));
}

void FileListView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void FileListView::showRowMenu(const QPoint &position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    const int row = index.row();
    QMenu menu(this);
    QAction *messages
        = menu.addAction(uiText(QStringLiteral("sShowMessages"), QStringLiteral("Show FFmpeg messages")));
    messages->setEnabled(!m_model->messages(row).isEmpty());
    connect(messages, &QAction::triggered, this, [this, row] { emit messagesRequested(row); });
    QAction *file
        = menu.addAction(uiText(QStringLiteral("sOpenOutputFile"), QStringLiteral("Open output file")));
    file->setEnabled(QFileInfo(m_model->output(row)).isFile());
    connect(file, &QAction::triggered, this, [this, row] { emit outputRequested(row); });
    QAction *folder
        = menu.addAction(uiText(QStringLiteral("sOpenOutputFolder"), QStringLiteral("Open output folder")));
    connect(folder, &QAction::triggered, this, [this, row] { emit folderRequested(row); });
    menu.exec(viewport()->mapToGlobal(position));
}
