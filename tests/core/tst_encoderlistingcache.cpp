/*
 * Checks a cache on disk that keeps the encoder names of an FFmpeg executable for as long as that
 * executable, its noted libraries and the loader path stay the same. The tests write an entry,
 * change one thing it depends on or damage its file, and expect read() to return nothing. The
 * library paths come from a process started by traceSharedLibraries(), whose result
 * librariesInTrace() turns into the list that write() takes. All tests share one isolated home,
 * set up once, while the cache folder and the program are made afresh before each test and each
 * data row.
 */
#include "conversion/encoderlistingcache.h"
#include "isolatedhome.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quenara;

class TestEncoderListingCache final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keptForTheVeryExecutable();
    void aChangedExecutableIsAskedAgain_data();
    void aChangedExecutableIsAskedAgain();
    void damagedOrHostileFileIsIgnoredAndRewritten_data();
    void damagedOrHostileFileIsIgnoredAndRewritten();
    void aChangedLibraryIsAskedAgain_data();
    void aChangedLibraryIsAskedAgain();
    void librariesAreThoseTheLoaderMaps();
    void onlyFFmpegsOwnLibrariesAreNoted_data();
    void onlyFFmpegsOwnLibrariesAreNoted();

private:
    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
    QString m_program;
    // The tests pass these names to write() themselves instead of asking a program, so they only
    // need to come back from read() unchanged.
    const QSet<QString> m_encoders {
        QStringLiteral("aac"), QStringLiteral("libmp3lame"), QStringLiteral("mpeg4")};
};

void TestEncoderListingCache::initTestCase()
{
    m_home = std::make_unique<QuenaraTest::IsolatedHome>();
    QVERIFY(m_home->isValid());
}

void TestEncoderListingCache::init()
{
    // This deletes the whole cache folder, so the isolated home from initTestCase() must already
    // be in place, or the user's own cache would go. Other files below the home, such as those in
    // lib, stay from row to row, and the tests that use them write them again.
    QDir(EncoderListingCache::defaultFolder()).removeRecursively();
    m_program = m_home->path() + QStringLiteral("/bin/ffmpeg");
    QVERIFY(QuenaraTest::writeFile(m_program, "#!/bin/sh\n"));
}

void TestEncoderListingCache::keptForTheVeryExecutable()
{
    // In the user's cache folder, below the isolated home.
    QCOMPARE(EncoderListingCache::defaultFolder(), m_home->path() + QStringLiteral("/.cache/quenara"));
    const EncoderListingCache cache;
    QVERIFY(!cache.read(m_program));
    QVERIFY(cache.write(m_program, m_encoders));
    QCOMPARE(cache.read(m_program), m_encoders);
    QVERIFY(cache.filePathFor(m_program).startsWith(EncoderListingCache::defaultFolder() + u'/'));
    // Another executable has its own entry.
    const QString other = m_home->path() + QStringLiteral("/bin/ffmpeg-other");
    // The bytes are the same as in m_program, so an entry found by content alone would wrongly
    // match here.
    QVERIFY(QuenaraTest::writeFile(other, "#!/bin/sh\n"));
    QVERIFY(!cache.read(other));
    // A program that does not exist can neither be looked up nor get an entry: write() has nothing
    // to tie the names to and returns false.
    QVERIFY(!cache.read(m_home->path() + QStringLiteral("/bin/none")));
    QVERIFY(!cache.write(m_home->path() + QStringLiteral("/bin/none"), m_encoders));
}

void TestEncoderListingCache::aChangedExecutableIsAskedAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("new content, same size") << "content";
    QTest::newRow("replaced by another file") << "replace";
    QTest::newRow("only its time") << "time";
}

