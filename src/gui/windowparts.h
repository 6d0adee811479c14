#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

class QFrame;
class QWidget;

// Pieces the three windows share.

// A 2-pixel etched line, as a lowered bevel draws it.
QFrame *addBevel(QWidget *parent, const char *name, const QRect &place);
// Fills the widget's background with the colour.
void setBackground(QWidget *widget, const QColor &colour);
// The windows' font: Tahoma 8 pt, 11 pixels high (fontconfig picks a stand-in where Tahoma is missing).
QFont windowFont();
