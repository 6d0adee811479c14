#pragma once

#include "settings/uitexts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

class QAbstractButton;
class QAbstractItemModel;
class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QWidget;

// Which language key sets which text on which widget of a window. A window binds each of its keys where
// it builds the widget; apply() looks every bound key up in the current language and sets its text. The
// keys are those of windowTexts() ("Form1.btnAddFiles.Caption") and of the few texts that carry their own
// English text where their widget is declared (the settings dialog's check boxes), kept as they are because
// the users' language files are written with them; nothing is found by its object name.
class TextBindings
{
public:
    using Setter = std::function<void(const QString &text)>;

    // Binds a key of windowTexts() and shows its English text until a language is applied.
    void bind(QStringView key, Setter setter);
    void bindText(QStringView key, QAbstractButton *button);
    // A text that is not one of windowTexts() and carries its own English text.
    void bindText(const Quenara::UiText &text, QAbstractButton *button);
    void bindText(QStringView key, QLabel *label);
    void bindText(QStringView key, QAction *action);
    void bindToolTip(QStringView key, QWidget *widget);
    void bindMenuTitle(QStringView key, QMenu *menu);
    void bindWindowTitle(QStringView key, QWidget *window);
    // A tab's caption, with two blanks on each side as the tabs have always shown it.
    void bindTabCaption(QStringView key, QTabWidget *tabs, QWidget *page);
    void bindColumnHeader(QStringView key, QAbstractItemModel *model, int column);

    // Puts each bound key's text of the current language, or its English text, on its widget.
    void apply() const;
    QStringList keys() const;

private:
    void add(QString key, QString defaultText, Setter setter);

    struct Binding
    {
        QString key;
        QString defaultText;
        Setter setter;
    };
    QList<Binding> m_bindings;
};