void TestEncoderListingCache::aChangedExecutableIsAskedAgain()
{
    QFETCH(QString, change);
    const EncoderListingCache cache;
    QVERIFY(cache.write(m_program, m_encoders));
    if (change == u"content") {
        QVERIFY(QuenaraTest::writeFile(m_program, "#!/bin/bash"));
    } else if (change == u"replace") {
        // The new file holds the same bytes and is renamed over the old one. Both exist until
        // then, so the new file cannot have the inode number of the old one.
        const QString fresh = m_program + QStringLiteral(".new");
        QVERIFY(QuenaraTest::writeFile(fresh, "#!/bin/sh\n"));
        QVERIFY(
            ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_program).constData()) == 0);
    } else {
        // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
        // modification time to 1000000000 seconds and 5 nanoseconds. The content stays as it is.
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(m_program).constData(), times, 0) == 0);
    }
    QVERIFY(!cache.read(m_program));
}

void TestEncoderListingCache::damagedOrHostileFileIsIgnoredAndRewritten_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("cut short") << "truncated";
    QTest::newRow("empty") << "empty";
    QTest::newRow("too large") << "huge";
    QTest::newRow("a name with odd bytes") << "badname";
    QTest::newRow("another program's identity") << "identity";
    QTest::newRow("a link to another file") << "symlink";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
}

void TestEncoderListingCache::damagedOrHostileFileIsIgnoredAndRewritten()
{
    QFETCH(QString, damage);
    const EncoderListingCache cache;
    QVERIFY(cache.write(m_program, m_encoders));
    const QString path = cache.filePathFor(m_program);
    const QByteArray good = QuenaraTest::readFileBytes(path);
    QVERIFY(good.size() > 0);
    const QByteArray encoded = QFile::encodeName(path);
    // The entry has to go first, because symlink(), mkfifo() and mkpath() cannot put something new
    // where a file already is.
    QVERIFY(QFile::remove(path));
    // Several cases start from the good bytes, so that just one thing is wrong with them. The huge
    // one passes MaxFileBytes by the length of the good listing plus one, the bad name follows an
    // otherwise valid listing, and the identity case puts a 1 before the noted size, so that 10
    // would become 110.
    if (damage == u"garbage")
        QVERIFY(QuenaraTest::writeFile(path, QByteArray(3000, '\x01')));
    else if (damage == u"truncated")
        QVERIFY(QuenaraTest::writeFile(path, good.left(good.size() / 2)));
    else if (damage == u"empty")
        QVERIFY(QuenaraTest::writeFile(path, QByteArray()));
    else if (damage == u"huge")
        QVERIFY(
            QuenaraTest::writeFile(path, good + QByteArray(EncoderListingCache::MaxFileBytes, 'a') + '\n'));
    else if (damage == u"badname")
        QVERIFY(QuenaraTest::writeFile(path, good + "$(reboot)\n"));
    else if (damage == u"identity")
        QVERIFY(QuenaraTest::writeFile(path, QByteArray(good).replace("size=", "size=1")));
    else if (damage == u"symlink") {
        // Even to a file that holds a valid listing: the cache reads and writes only its own files, and
        // writing replaces the link, never what it points to.
        QVERIFY(QuenaraTest::writeFile(m_home->path() + QStringLiteral("/elsewhere"), good));
        QVERIFY(::symlink(QFile::encodeName(m_home->path() + QStringLiteral("/elsewhere")).constData(),
                    encoded.constData())
            == 0);
    } else if (damage == u"fifo")
        QVERIFY(::mkfifo(encoded.constData(), 0600) == 0);
    else
        QVERIFY(QDir().mkpath(path));
    // For the FIFO this also means that read() has to come back at all: a plain blocking open
    // would wait for a writer, and there is none.
    QVERIFY(!cache.read(m_program));

    // The next answer from FFmpeg takes its place (a folder in the way stays: nothing is kept then).
    if (damage == u"folder") {
        QVERIFY(!cache.write(m_program, m_encoders));
        return;
    }
    QVERIFY(cache.write(m_program, m_encoders));
    QCOMPARE(cache.read(m_program), m_encoders);
    // The same program and the same names give the same bytes as before, so nothing of the damage
    // is left.
    QCOMPARE(QuenaraTest::readFileBytes(path), good);
    // Writing through the link would leave these same bytes in both places, so it is this check
    // that tells replacing the link from following it.
    QVERIFY(!QFileInfo(path).isSymLink());
    if (damage == u"symlink")
        QCOMPARE(QuenaraTest::readFileBytes(m_home->path() + QStringLiteral("/elsewhere")), good);
}

