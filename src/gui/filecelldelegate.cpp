/*
 * Paints a file cell in two passes: the view's style draws the background, selection and focus,
 * then the picture and two text lines go on top. Name, picture and media text come from the model
 * through its display, decoration and media-text roles, so nothing is kept here between calls. The
 * row height and the painting share the same margin and font metrics, and have to change together.
 */
#include "filecelldelegate.h"

#include "filelistmodel.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

int FileCellDelegate::rowHeight(const QFontMetrics &metrics)
{
    // The two extra pixels are slack: with a 16 pixel font this gives 32 + 6 + 2 = 40, and
    // painting takes the margins off again, leaving 34 for 32 pixels of text.
    return 2 * metrics.height() + 2 * Margin + 2;
}

QSize FileCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only the width is the base class's answer; the height is fixed so that a row stays equally
    // high with or without a picture or second line.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight(option.fontMetrics));
    return size;
}

void FileCellDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    // The selection and focus as the view draws them, without the text and icon drawn here.
    const QString name = cell.text;
    // The text was copied first, because clearing it here is what stops the style from drawing it
    // a second time.
    cell.text.clear();
    cell.icon = QIcon();
    cell.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

    const QRect area = option.rect.adjusted(Margin, Margin, -Margin, -Margin);
    const QRect pictureBox(area.left(), area.top(), PictureWidth, area.height());
    painter->save();
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.typeId() == QMetaType::QPixmap) {
        // A frame: as large as the box allows, its shape kept, in the box's middle.
        const QPixmap picture = decoration.value<QPixmap>();
        // A 160 x 90 frame in a 58 x 34 box becomes 58 x 32; one smaller than the box is enlarged.
        QSize shown = picture.size().scaled(pictureBox.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), shown);
        target.moveCenter(pictureBox.center());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(target, picture);
    } else if (decoration.canConvert<QIcon>()) {
        const QIcon icon = decoration.value<QIcon>();
        QRect target(0, 0, IconSide, IconSide);
        target.moveCenter(pictureBox.center());
        icon.paint(painter, target, Qt::AlignCenter,
            option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);
    }

    // The text starts at the same place whatever the picture's size, so names line up down the
    // column.
    const QRect text = area.adjusted(PictureWidth + 2 * Margin, 0, 0, 0);
    const QFontMetrics &metrics = option.fontMetrics;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled
        ? (option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive)
        : QPalette::Disabled;
    const QColor ink = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QRect first(text.left(), text.top(), text.width(), metrics.height());
    painter->setPen(ink);
    painter->drawText(
        first, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(name, Qt::ElideMiddle, first.width()));
    const QString media = index.data(FileListModel::MediaTextRole).toString();
    if (!media.isEmpty()) {
        QColor faint = ink;
        if (!selected)
            faint.setAlphaF(0.65f);
        painter->setPen(faint);
        const QRect second = first.translated(0, metrics.height());
        painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(media, Qt::ElideRight, second.width()));
    }
    // Undoes the pen and the smoothing hint, which would otherwise carry over to whatever the view
    // paints next.
    painter->restore();
}
