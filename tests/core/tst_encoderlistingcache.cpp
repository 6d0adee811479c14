#include "conversion/encoderlistingcache.h"
#include "isolatedhome.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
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

private:
    std::unique_ptr<QuenaraTest::IsolatedHome> m_home;
    QString m_program;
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
    QVERIFY(QuenaraTest::writeFile(other, "#!/bin/sh\n"));
    QVERIFY(!cache.read(other));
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
        const QString fresh = m_program + QStringLiteral(".new");
        QVERIFY(QuenaraTest::writeFile(fresh, "#!/bin/sh\n"));
        QVERIFY(
            ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_program).constData()) == 0);
    } else {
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
    QVERIFY(QFile::remove(path));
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
    QVERIFY(!cache.read(m_program));

    // The next answer from FFmpeg takes its place (a folder in the way stays: nothing is kept then).
    if (damage == u"folder") {
        QVERIFY(!cache.write(m_program, m_encoders));
        return;
    }
    QVERIFY(cache.write(m_program, m_encoders));
    QCOMPARE(cache.read(m_program), m_encoders);
    QCOMPARE(QuenaraTest::readFileBytes(path), good);
    QVERIFY(!QFileInfo(path).isSymLink());
    if (damage == u"symlink")
        QCOMPARE(QuenaraTest::readFileBytes(m_home->path() + QStringLiteral("/elsewhere")), good);
}

QTEST_GUILESS_MAIN(TestEncoderListingCache)
#include "tst_encoderlistingcache.moc"
