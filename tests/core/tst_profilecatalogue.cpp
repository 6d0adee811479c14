/*
 * Pins down the fixed list of output profiles and everything worked out from a profile's number:
 * the extension, the output path, and the converter's arguments, both as one quoted line and as a
 * list. The line and the list are held against each other for paths without blanks, and the list
 * is then tried with paths the line could not carry unchanged. Profiles are known by position
 * alone, 0 to 56, and a number outside that range gives empty answers instead of an error.
 * Replacing characters in names is tested by itself, while whether a folder needs it is tested on
 * a real temporary folder.
 */
#include "conversion/profilecatalogue.h"
#include "platform/foreignnames.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Quenara;

// Qt Test pairs each function with the one of the same name ending in _data and runs it once for
// each row, so the two must be renamed together. The rows name profiles by number: 37 gives mp3
// and 14 gives mp4 throughout, so a profile inserted or moved in the list shifts the meaning of
// the rows behind it.
class TestProfileCatalogue final : public QObject
{
    Q_OBJECT

private slots:
    void namesFitForWindowsFileSystems_data();
    void namesFitForWindowsFileSystems();
    void ordinaryFoldersKeepTheName();
    void catalogueHoldsTheFixedList();
    void argumentLine_data();
    void argumentLine();
    void placeholdersAreReplacedSourceFirstWithoutRegardToCase();
    void sharedArgumentLines_data();
    void sharedArgumentLines();
    void noProfileSelected_data();
    void noProfileSelected();
    void outputPath_data();
    void outputPath();
    void argumentListMatchesTheLine();
    void argumentListKeepsEachPathWhole_data();
    void argumentListKeepsEachPathWhole();
};

void TestProfileCatalogue::catalogueHoldsTheFixedList()
{
    const QStringList names = profileDisplayNames();
    // The count is tied to the row "57" in noProfileSelected_data: with 57 profiles the last
    // position is 56. One more profile would make 57 a valid number, so both places change
    // together.
    QCOMPARE(names.size(), 57);
    QCOMPARE(names.first(), QStringLiteral("Advanced Audio Coding (AAC)"));
    QCOMPARE(names.at(DefaultProfileIndex), QStringLiteral("Apple iPhone (MPEG4 H.264)"));
    // The sign between the numbers is U+00D7, the multiplication sign, not the letter x. It takes
    // two bytes in UTF-8, hence fromUtf8.
    QCOMPARE(names.at(5), QString::fromUtf8("Android (MP4) (600\u00d71024)"));
    QCOMPARE(names.at(7), QString::fromUtf8("Android (MP4) (800\u00d71280)"));
    QCOMPARE(names.at(53), QStringLiteral("Vorbis Audio (OGG)"));
    QCOMPARE(names.last(), QStringLiteral("Wave Audio (WAV)"));
    for (int index = 0; index < ProfileCount; ++index) {
        const OutputProfile &profile = profileAt(index);
        QVERIFY2(!profile.tailOptions.isEmpty(), qPrintable(names.at(index)));
        QCOMPARE(profile.extension.toString(), profile.extension.toString().toLower());
        // outputFilePath puts the dot in itself, as "/out/clip." for no profile shows. An
        // extension that brought its own would give "clip..mp3".
        QVERIFY(!profile.extension.contains(u'.'));
    }
    QCOMPARE(outputExtension(DefaultProfileIndex), QStringLiteral("mp4"));
    // Empty paths are enough here, since only the profile's own options are looked for.
    QVERIFY(converterArguments(DefaultProfileIndex, {}, {}).contains(QStringLiteral("-s 640x480")));
    QCOMPARE(outputExtension(24), QStringLiteral("mpeg"));
    QCOMPARE(outputExtension(22), QStringLiteral("3gp"));
}