void TestEncoderListingCache::aChangedLibraryIsAskedAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("new content, same size") << "content";
    QTest::newRow("replaced by another file") << "replace";
    QTest::newRow("only its time") << "time";
    QTest::newRow("removed") << "remove";
    QTest::newRow("another loader path") << "loader path";
}

void TestEncoderListingCache::aChangedLibraryIsAskedAgain()
{
    QFETCH(QString, change);
    // The executable stays exactly as it was; one of its libraries changes.
    const QString library = m_home->path() + QStringLiteral("/lib/libavcodec.so.59");
    const QString other = m_home->path() + QStringLiteral("/lib/libavutil.so.57");
    QVERIFY(QuenaraTest::writeFile(library, "encoders: aac libmp3lame mpeg4"));
    QVERIFY(QuenaraTest::writeFile(other, "utilities"));
    const QByteArray loaderPath = qgetenv("LD_LIBRARY_PATH");
    // A failing check returns from the function early, so the guard restores the variable on that
    // path too; otherwise later rows would run with a changed loader path. An empty value and an
    // unset one look alike in loaderPath, and both end up unset.
    const auto restore = qScopeGuard([&] {
        if (loaderPath.isEmpty())
            qunsetenv("LD_LIBRARY_PATH");
        else
            qputenv("LD_LIBRARY_PATH", loaderPath);
    });
    const EncoderListingCache cache;
    QVERIFY(cache.write(m_program, m_encoders, {library, other}));
    // The entry must be readable before the change, or the final check would pass for the wrong
    // reason.
    QCOMPARE(cache.read(m_program), m_encoders);

    if (change == u"content") {
        // mpeg4 and xxxxx are both five letters long, so the size of the library stays the same.
        QVERIFY(QuenaraTest::writeFile(library, "encoders: aac libmp3lame xxxxx"));
    } else if (change == u"replace") {
        const QString fresh = library + QStringLiteral(".new");
        QVERIFY(QuenaraTest::writeFile(fresh, "encoders: aac libmp3lame mpeg4"));
        QVERIFY(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(library).constData()) == 0);
    } else if (change == u"time") {
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(library).constData(), times, 0) == 0);
    } else if (change == u"remove") {
        QVERIFY(QFile::remove(library));
    } else {
        // No file changes here. Another search path can make the loader pick other libraries for
        // the same executable, so the noted ones no longer prove anything.
        qputenv("LD_LIBRARY_PATH", QFile::encodeName(m_home->path() + QStringLiteral("/lib")));
    }
    QVERIFY(!cache.read(m_program));
}

void TestEncoderListingCache::librariesAreThoseTheLoaderMaps()
{
    const QString ffmpeg = QuenaraTest::ffmpegProgram();
    if (ffmpeg.isEmpty())
        QSKIP("FFmpeg is not installed");
    QObject owner;
    BoundedProcess *trace = EncoderListingCache::traceSharedLibraries(ffmpeg, &owner);
    QVERIFY(trace);
    QSignalSpy traced(trace, &BoundedProcess::finished);
    // The result is read only after finished has been seen; wait() runs the event loop for up to
    // five minutes until then.
    QVERIFY(traced.wait(300000));
    const std::optional<QStringList> libraries = EncoderListingCache::librariesInTrace(trace->result());
    QVERIFY(libraries);
    // Debian's FFmpeg keeps its encoders in libavcodec, a library of its own; its codec back ends and
    // the C library are not noted.
    const auto codec = std::find_if(libraries->begin(), libraries->end(), [](const QString &path) {
        return QFileInfo(path).fileName().startsWith(QStringLiteral("libavcodec.so"));
    });
    QVERIFY2(codec != libraries->end(), qPrintable(libraries->join(u' ')));
    for (const QString &library : *libraries) {
        QVERIFY2(QFileInfo(library).isAbsolute() && QFileInfo::exists(library), qPrintable(library));
        // The dot in "libc." limits the match to the C library itself; a bare "libc" would also
        // reject names such as libcairo.
        const QString name = QFileInfo(library).fileName();
        QVERIFY2(!name.startsWith(u"libc.") && !name.startsWith(u"libmp3lame"), qPrintable(library));
    }
    const EncoderListingCache cache;
    QVERIFY(cache.write(ffmpeg, m_encoders, *libraries));
    QCOMPARE(cache.read(ffmpeg), m_encoders);
    QVERIFY(!EncoderListingCache::traceSharedLibraries(m_home->path() + QStringLiteral("/bin/none"), &owner));
}

