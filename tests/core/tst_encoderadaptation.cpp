/*
 * Checks how a converter command line is fitted to the encoders an FFmpeg build has, and how the
 * list of those encoders is obtained. The adaptation tests take a line, from a profile or written
 * by hand, pass it to adaptConverterArguments() with a set of encoder names, and compare the
 * adapted line or the name reported as missing. The sets start from fullBuild(), and without()
 * takes names out of them. Expected lines count on the output path being the last argument,
 * because additions go just before it. The last two tests cover parsing a listing and ending one
 * that hangs.
 */
#include "conversion/encoderadaptation.h"
#include "conversion/partialoutput.h"
#include "conversion/profilecatalogue.h"
#include "platform/processreaper.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Quenara;

namespace {

// Every encoder the profiles name, and FFmpeg's own ones that stand in for them.
QSet<QString> fullBuild()
{
    return {QStringLiteral("libvo_aacenc"), QStringLiteral("aac"), QStringLiteral("libmp3lame"),
        QStringLiteral("libx264"), QStringLiteral("libvpx"), QStringLiteral("libvorbis"),
        QStringLiteral("libxvid"), QStringLiteral("mpeg4"), QStringLiteral("wmav2"), QStringLiteral("wmv2"),
        QStringLiteral("h263"), QStringLiteral("mjpeg"), QStringLiteral("flv"), QStringLiteral("ffv1"),
        QStringLiteral("pcm_s16le"), QStringLiteral("libopencore_amrnb")};
}

// The set is taken by value, so the caller's set keeps its names. Removing an absent name does
// nothing, so a row may list libfaac although fullBuild() never held it.
QSet<QString> without(QSet<QString> encoders, const QStringList &missing)
{
    for (const QString &encoder : missing)
        encoders.remove(encoder);
    return encoders;
}

QStringList profileArguments(int profile)
{
    return converterArgumentList(profile, QStringLiteral("/in/clip.mp4"), QStringLiteral("/out/clip.x"));
}

// Splits at every single space, so a line must hold neither double spaces, which would give empty
// arguments, nor a path with a space in it.
QStringList argumentLine(const char *line)
{
    return QString::fromUtf8(line).split(u' ');
}

// Every H.264 line (libx264 named, or the PSP format's own default) also gets "-pix_fmt yuv420p" before
// the output path (see sourceadaptation.h).
QStringList withPixelFormat(QStringList arguments)
{
    if (arguments.contains(QStringLiteral("libx264")) || arguments.contains(QStringLiteral("psp"))) {
        // The index is worked out anew for each insert: [.., out] becomes [.., -pix_fmt, out], and
        // the second insert then lands between those two. Reusing the first index would put the
        // value before its option.
        arguments.insert(arguments.size() - 1, QStringLiteral("-pix_fmt"));
        arguments.insert(arguments.size() - 1, QStringLiteral("yuv420p"));
    }
    return arguments;
}

} // namespace

class TestEncoderAdaptation final : public QObject
{
    Q_OBJECT

private slots:
    void nothingChangesWhenEveryEncoderIsThere();
    void replacements_data();
    void replacements();
    void missingWithoutEquivalent();
    void unknownEncodersLeaveTheLines();
    void parsesTheEncoderListing();
    void hangingListingEndsWithItsCaller();
};

void TestEncoderAdaptation::nothingChangesWhenEveryEncoderIsThere()
{
    for (int profile = 0; profile < ProfileCount; ++profile) {
        const AdaptedArguments adapted
            = adaptConverterArguments(profileArguments(profile), profile, fullBuild());
        QVERIFY(adapted.missingEncoder.isEmpty());
        // This line gains an argument even with a full build, so it is compared on its own below;
        // the check for a missing encoder still covers it.
        if (profile == 51)
            continue;
        QCOMPARE(adapted.arguments, withPixelFormat(profileArguments(profile)));
    }
    // The Windows Media Audio profile carries no video, like every other audio profile.
    QStringList expected = profileArguments(51);
    expected.insert(expected.size() - 1, QStringLiteral("-vn"));
    QCOMPARE(adaptConverterArguments(profileArguments(51), 51, fullBuild()).arguments, expected);
}

