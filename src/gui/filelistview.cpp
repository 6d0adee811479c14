#include "filelistview.h"

#include "filelistmodel.h"
#include "settings/languagetexts.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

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
    verticalHeader()->setDefaultSectionSize(19);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    setColumnWidth(FileListModel::FileColumn, 496);
    setColumnWidth(FileListModel::StatusColumn, 180);
    // The path takes what the status leaves, as the window grows or a scroll bar comes, and is cut in
    // its middle rather than scrolled sideways.
    horizontalHeader()->setSectionResizeMode(FileListModel::FileColumn, QHeaderView::Stretch);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
