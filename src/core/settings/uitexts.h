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

// The texts of the three windows, in the order in which a language is applied to them; all but the
// captions of the settings dialog's check boxes, which the dialog holds beside the settings they show
// (SettingsDialog::optionCaptions() in the window program).
std::span<const UiText> windowTexts();
// The built-in English text of one of windowTexts(); the program stops on a key that is none of them.
QString englishWindowText(QStringView key);

// The message texts (sUpdate1 to sUpdate3, the sError texts that explain a converter's failure, ...),
// looked up where they are shown. The words of row states are rowStateTexts() (conversion/rowstate.h).
std::span<const UiText> messageTexts();

// The messages the code names by what they say; the language files keep their old keys.
namespace Message {
inline constexpr UiText SelectFolder {u"sMex1", u"Select a folder"};
inline constexpr UiText NoFilesToConvert {u"sMex2", u"There are no files to convert!"};
inline constexpr UiText OutputFolderMissing {u"sMex3", u"The destination folder does not exist!"};
inline constexpr UiText ChooseProfileFirst {u"sMex10", u"Choose an output profile first."};
} // namespace Message

// The text in the current language (see uiText()), or its English default.
QString inCurrentLanguage(const UiText &text);

// The texts the desktop shows about the program: its generic name and comment in the menu entry and
// its summary in software centres. The program never shows them; the build writes them into the desktop
// entry and the AppStream metadata.
std::span<const UiText> desktopTexts();

} // namespace Quenara