void TestEncoderAdaptation::replacements_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("expected");

    QStringList iphone = profileArguments(14);
    QStringList iphoneAac = iphone;
    iphoneAac.replaceInStrings(QStringLiteral("libvo_aacenc"), QStringLiteral("aac"));
    QTest::newRow("libvo_aacenc") << iphone << QStringList {QStringLiteral("libvo_aacenc")}
                                  << withPixelFormat(iphoneAac);
    QTest::newRow("libfaac as -c:a") << argumentLine("-i a -c:a libfaac -b:a 96k out.mp4")
                                     << QStringList {QStringLiteral("libfaac")}
                                     << argumentLine("-i a -c:a aac -b:a 96k out.mp4");
    QTest::newRow("libfdk_aac as -codec:a")
        << argumentLine("-i a -codec:a libfdk_aac out.m4a") << QStringList {QStringLiteral("libfdk_aac")}
        << argumentLine("-i a -codec:a aac out.m4a");
    // Two places change: mpeg4 takes the slot of libxvid, while -vtag xvid goes just before the
    // output path, here behind -r 23.976.
    QTest::newRow("libxvid") << argumentLine("-qscale 1 -vcodec libxvid -r 23.976 out.avi")
                             << QStringList {QStringLiteral("libxvid")}
                             << argumentLine("-qscale 1 -vcodec mpeg4 -r 23.976 -vtag xvid out.avi");
    QTest::newRow("libxvid as -c:v") << argumentLine("-c:v libxvid out.avi")
                                     << QStringList {QStringLiteral("libxvid")}
                                     << argumentLine("-c:v mpeg4 -vtag xvid out.avi");

    // Nothing is swapped in this line: it keeps all its arguments and gains -acodec aac before the
    // output path when AMR-NB is missing.
    QStringList phone = profileArguments(22);
    QStringList phoneAac = phone;
    phoneAac.insert(phoneAac.size() - 1, QStringLiteral("-acodec"));
    phoneAac.insert(phoneAac.size() - 1, QStringLiteral("aac"));
    QTest::newRow("3GP without AMR-NB")
        << phone << QStringList {QStringLiteral("libopencore_amrnb")} << phoneAac;
    QTest::newRow("3GP with AMR-NB") << phone << QStringList() << phone;
    QTest::newRow("3GP without sound")
        << argumentLine("-f 3gp -an out.3gp") << QStringList {QStringLiteral("libopencore_amrnb")}
        << argumentLine("-f 3gp -an out.3gp");
    // The final -acodec is the output path. Reading it as an option would mean looking for a value
    // behind the end of the list.
    QTest::newRow("an output path that reads like an option")
        << argumentLine("-i a -acodec libmp3lame -acodec") << QStringList {QStringLiteral("libvo_aacenc")}
        << argumentLine("-i a -acodec libmp3lame -acodec");
    QTest::newRow("copy is no encoder") << argumentLine("-i a -vcodec copy out.mkv") << QStringList()
                                        << argumentLine("-i a -vcodec copy out.mkv");
}

void TestEncoderAdaptation::replacements()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, expected);
    // Each row runs as profile 14, even the 3GP lines taken from profile 22, so the expected
    // changes have to follow from the arguments and not from the number.
    const AdaptedArguments adapted = adaptConverterArguments(arguments, 14, without(fullBuild(), missing));
    QCOMPARE(adapted.missingEncoder, QString());
    QCOMPARE(adapted.arguments, expected);
}

void TestEncoderAdaptation::missingWithoutEquivalent()
{
    // Both encoders are gone, but aac can still replace libvo_aacenc, so only libx264 is reported.
    const AdaptedArguments adapted = adaptConverterArguments(profileArguments(14), 14,
        without(fullBuild(), {QStringLiteral("libvo_aacenc"), QStringLiteral("libx264")}));
    QCOMPARE(adapted.missingEncoder, QStringLiteral("libx264"));
    // An equivalent the build lacks as well cannot stand in.
    QCOMPARE(adaptConverterArguments(profileArguments(0), 0,
                 without(fullBuild(), {QStringLiteral("libvo_aacenc"), QStringLiteral("aac")}))
                 .missingEncoder,
        QStringLiteral("libvo_aacenc"));
}

