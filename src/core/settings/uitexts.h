#pragma once

#include <QString>
#include <QStringView>
#include <span>

namespace Quenara {

// A translatable text: its key in the language files and its built-in English text.
struct UiText
{
    QStringView key;
    QStringView defaultText;
};

// The texts of the three windows, in the order in which a language is applied to them.
std::span<const UiText> windowTexts();
// The built-in English text of one of windowTexts(); the program stops on a key that is none of them.
QString englishWindowText(QStringView key);

// The message texts (sMex1 to sMex10, sUpdate1 to sUpdate3, and the sError texts that explain a
// converter's failure), looked up where they are shown.
std::span<const UiText> messageTexts();

// The texts the desktop shows about the program: its generic name and comment in the menu entry and
// its summary in software centres. The program never shows them; the build writes them into the desktop
// entry and the AppStream metadata.
std::span<const UiText> desktopTexts();

} // namespace Quenara
