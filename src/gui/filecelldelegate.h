#pragma once

#include <QStyledItemDelegate>

// Draws a File cell: the row's picture (a frame of a video, a sound icon, or the file type's icon) in a
// box of its own, then the name and folder on the first line and what a look at the file found (its
// length and picture size, or why FFmpeg cannot read it) on the second, each cut where the cell ends.
class FileCellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The box the picture is drawn in, and the room around the text lines.
    static constexpr int PictureWidth = 58;
    static constexpr int Margin = 3;
    static constexpr int IconSide = 16;

    // The height of a row: two lines of text in `metrics`, and room around them.
    static int rowHeight(const QFontMetrics &metrics);

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
