#pragma once

#include <QIcon>
#include <QPainter>
#include <QPixmap>

// The program's artwork, drawn rather than shipped as images so that it stays sharp and editable.

// The dark 800 x 66 banner: a film strip at the left, the product name in white and `subtitle` below it.
QPixmap bannerPixmap(const QString &subtitle);
// The 60 x 23 thumbs-up button with `caption` beside the thumb, narrowed to fit where it is long.
QPixmap likeButtonPixmap(const QString &caption);
// Draws the program icon into the square (0, 0, size, size) of any paint device, a picture or a
// vector file alike; below 32 pixels it leaves out the film strip.
void drawProgramIcon(QPainter &painter, int size);
// The program icon at 16, 24, 32, 48, 64 and 128 pixels.
QIcon programIcon();
