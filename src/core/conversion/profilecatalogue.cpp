/*
 * Turns a profile index and a pair of paths into what a conversion needs: the arguments for
 * FFmpeg, as a line or as a list, and the path of the file to be made. Everything is read from one
 * constant table, so the functions share no changing state and need no order of calls. Both
 * argument forms start from the same template, which composeArgumentTemplate() builds with
 * placeholders where the paths go; they differ in whether the line is cut up before the paths are
 * put in. The output path takes its folder from the caller, its base name from the source and its
 * extension from the table.
 */
#include "profilecatalogue.h"

#include "platform/foreignnames.h"

#include <array>

namespace Quenara {

namespace {

// Display names are shown as they stand and are never translated; 5 and 7 use the multiplication sign.
// clang-format off
constexpr std::array<OutputProfile, ProfileCount> Profiles = {{
    {u"Advanced Audio Coding (AAC)", u"aac", u"-acodec libvo_aacenc", u"-ab 128k -ar 48000 -vn"},
    {u"Android (MP4) (240x320)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 240x320 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (320x480)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 320x480 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (480x800)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 480x800 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (540x960)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 540x960 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (600×1024)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 600x1024 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (720x1280)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 720x1280 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (800×1280)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 800x1280 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (960x540)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 960x540 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (1080x1920)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 1080x1920 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (1280x800)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 1280x800 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Android (MP4) (1920x1080)", u"mp4", u"", u"-acodec libvo_aacenc -ab 160k -s 1920x1080 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -f mp4 -threads 0"},
    {u"Apple iPhone 5 (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 1920x1080 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Apple iPhone 4+ (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 960x640 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Apple iPhone (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 640x480 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Apple iPod Touch 4+ (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 960x640 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Apple iPod Touch (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 640x480 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Apple iPod Classic (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 320x480 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Apple iPad 3 (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 1920x1080 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Apple iPad (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 1024x768 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Apple Universal (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 1280x720 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Apple TV (MPEG4 H.264)", u"mp4", u"", u"-acodec libvo_aacenc -ac 2 -ab 160k -s 1280x720 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate 10000000 -bufsize 10000000 -b 1200k -f mp4 -threads 0"},
    {u"Cell Phone (H.263 3GP)", u"3gp", u"", u"-vcodec h263 -qscale 1 -s 352x288 -r 15 -b 30k -ar 8000 -ab 12.2k -ac 1 -f 3gp"},
    {u"Divx Video (AVI)", u"avi", u"", u"-vtag DIVX -vcodec mpeg4 -qscale 0 -acodec libmp3lame -ab 128k -ar 48000 -ac 2 -f avi"},
    {u"DVD Video MPEG (NTSC)", u"mpeg", u"", u"-target ntsc-dvd -qscale 0"},
    {u"DVD Video MPEG (NTSC) (16:9)", u"mpeg", u"", u"-target ntsc-dvd -aspect 16:9 -qscale 0"},
    {u"DVD Video MPEG (PAL)", u"mpeg", u"", u"-target pal-dvd -qscale 0"},
    {u"DVD Video MPEG (PAL) (16:9)", u"mpeg", u"", u"-target pal-dvd -aspect 16:9 -qscale 0"},
    {u"Flash Video (FLV)", u"flv", u"", u"-f flv -vcodec flv -qscale 1 -acodec libmp3lame -b:a 128000 -ar 44100"},
    {u"H.264 Web HD Video (MP4)", u"mp4", u"", u"-s hd720 -vcodec libx264 -preset slow -crf 24 -acodec libvo_aacenc -ab 96k -ar 44100"},
    {u"H.264 Web SD Video (MP4)", u"mp4", u"", u"-s hd480 -vcodec libx264 -preset slow -crf 24 -acodec libvo_aacenc -ab 96k -ar 44100"},
    {u"Kindle Fire (MP4)", u"mp4", u"", u"-vcodec libx264 -preset slow -crf 22 -s 1024x600 -acodec libvo_aacenc -ab 96k -f mp4"},
    {u"Matroska Video (MKV)", u"mkv", u"", u"-vcodec ffv1 -acodec pcm_s16le"},
    {u"MP3 Audio Extreme Quality (320 Kbit/s, 48 kHz)", u"mp3", u"-acodec libmp3lame", u"-ab 320k -ar 48000 -vn"},
    {u"MP3 Audio High Quality (256 Kbit/s, 48 kHz)", u"mp3", u"-acodec libmp3lame", u"-ab 256k -ar 48000 -vn"},
    {u"MP3 Audio Medium Quality (192 Kbit/s, 48 kHz)", u"mp3", u"-acodec libmp3lame", u"-ab 192k -ar 48000 -vn"},
    {u"MP3 Audio Medium Quality (160 Kbit/s, 48 kHz)", u"mp3", u"-acodec libmp3lame", u"-ab 160k -ar 48000 -vn"},
    {u"MP3 Audio Standard Quality (128 Kbit/s, 48 kHz)", u"mp3", u"-acodec libmp3lame", u"-ab 128k -ar 48000 -vn"},
    {u"MP3 Audio Low Quality (96 Kbit/s, 44.1 kHz)", u"mp3", u"-acodec libmp3lame", u"-ab 96k -ar 44100 -vn"},
    {u"MP3 Audio Low Quality (64 Kbit/s, 44.1 kHz)", u"mp3", u"-acodec libmp3lame", u"-ab 64k -ar 44100 -vn"},
    {u"MPEG-4 Video (MP4)", u"mp4", u"", u"-vcodec libx264 -preset fast -qscale 2 -crf 22 -acodec libvo_aacenc -ab 96k -f mp4"},
    {u"Nintendo Wii (MJPEG)", u"avi", u"", u"-vcodec mjpeg -r 24.000000 -b:v 10000000 -vf scale=640:480,pad=848:480:104:0:black -acodec pcm_s16le -b:a 320000 -ar 48000 -ac 2 -f avi -async 1 -threads 0"},
    {u"Sony PS3 (MPEG4 H.264)", u"mp4", u"", u"-vcodec libx264 -preset fast -f mp4 -crf 22 -s 1920x1080 -qscale 2 -ar 48000 -ab 128k -ac 2"},
    {u"Sony PSP (MPEG4 H.264)", u"mp4", u"", u"-f psp -s 320x240 -qscale 1 -r 29 -b 500k -ar 24000 -ab 64k -ac 1"},
    {u"Sony PS Vita (MPEG4 H.264)", u"mp4", u"", u"-vcodec libx264 -preset fast -f mp4 -crf 22 -s 960x544 -qscale 2 -ar 44100 -ab 128k -ac 2"},
    {u"SVCD (MPEG2) (NTSC)", u"mpg", u"", u"-target ntsc-svcd"},
    {u"SVCD (MPEG2) (PAL)", u"mpg", u"", u"-target pal-svcd"},
    {u"VCD (MPEG) (NTSC)", u"mpg", u"", u"-target ntsc-vcd"},
    {u"VCD (MPEG) (PAL)", u"mpg", u"", u"-target pal-vcd"},
    {u"WebM HD Video (WEBM)", u"webm", u"", u"-s hd720 -vcodec libvpx -g 120 -lag-in-frames 16 -deadline good -cpu-used 0 -vprofile 0 -qmax 51 -qmin 11 -slices 4 -b:v 2M -acodec libvorbis -ab 112k -ar 44100 -f webm"},
    {u"WebM SD Video (WEBM)", u"webm", u"", u"-s hd480 -vcodec libvpx -g 120 -lag-in-frames 16 -deadline good -cpu-used 0 -vprofile 0 -qmax 63 -qmin 0 -b:v 768k -acodec libvorbis -ab 112k -ar 44100 -f webm"},
    {u"Windows Media Audio (WMA)", u"wma", u"-acodec wmav2", u"-ab 128k -ar 48000"},
    {u"Windows Media Video (WMV)", u"wmv", u"-vcodec wmv2 -acodec wmav2", u"-ab 128k -ar 48000"},
    {u"Vorbis Audio (OGG)", u"ogg", u"-acodec libvorbis", u"-ab 128k -ar 48000 -vn"},
    {u"Xbox (MPEG4 H.264)", u"mp4", u"", u"-vcodec libx264 -profile baseline -acodec libvo_aacenc -ab 160k -ar 48000 -ac 2"},
    {u"Xvid Video (AVI)", u"avi", u"", u"-qscale 1 -vcodec libxvid -r 23.976 -acodec libmp3lame -ab 128k -ar 48000 -async 48000 -ac 2 -f avi -g 900 -bf 2"},
    {u"Wave Audio (WAV)", u"wav", u"-acodec pcm_s16le", u"-ab 128k -ar 48000 -vn"},
}};
// clang-format on

constexpr QLatin1String sourcePlaceholder("%SOURCE%");
// Neither placeholder contains a blank, so each stays one token when the template is split at its
// blanks. Both are matched without regard to case.
constexpr QLatin1String destPlaceholder("%DEST%");

// The argument line with its placeholders still in place. The extra-options slot between head and
// tail options is always empty, which is where the double blank comes from.
QString composeArgumentTemplate(const OutputProfile &profile)
{
    // With -y FFmpeg overwrites an existing output instead of asking first and waiting for an
    // answer. For the first profile the finished template reads: -y -strict experimental -i
    // "%SOURCE%" -acodec libvo_aacenc  -ab 128k -ar 48000 -vn "%DEST%"
    QString line = QStringLiteral("-y -strict experimental -i ");
    line += u'"';
    line += sourcePlaceholder;
    line += u"\" ";
    if (!profile.headOptions.isEmpty()) {
        line += profile.headOptions;
        line += u' ';
    }
    // A blank has already been written, after the head options or, when there are none, after the
    // quoted source. This one makes it double in both cases.
    line += u' ';
    // FFmpeg applies options to the next file named on the line. Standing after the source and
    // before the destination, head and tail options therefore describe the output, not the input.
    line += profile.tailOptions;
    line += u" \"";
    line += destPlaceholder;
    line += u'"';
    return line;
}

#ifdef Q_OS_WIN
// The colon ends the drive part of a path such as C:clip.avi, so that the name found in it is
// clip.avi without the drive.
bool isPathSeparator(QChar c)
{
    return c == u'\\' || c == u':';
}
// The one separator written when a path is put together; isPathSeparator() may accept more than
// this when a path is taken apart.
constexpr QChar FolderSeparator = u'\\';
#else
// Here only the slash parts folders. A backslash or a colon is an ordinary character of a file
// name and stays in it.
bool isPathSeparator(QChar c)
{
    return c == u'/';
}
constexpr QChar FolderSeparator = u'/';
#endif

} // namespace

// The last valid index is 56, so a negative number and ProfileCount itself (57) both fail.
// outputExtension() and the two argument functions ask here first and answer with an empty result.
bool isValidProfileIndex(int profileIndex)
{
    return profileIndex >= 0 && profileIndex < ProfileCount;
}

// The caller has to check the index first: the assertion disappears from builds without debug
// checks, and the array access after it makes no check of its own. The reference points into the
// constant table, so it stays valid for as long as the program runs.
const OutputProfile &profileAt(int profileIndex)
{
    Q_ASSERT(isValidProfileIndex(profileIndex));
    return Profiles[static_cast<std::size_t>(profileIndex)];
}

// The names come in table order, so the position of a name in this list is the index the other
// functions take.
QStringList profileDisplayNames()
{
    QStringList names;
    names.reserve(ProfileCount);
    for (const OutputProfile &profile : Profiles)
        names.append(profile.displayName.toString());
    return names;
}

QString outputExtension(int profileIndex)
{
    // Has to come before profileAt(), which accepts valid indexes only.
    if (!isValidProfileIndex(profileIndex))
        return {};
    return profileAt(profileIndex).extension.toString();
}

QString converterArguments(int profileIndex, const QString &sourcePath, const QString &outputPath)
{
    if (!isValidProfileIndex(profileIndex))
        return {};
    QString line = composeArgumentTemplate(profileAt(profileIndex));
    // The quotes around each placeholder belong to the template and stay, so a source /in/a b.wav
    // appears in the text as "/in/a b.wav". The quotes are text only; converterArgumentList()
    // takes them off.
    line.replace(sourcePlaceholder, sourcePath, Qt::CaseInsensitive);
    line.replace(destPlaceholder, outputPath, Qt::CaseInsensitive);
    return line;
}

QStringList converterArgumentList(int profileIndex, const QString &sourcePath, const QString &outputPath)
{
    if (!isValidProfileIndex(profileIndex))
        return {};
    // Split while the placeholders are still in place, when a blank inside a path is not there yet
    // to be cut at. Skipping empty parts drops the empty argument the double blank would leave. It
    // also means that no option value in the table may contain a blank:
    // scale=640:480,pad=848:480:104:0:black works because it is one unbroken token.
    const QStringList tokens
        = composeArgumentTemplate(profileAt(profileIndex)).split(u' ', Qt::SkipEmptyParts);
    QStringList arguments;
    // Each token becomes exactly one argument. The first profile gives 13: four up to and
    // including -i, the source, seven for the options and the destination.
    arguments.reserve(tokens.size());
    // Taken as a copy, because the list is constant and the quotes are cut from the token itself.
    for (QString token : tokens) {
        // The quotes around the placeholders only protected them from the command interpreter.
        if (token.size() >= 2 && token.startsWith(u'"') && token.endsWith(u'"'))
            token = token.mid(1, token.size() - 2);
        // Only a token that is a placeholder as a whole is exchanged, and the path is appended as
        // it stands. Blanks, quotes or percent signs in a file name are not looked at again.
        if (token.compare(sourcePlaceholder, Qt::CaseInsensitive) == 0)
            arguments.append(sourcePath);
        else if (token.compare(destPlaceholder, Qt::CaseInsensitive) == 0)
            arguments.append(outputPath);
        else
            arguments.append(token);
    }
    return arguments;
}

// Cuts at the last separator and then at the last dot after it, so a dot in a folder name is not
// taken for the start of an extension: /music/v1.2/track.01.flac gives track.01. A name without a
// dot is returned whole. A name whose only dot is its first character gives an empty text, and so
// does a path that ends in a separator.
QString sourceBaseName(const QString &path)
{
    // Walks back from the end until the character before nameStart is a separator. Reaching 0
    // means that the path has no folder part and is all name; an empty path does not enter the
    // loop.
    qsizetype nameStart = path.size();
    while (nameStart > 0 && !isPathSeparator(path.at(nameStart - 1)))
        --nameStart;
    const QString fileName = path.mid(nameStart);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName : fileName.left(dot);
}

QString withTrailingSeparator(const QString &folder)
{
    // Only the system's own separator counts here. An empty folder text comes back as the
    // separator alone.
    if (folder.endsWith(FolderSeparator))
        return folder;
    return folder + FolderSeparator;
}

// With the MP3 profile at index 37, the folder /out and the source /music/song.flac give
// /out/song.mp3. Of the source only the base name matters, so song.wav leads to the same path. The
// index should be valid: outside the range the extension is empty and the path ends in a bare dot.
QString outputFilePath(const QString &outputFolder, const QString &sourcePath, int profileIndex)
{
    QString name = sourceBaseName(sourcePath);
    // A name such a folder refuses would fail as if the user lacked the rights to write there. The
    // folder's file system (a read of the mount table) is asked about only for a name it could refuse.
    const QString fit = nameFitForWindowsFileSystems(name);
    if (fit != name && refusesWindowsNameCharacters(outputFolder))
        name = fit;
    // The folder is used as the caller gave it and the extension comes from the table, so the base
    // name is the only part that had to be fitted.
    return withTrailingSeparator(outputFolder) + name + u'.' + outputExtension(profileIndex);
}

} // namespace Quenara
