#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QWidget;

// Pieces the three windows share.

// A 2-pixel etched line across its layout, as a lowered bevel draws it.
QFrame *makeBevel(const char *name);
// Fills the widget's background with the colour.
void setBackground(QWidget *widget, const QColor &colour);
// The windows' font: Tahoma 8 pt, 11 pixels high (fontconfig picks a stand-in where Tahoma is missing).
QFont windowFont();
// A tooltip that shows `text` as it is. Qt takes a tooltip for rich text when its first line looks like
// markup, and a file name or a converter's line can look like that.
QString plainToolTip(const QString &text);
// Places the children of a window that has not been shown yet, so that their geometry can be read at
// once; showing the window would do the same.
void layOutNow(QWidget *window);
