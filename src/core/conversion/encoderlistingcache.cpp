#include "encoderlistingcache.h"

#include "platform/fileoperations.h"
#include "platform/processgroup.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <charconv>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace Quenara {

namespace {

// The second form named every library the loader maps, the third only FFmpeg's own; a file of an
// earlier form is not trusted and is replaced.
constexpr QByteArrayView FirstLine = "quenara encoder listing 3";
constexpr QByteArrayView LibraryTag = "library=";
// FFmpeg's own libraries, as their file names begin ("libavcodec.so.59"; some distributions add a suffix of
// their own, "libavcodec-ffmpeg.so.56").
constexpr std::array FFmpegLibraryNames {QLatin1StringView("libavcodec"), QLatin1StringView("libavformat"),
    QLatin1StringView("libavutil"), QLatin1StringView("libavfilter"), QLatin1StringView("libavdevice"),
    QLatin1StringView("libavresample"), QLatin1StringView("libswscale"), QLatin1StringView("libswresample"),
    QLatin1StringView("libpostproc")};

#ifdef Q_OS_UNIX
// Room for a stamp: seven numbers of at most 20 characters each and their six separators.
constexpr qsizetype StampCapacity = 7 * 20 + 6;
using StampText = std::array<char, StampCapacity>;

// Writes a file's size, modification and change times, inode and device, separated by spaces, into
// `text` and returns its length; 0 when the file cannot be looked at. Nothing is allocated: a kept
// listing checks one stamp per library (some two hundred for a distribution's FFmpeg) on every run.
qsizetype writeFileStamp(const char *path, StampText &text)
{
    struct stat status
    {
    };
    if (::stat(path, &status) != 0)
        return 0;
    char *at = text.data();
    char *const end = text.data() + text.size();
    const auto put = [&](auto number, char after) {
        at = std::to_chars(at, end, number).ptr;
        if (after != '\0')
            *at++ = after;
    };
    put(qint64(status.st_size), ' ');
    put(qint64(status.st_mtim.tv_sec), '.');
    put(qint64(status.st_mtim.tv_nsec), ' ');
    put(qint64(status.st_ctim.tv_sec), '.');
    put(qint64(status.st_ctim.tv_nsec), ' ');
    put(quint64(status.st_ino), ' ');
    put(quint64(status.st_dev), '\0');
    return at - text.data();
}

// The same as a byte array; empty when the file cannot be looked at.
QByteArray fileStamp(const char *path)
{
    StampText text;
    return QByteArray(text.data(), writeFileStamp(path, text));
}

// Whether the file's stamp (empty when it cannot be looked at) is `expected`.
bool stampIs(const char *path, QByteArrayView expected)
{
    StampText text;
    return QByteArrayView(text.data(), writeFileStamp(path, text)) == expected;
}
#endif

// What tells one FFmpeg executable from another, as the lines the cache file begins with; empty when
// the program cannot be looked at.
QByteArray identityLines(const QString &program)
{
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile())
        return {};
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    // A path with a line break would break the file's lines; such an FFmpeg is simply asked every time.
    if (path.contains('\n'))
        return {};
    QByteArray lines = "program=" + path + '\n';
#ifdef Q_OS_UNIX
    struct stat status
    {
    };
    if (::stat(path.constData(), &status) != 0)
        return {};
    lines += "size=" + QByteArray::number(qint64(status.st_size)) + '\n';
    lines += "modified=" + QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(status.st_mtim.tv_nsec)) + '\n';
    lines += "changed=" + QByteArray::number(qint64(status.st_ctim.tv_sec)) + '.'
        + QByteArray::number(qint64(status.st_ctim.tv_nsec)) + '\n';
    lines += "inode=" + QByteArray::number(quint64(status.st_ino)) + '\n';
    lines += "device=" + QByteArray::number(quint64(status.st_dev)) + '\n';
    // What steers the loader to other libraries than the ones noted below.
    for (const char *name : {"LD_LIBRARY_PATH", "LD_PRELOAD"}) {
        const QByteArray value = qgetenv(name);
        if (value.contains('\n'))
            return {};
        if (!value.isEmpty())
            lines += "environment=" + QByteArray(name) + '=' + value + '\n';
    }
    const QByteArray loaderCache = fileStamp("/etc/ld.so.cache");
    lines += "loader-cache=" + (loaderCache.isEmpty() ? QByteArray("none") : loaderCache) + '\n';
#else
    lines += "size=" + QByteArray::number(info.size()) + '\n';
    lines += "modified=" + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n';
#endif
    return lines;
}

// Encoder names as FFmpeg prints them: letters, digits and a few marks.
bool isEncoderName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.';
    });
}

} // namespace

QString EncoderListingCache::defaultFolder()
{
    // The generic location, not the program's own: the window and quenara-cli share what they learn.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/quenara");
}

EncoderListingCache::EncoderListingCache(const QString &folder)
    : m_folder(folder)
{ }

QString EncoderListingCache::filePathFor(const QString &program) const
{
    const QByteArray path = QFile::encodeName(QFileInfo(program).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32);
    return m_folder + QStringLiteral("/encoders-") + QString::fromLatin1(hash);
}

