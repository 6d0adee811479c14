/*
 * Finds the widget that a dotted language key names and puts the given text on it.
 * applyWindowText() cuts the key at its first two dots into window, control and property, then
 * sets a window title or a column header itself, or passes the control on to setCaption() or
 * setHint(). A key that finds no window, control or known property changes nothing and is not
 * reported.
 */
#include "uitextapplier.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWidget>

namespace {

QTabWidget *tabWidgetOf(QWidget *page)
{
    // A page sits in the tab widget's internal stack, which sits in the tab widget.
    for (QWidget *parent = page->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(parent))
            return tabs;
    }
    return nullptr;
}

// The order of the casts matters: buttons, labels and menus are widgets too, so QWidget comes
// last, or they would be taken for tab pages. A plain widget outside a tab widget is left as it
// is.
void setCaption(QObject *control, const QString &text)
{
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
    else if (auto *action = qobject_cast<QAction *>(control))
        action->setText(text);
    else if (auto *menu = qobject_cast<QMenu *>(control))
        menu->setTitle(text);
    else if (auto *page = qobject_cast<QWidget *>(control)) {
        if (QTabWidget *tabs = tabWidgetOf(page))
            tabs->setTabText(tabs->indexOf(page), QStringLiteral("  ") + text + QStringLiteral("  "));
    }
}

void setHint(QObject *control, const QString &text)
{
    if (auto *widget = qobject_cast<QWidget *>(control))
        widget->setToolTip(text);
    else if (auto *action = qobject_cast<QAction *>(control))
        action->setToolTip(text);
}

} // namespace

void applyWindowText(const QList<QWidget *> &windows, QStringView key, const QString &text)
{
    const qsizetype firstDot = key.indexOf(u'.');
    if (firstDot < 0)
        return;
    const QStringView windowName = key.left(firstDot);
    const QStringView rest = key.mid(firstDot + 1);
    QWidget *window = nullptr;
    for (QWidget *candidate : windows) {
        // The loop runs on after a match, so the last window of that name wins. Null entries are
        // skipped.
        if (candidate && candidate->objectName() == windowName)
            window = candidate;
    }
    if (!window)
        return;
    if (rest == u"Caption") {
        window->setWindowTitle(text);
        return;
    }

    const qsizetype secondDot = rest.indexOf(u'.');
    if (secondDot < 0)
        return;
    QObject *control = window->findChild<QObject *>(rest.left(secondDot).toString());
    if (!control)
        return;
    const QStringView property = rest.mid(secondDot + 1);
    if (property == u"Caption") {
        setCaption(control, text);
    } else if (property == u"Hint") {
        setHint(control, text);
    } else if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
        // For "Form1.Lv.Columns[0].Caption" the property is "Columns[0].Caption", because only the
        // first two dots cut the key. The captured "0" is then the header section to set.
        static const QRegularExpression column(QStringLiteral("^Columns\\[(\\d+)\\]\\.Caption$"));
        const QRegularExpressionMatch match = column.match(property.toString());
        if (match.hasMatch() && view->model())
            view->model()->setHeaderData(match.captured(1).toInt(), Qt::Horizontal, text);
    }
}
