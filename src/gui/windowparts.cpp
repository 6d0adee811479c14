#include "windowparts.h"

#include <QFrame>
#include <QLayout>
#include <QPalette>
#include <QTextDocument>

QFrame *makeBevel(const char *name)
{
    auto *bevel = new QFrame;
    bevel->setObjectName(QString::fromLatin1(name));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(2);
    return bevel;
}

void setBackground(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

QFont windowFont()
{
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    return tahoma;
}

void layOutNow(QWidget *window)
{
    // Outer layouts first: each one sizes the widgets whose own layouts come next.
    if (QLayout *layout = window->layout())
        layout->activate();
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        layOutNow(child);
}

QString plainToolTip(const QString &text)
{
    // Only what Qt would take for markup is escaped: other tooltips stay plain text, laid out as before.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
