/*
 * Paints a cell that has a progress value in two layers, first the ordinary item without its text,
 * then a progress bar carrying that text. A cell without the value goes to the base class
 * unchanged.
 */
#include "rowprogressdelegate.h"

#include "filelistmodel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

void RowProgressDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant percent = index.data(FileListModel::ProgressRole);
    if (!percent.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    // The row's selection shows around the bar.
    cell.text.clear();
    // The text is cleared by now, or it would be drawn a second time beneath the bar.
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

    QStyleOptionProgressBar bar;
    bar.initFrom(view);
    bar.state = option.state | QStyle::State_Horizontal;
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = percent.toInt();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    // A cell 100 pixels wide has a bar of 96 and leaves 88 for the text; a very narrow one is held
    // at 0.
    bar.text = option.fontMetrics.elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, qMax(0, bar.rect.width() - 8));
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, view);
}