void TestEncoderAdaptation::unknownEncodersLeaveTheLines()
{
    // An empty set means that the encoders are not known, not that the build has none: no name is
    // replaced, yet the pixel format is still added.
    QCOMPARE(adaptConverterArguments(profileArguments(14), 14, {}).arguments,
        withPixelFormat(profileArguments(14)));
    QCOMPARE(adaptConverterArguments(profileArguments(22), 22, {}).arguments, profileArguments(22));
}

void TestEncoderAdaptation::parsesTheEncoderListing()
{
    // The legend lines are shaped like entries, flags followed by a word, so simply taking the
    // second field of every line would return "=" as an encoder. The result must hold just the
    // four names below the dashes.
    const QByteArray listing
        = "Encoders:\n"
          " V..... = Video\n"
          " A..... = Audio\n"
          " ------\n"
          " V....D a64multi             Multicolor charset for Commodore 64 (codec a64_multi)\n"
          " A....D aac                  AAC (Advanced Audio Coding)\n"
          " V....D libx264              libx264 H.264 / AVC / MPEG-4 AVC (codec h264)\n"
          " A..X.. vorbis               Vorbis\n";
    QCOMPARE(parseEncoderList(listing),
        (QSet<QString> {QStringLiteral("a64multi"), QStringLiteral("aac"), QStringLiteral("libx264"),
            QStringLiteral("vorbis")}));
    QVERIFY(parseEncoderList("ffmpeg: command not found\n").isEmpty());
}

// A listing that hangs in a child it started is noted in the journal while it runs, and ends with its
// whole group the moment its caller stops; the caller gets the empty answer at once.
void TestEncoderAdaptation::hangingListingEndsWithItsCaller()
{
    QTemporaryDir dir;
    const QString ran = dir.filePath(QStringLiteral("child-ran"));
    const QString program = dir.filePath(QStringLiteral("ffmpeg"));
    // The shell starts a background loop that touches the file about every 0.05 seconds, then
    // waits for it. Ending the shell alone would leave the loop running, and the file would show
    // it.
    QVERIFY(QuenaraTest::writeFile(program,
        "#!/bin/sh\n( while :; do touch '" + QFile::encodeName(ran) + "'; sleep 0.05; done ) &\nwait\n"));
    QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString notes = dir.filePath(QStringLiteral("notes"));
    PartialOutputJournal journal(notes);
    QObject context;
    std::optional<QSet<QString>> answer;
    EncoderCatalogue::query(
        {program, dir.path()}, &context, [&answer](const QSet<QString> &encoders) { answer = encoders; },
        &journal);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ran), 30000);
    QCOMPARE(QDir(notes).entryList({QStringLiteral("*.partial")}).size(), 1);

    // The answer is checked without going back to the event loop, so the callback has to run
    // inside this call.
    EncoderCatalogue::endQueries(&context);
    QVERIFY(answer.has_value());
    QVERIFY(answer->isEmpty());
    QCOMPARE(QDir(notes).entryList({QStringLiteral("*.partial")}).size(), 0);
    // With the file removed, 300 ms leave time for about six rounds of the loop, so a child still
    // alive would create it again.
    QVERIFY(QFile::remove(ran));
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(ran)); // the child went with the listing
    // The empty answer of an ended query must not be kept, or later callers would take it for a
    // real listing.
    QVERIFY(!EncoderCatalogue::cached({program, dir.path()}));
    // Nobody waited for the listing: the reaper deletes it once it has been reaped.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessReaper::pending(), 0, 60000);
}

QTEST_GUILESS_MAIN(TestEncoderAdaptation)
#include "tst_encoderadaptation.moc"
