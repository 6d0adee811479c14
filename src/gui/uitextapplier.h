#pragma once

#include <QList>
#include <QStringView>

class QString;
class QWidget;

// Puts one translated text on its window. The key names the window, the control and the property, as in
// "Form1.btnAddFiles.Caption", "FrmSettings.Caption" or "Form1.Lv.Columns[0].Caption"; windows and
// controls are found by their object names. Tab captions get two blanks on each side.
void applyWindowText(const QList<QWidget *> &windows, QStringView key, const QString &text);
