#pragma once

#include <QStyledItemDelegate>

// Draws the status of a row being converted as a progress bar filled to the row's share done, with the
// status written on it; every other cell as the view would. Several rows convert at once, each with its
// own bar.
class RowProgressDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
