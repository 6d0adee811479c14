/*
 * Holds the program's built-in English texts as compile-time tables of key and text, and gives
 * them out in two ways. Callers that need a whole table get a read-only span over it: one for the
 * windows, one for the messages, one for the desktop entry. Callers that need one text either look
 * up a window key, which yields the English, or pass a UiText on to uiText() together with its
 * English default. Nothing here keeps the current language or changes after start, so no order of
 * calls is needed.
 */
#include "uitexts.h"

#include "languagetexts.h"

#include <array>

namespace Quenara {

namespace {

// Sized by what it holds: a new text is one more row. The captions of the settings dialog's check boxes
// are in the dialog's option rows (SettingsDialog::optionCaptions()), beside the settings they show.
constexpr UiText Windows[] = {
    {u"Form1.btnAddFiles.Caption", u"Add"},
    {u"Form1.btnRemove.Caption", u"Remove"},
    {u"Form1.btnClear.Caption", u"Clear"},
    {u"Form1.btnConvert.Caption", u"Convert"},
    {u"Form1.btnStop.Caption", u"Stop"},
    {u"Form1.Label2.Caption", u"Convert to:"},
    {u"Form1.Label3.Caption", u"Select output folder:"},
    {u"Form1.btnBrowse.Caption", u"Browse"},
    {u"Form1.btnOpen.Caption", u"Open"},
    {u"Form1.Image2.Hint", u"Follow us on Facebook"},
    {u"Form1.Label1.Hint", u"Visit our website"},
    {u"Form1.Lv.Columns[0].Caption", u"File"},
    {u"Form1.Lv.Columns[1].Caption", u"Status"},
    {u"Form1.Menu1.Caption", u"&Menu"},
    {u"Form1.Settings1.Caption", u"Settings"},
    {u"Form1.Exit1.Caption", u"Exit"},
    {u"Form1.Help1.Caption", u"&Help"},
    {u"Form1.FollowusonFacebook1.Caption", u"Follow us on Facebook"},
    {u"Form1.Visitourwebsite1.Caption", u"Visit our website"},
    {u"Form1.Checkforupdates1.Caption", u"Check for updates"},
    {u"Form1.About1.Caption", u"About Quenara"},
    {u"FrmSettings.Caption", u"Settings"},
    {u"FrmSettings.lblSimultaneousConversions.Caption", u"Simultaneous conversions"},
    {u"FrmSettings.lblExistingOutput.Caption", u"When the output file exists"},
    {u"FrmSettings.cbExistingOutput.Items[0]", u"Replace it"},
    {u"FrmSettings.cbExistingOutput.Items[1]", u"Keep both"},
    {u"FrmSettings.btnOK.Caption", u"OK"},
    {u"FrmSettings.TabSheet2.Caption", u"General"},
    {u"FrmSettings.TabSheet3.Caption", u"Language"},
    {u"FrmUpdate2.Label3.Caption", u"Would you like to visit the website to download it (recommended) ?"},
    {u"FrmUpdate2.Label4.Caption", u"Make sure to close the application before install the new version."},
    {u"FrmUpdate2.btnYes.Caption", u"Yes"},
    {u"FrmUpdate2.btnNo.Caption", u"No"},
    {u"Form1.Pause1.Caption", u"Pause"},
    {u"Form1.StopAfterCurrent1.Caption", u"Stop after current file"},
    {u"Form1.ConvertRemaining1.Caption", u"Convert remaining"},
    {u"FrmSettings.sbSimultaneousConversions.SpecialValueText", u"Automatic"},
    {u"Form1.Image1.Subtitle", u"Video and audio converter"},
    {u"Form1.Image2.Caption", u"Like"},
};

// The first four rows are the constants of the Message namespace, copied in, so code that uses
// them by name and code that walks this table get the same key and English text from one
// definition. Texts with a gap keep their placeholder as it stands, %S in most and %1 and %2 in
// sFilesProcessed; nothing in this file fills them, so a changed text must keep the placeholder
// its user replaces.
constexpr UiText Messages[] = {
    Message::SelectFolder,
    Message::NoFilesToConvert,
    Message::OutputFolderMissing,
    Message::ChooseProfileFirst,
    {u"sErrorNoStream", u"This file has no sound (or no picture) that this profile can convert"},
    {u"sErrorDiskFull", u"The disk is full: free some space and convert again"},
    {u"sErrorPermission", u"No permission to read the file or to write in the output folder"},
    {u"sErrorNoEncoder", u"This FFmpeg has no encoder %S"},
    {u"sErrorCannotStart", u"Cannot start FFMPEG"},
    {u"sErrorNotRegularFile", u"Not a regular file"},
    {u"sErrorNoDuration", u"The length of this file cannot be read"},
    {u"sErrorNotResponding", u"The converter stopped responding"},
    {u"sErrorEndedFromOutside", u"FFmpeg was ended from outside by signal %S"},
    {u"sErrorOutputUnfinished", u"The output file could not be written to its end"},
    {u"sErrorNothingEncoded", u"Nothing in this file could be converted"},
    {u"sErrorTooShort", u"This file is too short for this profile"},
    {u"sErrorUnusableOutput", u"The converted file came out empty or unreadable"},
    {u"sErrorOutputTooLong", u"The converted file came out longer than its source"},
    {u"sErrorUnsupportedVariant", u"This kind of file cannot be read"},
    {u"sMediaFiles", u"Media files"},
    {u"sShowMessages", u"Show FFmpeg messages"},
    {u"sOpenOutputFile", u"Open output file"},
    {u"sOpenOutputFolder", u"Open output folder"},
    {u"sMessagesTitle", u"FFmpeg messages"},
    {u"sElapsed", u"%S elapsed"},
    {u"sTimeLeft", u"about %S left"},
    {u"sDoneTitle", u"Conversion finished"},
    {u"sPowerOffTitle", u"Power off"},
    {u"sPowerOffText", u"The computer will power off in %S seconds"},
    {u"sPowerOffCancel", u"Cancel"},
    {u"sPowerOffNow", u"Power off now"},
    {u"sNoLauncher", u"No program is installed to open %S."},
    {u"sUpdate1", u"Connection error: check your Internet connection or firewall."},
    {u"sUpdate2", u"You already have the latest version."},
    {u"sUpdate3", u"The new version %S is available for download."},
    {u"sLanguageName", u"English"},
    {u"sAlreadyListed", u"Already in the list: %S"},
    {u"sNoMediaFiles", u"Nothing added: no media files were found."},
    {u"sEmptyList", u"Drop files or folders here, or press Add."},
    {u"sFileNotFound", u"Cannot be found: %S"},
    {u"sNotMediaFile", u"Not a video or sound file FFmpeg can read"},
    {u"sErrorInvalidData", u"This file is damaged, or is not a video or sound file"},
    {u"sErrorNoSuchFile", u"The file or the output folder no longer exists"},
    {u"sErrorUnreadable", u"The picture or sound in this file cannot be read"},
    {u"sErrorEncoderOpen",
        u"This profile's encoder cannot take this file's picture or sound: try another profile"},
    {u"sErrorInvalidArgument", u"This profile's settings do not fit this file: try another profile"},
    {u"sErrorOddSize", u"The picture's width or height is an odd number, which this profile cannot take"},
    {u"sErrorChannels", u"The sound has more channels than this profile can take"},
    {u"sErrorPixelFormat", u"The picture's colour format does not fit this profile"},
    {u"sErrorContainer",
        u"This profile's file type cannot hold one of this file's streams (a cover picture, for example)"},
    {u"sErrorPspStreams", u"A PSP file needs both a picture and sound"},
    {u"sRunAgain", u"Quenara runs FFmpeg again with: %S"},
    {u"sResume", u"Resume"},
    {u"sFilesProcessed", u"%1 of %2 files processed"},
    {u"sStoppingAfterCurrent", u"Stopping after the current file…"},
    {u"sCheckingForUpdates", u"Checking for updates…"},
    {u"sAboutVersion", u"Version %S"},
    {u"sAboutLicence", u"Licence: GNU General Public License, version 3 or later"},
    {u"sAboutFFmpeg", u"FFmpeg in use: %S"},
    {u"sFFmpegNotFound", u"FFmpeg not found"},
    {u"sQuitQuestion", u"Files are still being converted. Stop the conversion and quit?"},
    {u"sQuitStop", u"Stop and quit"},
    {u"sQuitKeep", u"Keep converting"},
};

} // namespace

// The rows come out in table order, which is not grouped strictly by window: several Form1 rows
// follow those of FrmUpdate2. A caller that wants one window's texts has to go by the key's
// prefix, not by position.
std::span<const UiText> windowTexts()
{
    // The span takes its length from the array and points into it. The array lasts for the whole
    // run, so the caller may keep the span and the views in it.
    return Windows;
}

// Walks the window table from the top and returns the text of the first row whose key matches, so
// with a duplicate key the later row would never be found. "Form1.btnStop.Caption" matches the
// fifth row and gives "Stop". A key from the message or desktop tables is not found here and ends
// the program through qFatal(), which does not return; that is why no value follows it.
QString englishWindowText(QStringView key)
{
    for (const UiText &text : Windows) {
        // Compares the characters of the whole key, case included: "form1.btnStop.Caption" would
        // not match. The key has to decide, since English texts repeat: "Settings" stands under
        // both Form1.Settings1.Caption and FrmSettings.Caption.
        if (text.key == key)
            return text.defaultText.toString();
    }
    // A key the language files do not know would never be translated.
    qFatal("%s is not a window text", qPrintable(key.toString()));
}

// Covers the message table alone: code that must see every translatable text also has to walk
// windowTexts() and desktopTexts().
std::span<const UiText> messageTexts()
{
    return Messages;
}

// Works from the UiText it is given and searches no table, so a constant such as
// Message::SelectFolder can be passed directly.
QString inCurrentLanguage(const UiText &text)
{
    // toString() copies the viewed characters into strings of their own.
    return uiText(text.key.toString(), text.defaultText.toString());
}

std::span<const UiText> desktopTexts()
{
    // Static because the returned span only points at the rows: an ordinary local array would be
    // gone when the function returns. The count is written out here, so a fourth text also needs
    // the 3 changed.
    static constexpr std::array<UiText, 3> Desktop {{
        {u"sDesktopGenericName", u"Video and Audio Converter"},
        {u"sDesktopComment", u"Convert video and audio files for phones, players and the web"},
        {u"sDesktopSummary", u"Convert video and audio files in batches"},
    }};
    return Desktop;
}

} // namespace Quenara
