/*
 * Keeps a list of bindings, each a language file key, a default text and a setter that puts a text
 * on its target. The bind functions wrap a target in a setter and end in add(), which shows the
 * default at once; apply() runs the setters again with the current language's texts. The setters
 * hold bare pointers, so a target must still exist whenever apply() is called.
 */
#include "textbindings.h"

#include "settings/languagetexts.h"
#include "settings/uitexts.h"
#include "windowparts.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>

void TextBindings::add(QString key, QString defaultText, Setter setter)
{
    Binding binding {std::move(key), std::move(defaultText), std::move(setter)};
    // The setter runs before the binding is moved into the list, since the move empties it. What a
    // setter touches must therefore be ready when it is bound.
    binding.setter(binding.defaultText);
    m_bindings.append(std::move(binding));
}

void TextBindings::bind(QStringView key, Setter setter)
{
    add(key.toString(), Quenara::englishWindowText(key), std::move(setter));
}

void TextBindings::bindText(QStringView key, QAbstractButton *button)
{
    bind(key, [button](const QString &text) { button->setText(text); });
}

// For a text that brings its own default, so englishWindowText() is not asked.
void TextBindings::bindText(const Quenara::UiText &text, QAbstractButton *button)
{
    add(text.key.toString(), text.defaultText.toString(),
        [button](const QString &shown) { button->setText(shown); });
}

void TextBindings::bindText(QStringView key, QLabel *label)
{
    // A language file's texts are words, never markup.
    label->setTextFormat(Qt::PlainText);
    bind(key, [label](const QString &text) { label->setText(text); });
}

void TextBindings::bindText(QStringView key, QAction *action)
{
    bind(key, [action](const QString &text) { action->setText(text); });
}

void TextBindings::bindToolTip(QStringView key, QWidget *widget)
{
    bind(key, [widget](const QString &text) { widget->setToolTip(plainToolTip(text)); });
}

void TextBindings::bindMenuTitle(QStringView key, QMenu *menu)
{
    bind(key, [menu](const QString &text) { menu->setTitle(text); });
}

void TextBindings::bindWindowTitle(QStringView key, QWidget *window)
{
    bind(key, [window](const QString &text) { window->setWindowTitle(text); });
}

void TextBindings::bindTabCaption(QStringView key, QTabWidget *tabs, QWidget *page)
{
    bind(key, [tabs, page](const QString &text) {
        // The index is looked up at each call, so the caption stays with its page when tabs move.
        // The page must already be in the tabs when bound, or the default text finds no tab.
        tabs->setTabText(tabs->indexOf(page), QStringLiteral("  ") + text + QStringLiteral("  "));
    });
}

void TextBindings::bindColumnHeader(QStringView key, QAbstractItemModel *model, int column)
{
    bind(key, [model, column](const QString &text) { model->setHeaderData(column, Qt::Horizontal, text); });
}

void TextBindings::apply() const
{
    for (const Binding &binding : m_bindings)
        binding.setter(Quenara::uiText(binding.key, binding.defaultText));
}

QStringList TextBindings::keys() const
{
    // In the order of binding; a key bound to two targets is listed twice.
    QStringList keys;
    for (const Binding &binding : m_bindings)
        keys.append(binding.key);
    return keys;
}