// The whole line is compared, blanks included, so a changed option order or a lost double blank
// fails. The output is named in.aac for every row: the line takes the path it is given and does
// not fit its extension to the profile.
void TestProfileCatalogue::argumentLine_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<QString>("expected");

    const QString src = QStringLiteral("/media/in.avi");
    QTest::newRow("head options, then the double blank")
        << 0
        << QStringLiteral("-y -strict experimental -i \"/media/in.avi\" -acodec libvo_aacenc  -ab 128k "
                          "-ar 48000 -vn \"/out/in.aac\"");
    // With no head options the two blanks stand directly after the quoted source; in the row
    // before they stand after "-acodec libvo_aacenc".
    QTest::newRow("no head options: double blank after the source")
        << 1
        << QStringLiteral("-y -strict experimental -i \"/media/in.avi\"  -acodec libvo_aacenc -ab 160k -s "
                          "240x320 -vcodec libx264 -preset slow -profile:v baseline -level 30 -maxrate "
                          "10000000 -bufsize 10000000 -f mp4 -threads 0 \"/out/in.aac\"");
    QTest::newRow("two head options")
        << 52
        << QStringLiteral("-y -strict experimental -i \"/media/in.avi\" -vcodec wmv2 -acodec wmav2  -ab 128k "
                          "-ar 48000 \"/out/in.aac\"");
    QTest::newRow("target only") << 46
                                 << QStringLiteral("-y -strict experimental -i \"/media/in.avi\"  -target "
                                                   "pal-svcd \"/out/in.aac\"");
}

void TestProfileCatalogue::argumentLine()
{
    QFETCH(int, profile);
    QFETCH(QString, expected);
    QCOMPARE(converterArguments(profile, QStringLiteral("/media/in.avi"), QStringLiteral("/out/in.aac")),
        expected);
}

void TestProfileCatalogue::placeholdersAreReplacedSourceFirstWithoutRegardToCase()
{
    // The destination is substituted after the source, so a source naming the placeholder gets it replaced.
    const QString line = converterArguments(37, QStringLiteral("/in/%Dest%.wav"), QStringLiteral("/o/x.mp3"));
    // Traced: the source goes in first and leaves "/in/%Dest%.wav" in the line. The pass for the
    // destination then finds %Dest% there as well, whatever its case, and turns it into "/in/" +
    // "/o/x.mp3" + ".wav", which is where the two slashes come from.
    QCOMPARE(line,
        QStringLiteral("-y -strict experimental -i \"/in//o/x.mp3.wav\" -acodec libmp3lame  -ab 128k "
                       "-ar 48000 -vn \"/o/x.mp3\""));
    // A source naming the source placeholder keeps it: each occurrence is replaced once.
    QVERIFY(converterArguments(37, QStringLiteral("/in/%source%.wav"), QStringLiteral("/o/x.mp3"))
                .contains(QStringLiteral("\"/in/%source%.wav\"")));
}

void TestProfileCatalogue::sharedArgumentLines_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // Each pair is two entries of the list that differ in their shown name only. Changing the
    // options of one without the other breaks its row.
    QTest::newRow("12 and 18") << 12 << 18;
    QTest::newRow("13 and 15") << 13 << 15;
    QTest::newRow("14 and 16") << 14 << 16;
    QTest::newRow("20 and 21") << 20 << 21;
}

void TestProfileCatalogue::sharedArgumentLines()
{
    QFETCH(int, first);
    QFETCH(int, second);
    const QString src = QStringLiteral("/a/b.avi");
    const QString dst = QStringLiteral("/c/b.mp4");
    QCOMPARE(converterArguments(first, src, dst), converterArguments(second, src, dst));
    QCOMPARE(outputExtension(first), outputExtension(second));
    QVERIFY(profileAt(first).displayName != profileAt(second).displayName);
}

void TestProfileCatalogue::noProfileSelected_data()
{
    QTest::addColumn<int>("profile");
    // The nearest numbers outside the list on either side, -1 and 57, catch a range check that is
    // off by one.
    QTest::newRow("-1") << -1;
    QTest::newRow("57") << 57;
    QTest::newRow("large") << 100000;
}

void TestProfileCatalogue::noProfileSelected()
{
    QFETCH(int, profile);
    QCOMPARE(outputExtension(profile), QString());
    QCOMPARE(converterArguments(profile, QStringLiteral("/a.avi"), QStringLiteral("/b.")), QString());
    QVERIFY(converterArgumentList(profile, QStringLiteral("/a.avi"), QStringLiteral("/b.")).isEmpty());
    // The path is still built without a profile: the old extension goes, the dot stays and nothing
    // follows it. An empty extension is thus the sign that no profile was chosen, not an empty
    // path.
    QCOMPARE(outputFilePath(QStringLiteral("/out"), QStringLiteral("/m/clip.avi"), profile),
        QStringLiteral("/out/clip."));
}