void TestEncoderListingCache::onlyFFmpegsOwnLibrariesAreNoted_data()
{
    QTest::addColumn<QByteArray>("trace");
    QTest::addColumn<int>("exitCode");
    // The optional keeps two outcomes apart: an empty list says that FFmpeg has no libraries of
    // its own, while no value says that the trace could not tell.
    QTest::addColumn<std::optional<QStringList>>("libraries");

    // The trace mixes lines that are easily misjudged. libavahi-client begins with "libav" but is
    // not one of FFmpeg's, libavcodec-ffmpeg is one despite its suffix, and libswresample counts
    // although it lies below /opt. The first and last lines have no arrow and so no path to note.
    const QByteArray shared = "\tlinux-vdso.so.1 (0x00007ffd)\n"
                              "\tlibavcodec.so.59 => /lib/x86_64-linux-gnu/libavcodec.so.59 (0x00007f10)\n"
                              "\tlibmp3lame.so.0 => /lib/x86_64-linux-gnu/libmp3lame.so.0 (0x00007f11)\n"
                              "\tlibswresample.so.4 => /opt/ff/lib/libswresample.so.4 (0x00007f12)\n"
                              "\tlibavahi-client.so.3 => /lib/x86_64-linux-gnu/libavahi-client.so.3 (0x0f)\n"
                              "\tlibavcodec-ffmpeg.so.56 => /usr/lib/libavcodec-ffmpeg.so.56 (0x00007f15)\n"
                              "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x00007f13)\n"
                              "\t/lib64/ld-linux-x86-64.so.2 (0x00007f14)\n";
    QTest::newRow("shared FFmpeg") << shared << 0
                                   << std::optional<QStringList>(QStringList {
                                          QStringLiteral("/lib/x86_64-linux-gnu/libavcodec.so.59"),
                                          QStringLiteral("/opt/ff/lib/libswresample.so.4"),
                                          QStringLiteral("/usr/lib/libavcodec-ffmpeg.so.56")});
    // Built without libraries of its own: its executable alone decides.
    QTest::newRow("FFmpeg of one file")
        << QByteArray("\tlinux-vdso.so.1 (0x1)\n\tlibc.so.6 => /lib/libc.so.6 (0x2)\n") << 0
        << std::optional<QStringList>(QStringList());
    // A library the loader cannot find may be one of FFmpeg's: nothing can be told.
    QTest::newRow("library not found")
        << QByteArray("\tlibavcodec.so.59 => not found\n") << 0 << std::optional<QStringList>();
    // The text is the same complete trace as in the first row, so it is the exit code alone that
    // makes the answer unusable.
    QTest::newRow("loader failed") << shared << 1 << std::optional<QStringList>();
    // Success without any output is no proof of an FFmpeg in one file, so this gives no value
    // rather than an empty list.
    QTest::newRow("nothing said") << QByteArray() << 0 << std::optional<QStringList>();
}

void TestEncoderListingCache::onlyFFmpegsOwnLibrariesAreNoted()
{
    QFETCH(QByteArray, trace);
    QFETCH(int, exitCode);
    QFETCH(std::optional<QStringList>, libraries);
    QCOMPARE(EncoderListingCache::librariesInTrace(BoundedProcess::Result {exitCode, trace}), libraries);
}

QTEST_GUILESS_MAIN(TestEncoderListingCache)
#include "tst_encoderlistingcache.moc"