std::optional<QSet<QString>> EncoderListingCache::read(const QString &program) const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    const QByteArray identity = identityLines(program);
    if (identity.isEmpty())
        return std::nullopt;
    const QString path = filePathFor(program);
    // Only a plain file of ours: a FIFO would block the open, a link to a device could be endless.
    const QFileInfo entry(path);
    if (entry.isSymLink() || !entry.isFile() || entry.size() > MaxFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(MaxFileBytes + 1);
    if (content.size() > MaxFileBytes || !content.endsWith('\n'))
        return std::nullopt;
    const QByteArray header = FirstLine.toByteArray() + '\n' + identity;
    if (!content.startsWith(header))
        return std::nullopt;
    if (content.size() == header.size())
        return std::nullopt;
    // The lines after the header, each read in place: the libraries, then the encoders.
    QByteArrayView rest = QByteArrayView(content).sliced(header.size()).chopped(1);
    const auto nextLine = [&rest] {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        return line;
    };
    // An empty line (a file with nothing after the header holds one) is no encoder's name.
    QByteArrayView line = nextLine();
    // Every library noted must be the very file it was; it is named after its stamp.
    while (line.startsWith(LibraryTag)) {
#ifdef Q_OS_UNIX
        const QByteArrayView noted = line.sliced(LibraryTag.size());
        const qsizetype slash = noted.indexOf(" /");
        // The path runs to the end of its line: a copy ends it with the zero byte stat() needs.
        if (slash < 0 || !stampIs(noted.sliced(slash + 1).toByteArray().constData(), noted.first(slash)))
            return std::nullopt;
#else
        return std::nullopt;
#endif
        if (rest.isNull())
            return QSet<QString>(); // libraries, and no encoder after them
        line = nextLine();
    }
    QSet<QString> encoders;
    for (qsizetype count = 1;; ++count) {
        if (count > MaxEncoders || !isEncoderName(line))
            return std::nullopt;
        encoders.insert(QString::fromLatin1(line));
        if (rest.isNull())
            break;
        line = nextLine();
    }
    return encoders;
}

bool EncoderListingCache::write(
    const QString &program, const QSet<QString> &encoders, const QStringList &libraries) const
{
    const QByteArray identity = identityLines(program);
    if (m_folder.isEmpty() || identity.isEmpty() || encoders.isEmpty() || encoders.size() > MaxEncoders
        || libraries.size() > MaxLibraries)
        return false;
    QStringList names(encoders.begin(), encoders.end());
    names.sort();
    QByteArray content = FirstLine.toByteArray() + '\n' + identity;
    for (const QString &library : libraries) {
#ifdef Q_OS_UNIX
        const QByteArray path = QFile::encodeName(library);
        const QByteArray stamp = fileStamp(path.constData());
        if (!path.startsWith('/') || path.contains('\n') || stamp.isEmpty())
            return false;
        content += LibraryTag.toByteArray() + stamp + ' ' + path + '\n';
#else
        return false;
#endif
    }
    for (const QString &name : std::as_const(names)) {
        const QByteArray bytes = name.toLatin1();
        if (!isEncoderName(bytes))
            return false;
        content += bytes + '\n';
    }
    if (content.size() > MaxFileBytes || !QDir().mkpath(m_folder))
        return false;
    // Whatever took the name that is not a plain file (a link, a FIFO) goes first. Written whole under a
    // name of its own and put in place (a link is replaced, never followed), but never forced onto the
    // disk: a listing lost to a power cut is asked for again.
    const QString path = filePathFor(program);
    if (const QFileInfo entry(path);
        entry.isSymLink() || (entry.exists() && !entry.isFile() && !entry.isDir()))
        QFile::remove(path);
    return writePrivateFile(path, content);
}

void EncoderListingCache::remove(const QString &program) const
{
    if (!m_folder.isEmpty())
        QFile::remove(filePathFor(program));
}

BoundedProcess *EncoderListingCache::traceSharedLibraries(const QString &program, QObject *parent)
{
#ifdef Q_OS_LINUX
    if (program.isEmpty() || !QFileInfo(program).isFile())
        return nullptr;
    // glibc's loader, asked to trace, lists what it maps ("libx.so.1 => /lib/libx.so.1 (0x...)") and
    // ends before the program's own code runs.
    auto *trace = new BoundedProcess(parent);
    QProcess &process = trace->process();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier(&ProcessGroup::becomeLeaderInChild);
    trace->start(TraceTimeoutMs);
    return trace;
#else
    Q_UNUSED(program);
    Q_UNUSED(parent);
    return nullptr;
#endif
}

std::optional<QStringList> EncoderListingCache::librariesInTrace(
    const std::optional<BoundedProcess::Result> &trace)
{
    if (!trace || trace->exitCode != 0)
        return std::nullopt;
    QStringList libraries;
    const QList<QByteArray> lines = trace->output.left(MaxFileBytes).split('\n');
    for (const QByteArray &raw : lines) {
        QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.contains("not found"))
            return std::nullopt;
        if (const qsizetype arrow = line.indexOf("=> "); arrow >= 0)
            line = line.mid(arrow + 3);
        // The address the loader chose follows the path.
        if (const qsizetype address = line.lastIndexOf(" (0x"); address >= 0)
            line.truncate(address);
        // The kernel's own (linux-vdso.so.1) has no file.
        if (line.startsWith('/'))
            libraries.append(QFile::decodeName(line));
    }
    if (libraries.isEmpty() || libraries.size() > MaxLibraries)
        return std::nullopt;
    // The encoders are built into FFmpeg's own libraries (libavcodec above all): what else the loader
    // maps (codec back ends, libc, some two hundred files for a distribution's FFmpeg) cannot change the
    // listing, and a back end gone or broken stops FFmpeg from starting at all. A statically built FFmpeg
    // has none of them, and its executable alone decides.
    libraries.removeIf([](const QString &path) {
        const QString name = QFileInfo(path).fileName();
        return !std::any_of(FFmpegLibraryNames.begin(), FFmpegLibraryNames.end(),
            [&name](QLatin1StringView ffmpegLibrary) { return name.startsWith(ffmpegLibrary); });
    });
    return libraries;
}

} // namespace Quenara