void TestProfileCatalogue::outputPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("profile");
    QTest::addColumn<QString>("expected");

    // The cut is at the last dot of the file name: "clip.final.avi" loses ".avi" and keeps
    // ".final".
    QTest::newRow("only the last extension goes") << "/out"
                                                  << "/media/clip.final.avi" << 37 << "/out/clip.final.mp3";
    QTest::newRow("folder ending in a separator is not doubled")
        << "/out/"
        << "/media/clip.final.avi" << 37 << "/out/clip.final.mp3";
    QTest::newRow("no extension") << "/out"
                                  << "/media/clip" << 14 << "/out/clip.mp4";
    // The only dot lies before the last slash. A search over the whole path would cut at "/My" and
    // lose the file name.
    QTest::newRow("dot in a folder name is no extension") << "/out"
                                                          << "/My.Folder/clip" << 14 << "/out/clip.mp4";
    // The leading dot counts as the start of an extension, so the stem is empty and ".avi" becomes
    // ".mp4".
    QTest::newRow("name that is only an extension") << "/out"
                                                    << "/media/.avi" << 14 << "/out/.mp4";
    // The root already ends in its separator, so the result is "/a.wav" and not "//a.wav".
    QTest::newRow("root folder") << "/"
                                 << "/media/a.wav" << 56 << "/a.wav";
    QTest::newRow("blanks and non-ASCII kept") << "/Mes vidéos"
                                               << "/in/été 2024.mov" << 49 << "/Mes vidéos/été 2024.webm";
    QTest::newRow("bare file name") << "/out"
                                    << "clip.avi" << 28 << "/out/clip.flv";
    // Here the output is the source itself. outputFilePath returns that path as it is, without
    // renaming, so its callers have to expect the two to be equal.
    QTest::newRow("same folder, same extension names the source")
        << "/media"
        << "/media/song.mp3" << 33 << "/media/song.mp3";
}

void TestProfileCatalogue::outputPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, source);
    QFETCH(int, profile);
    QFETCH(QString, expected);
    QCOMPARE(outputFilePath(folder, source, profile), expected);
}

void TestProfileCatalogue::argumentListMatchesTheLine()
{
    // For paths without blanks the list is the line split at its blanks, with the quotes around the
    // two paths gone: nothing is added, dropped or reordered.
    const QString src = QStringLiteral("/media/in.avi");
    const QString dst = QStringLiteral("/out/in.x");
    for (int index = 0; index < ProfileCount; ++index) {
        // Skipping empty parts swallows the double blank, which would otherwise leave an empty
        // item that the list does not have.
        QStringList expected = converterArguments(index, src, dst).split(u' ', Qt::SkipEmptyParts);
        expected.replaceInStrings(QStringLiteral("\""), QString());
        QCOMPARE(converterArgumentList(index, src, dst), expected);
    }
}

void TestProfileCatalogue::argumentListKeepsEachPathWhole_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");

    QTest::newRow("blanks") << "/my media/a  b.avi"
                            << "/out dir/a  b.mp4";
    QTest::newRow("double quotes") << "/m/say \"hi\".avi"
                                   << "/o/say \"hi\".mp4";
    // The expected value is the path as typed: nothing is quoted or escaped, because each path is
    // an argument of its own and is not split again.
    QTest::newRow("single quote") << "/m/it's.avi"
                                  << "/o/it's.mp4";
    QTest::newRow("shell expansions") << "/m/$(rm -rf ~)`id`;$HOME&|.avi"
                                      << "/o/$(rm -rf ~)`id`;$HOME&|.mp4";
    QTest::newRow("newline") << "/m/two\nlines.avi"
                             << "/o/two\nlines.mp4";
    QTest::newRow("non-ASCII") << "/m/Ünïcødé 日本.avi"
                               << "/o/Ünïcødé 日本.mp4";
    QTest::newRow("leading dash") << "/m/-y.avi"
                                  << "/o/-y.mp4";
    // In the line, a placeholder inside the source is replaced by the later pass. The list must
    // leave both names alone, so it cannot be made by splitting the finished line.
    QTest::newRow("placeholders in the names") << "/m/%DEST%.avi"
                                               << "/o/%source%.mp4";
    // A single percent sign opens no placeholder and stays.
    QTest::newRow("percent signs") << "/m/100%.avi"
                                   << "/o/100%.mp4";
}

void TestProfileCatalogue::argumentListKeepsEachPathWhole()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    // Profiles 0 and 52 have head options, as their rows in argumentLine_data show; 14 and 24 add
    // an mp4 and an mpeg profile.
    for (int index : {0, 14, 24, 52}) {
        const QStringList arguments = converterArgumentList(index, source, output);
        QCOMPARE(arguments.mid(0, 4),
            (QStringList {QStringLiteral("-y"), QStringLiteral("-strict"), QStringLiteral("experimental"),
                QStringLiteral("-i")}));
        // The four fixed arguments take positions 0 to 3, so the source is at 4 whatever the
        // profile, and the output closes the list.
        QCOMPARE(arguments.at(4), source);
        QCOMPARE(arguments.last(), output);
        QCOMPARE(arguments.count(source), 1);
        // Looks for an empty argument, which the double blank of the line could leave behind.
        QVERIFY(!arguments.contains(QString()));
    }
}

// FAT, exFAT and NTFS refuse these characters in names; the rest of a name stays as it is.
void TestProfileCatalogue::namesFitForWindowsFileSystems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fit");
    QTest::newRow("ordinary") << "Holiday 2024 (part 1)"
                              << "Holiday 2024 (part 1)";
    QTest::newRow("colon") << "Live: Paris"
                           << "Live_ Paris";
    QTest::newRow("question mark") << "Why?"
                                   << "Why_";
    QTest::newRow("star") << "a*b"
                          << "a_b";
    QTest::newRow("quote") << "say \"hi\""
                           << "say _hi_";
    // Only the four angle brackets change. The characters of "&#47;" are all allowed in names and
    // stay.
    QTest::newRow("angle brackets") << "<b>bold<&#47;b>"
                                    << "_b_bold_&#47;b_";
    QTest::newRow("bar") << "left|right"
                         << "left_right";
    QTest::newRow("backslash") << "back\\slash"
                               << "back_slash";
    // One underscore for each character, eight for eight: runs are not drawn together, so a name
    // keeps its length.
    QTest::newRow("all eight") << ":?*\"<>|\\"
                               << "________";
    // Tab, line feed and 0x7f are replaced like the eight signs, though 0x7f lies above the
    // printable ASCII characters and not below them.
    QTest::newRow("control characters") << "tab\tline\nbreak\x7f"
                                        << "tab_line_break_";
    QTest::newRow("other letters stay")
        << QString::fromUtf8("Été – 東京 #1 & ok.") << QString::fromUtf8("Été – 東京 #1 & ok.");
}

void TestProfileCatalogue::namesFitForWindowsFileSystems()
{
    QFETCH(QString, name);
    QFETCH(QString, fit);
    QCOMPARE(nameFitForWindowsFileSystems(name), fit);
}

// A folder on a Linux file system takes every character but "/": the name stays whole.
void TestProfileCatalogue::ordinaryFoldersKeepTheName()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // On such a file system the name would not come back whole, so the expectation below holds
    // only elsewhere. QSKIP leaves the function at once.
    if (refusesWindowsNameCharacters(folder.path()))
        QSKIP("the temporary folder lies on a FAT, exFAT or NTFS file system");
    // Both ":" and "?" would become "_" in nameFitForWindowsFileSystems; here only ".wav" gives
    // way to ".mp3".
    QCOMPARE(outputFilePath(folder.path(), QStringLiteral("/music/Live: Paris?.wav"), 37),
        folder.path() + QStringLiteral("/Live: Paris?.mp3"));
    // Below a folder not made yet, the nearest existing folder decides.
    QVERIFY(!refusesWindowsNameCharacters(folder.path() + QStringLiteral("/not/yet")));
}

QTEST_GUILESS_MAIN(TestProfileCatalogue)
#include "tst_profilecatalogue.moc"
