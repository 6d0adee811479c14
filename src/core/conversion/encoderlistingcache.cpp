#include "encoderlistingcache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace Quenara {

namespace {

constexpr QByteArrayView FirstLine = "quenara encoder listing 1";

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
    QSet<QString> encoders;
    const QList<QByteArray> names = content.mid(header.size()).chopped(1).split('\n');
    if (names.size() > MaxEncoders)
        return std::nullopt;
    for (const QByteArray &name : names) {
        if (!isEncoderName(name))
            return std::nullopt;
        encoders.insert(QString::fromLatin1(name));
    }
    return encoders;
}

bool EncoderListingCache::write(const QString &program, const QSet<QString> &encoders) const
{
    const QByteArray identity = identityLines(program);
    if (m_folder.isEmpty() || identity.isEmpty() || encoders.isEmpty() || encoders.size() > MaxEncoders)
        return false;
    QStringList names(encoders.begin(), encoders.end());
    names.sort();
    QByteArray content = FirstLine.toByteArray() + '\n' + identity;
    for (const QString &name : std::as_const(names)) {
        const QByteArray bytes = name.toLatin1();
        if (!isEncoderName(bytes))
            return false;
        content += bytes + '\n';
    }
    if (content.size() > MaxFileBytes || !QDir().mkpath(m_folder))
        return false;
    // Whatever took the name that is not a plain file (a link, a FIFO) goes first: QSaveFile would
    // write through a link.
    const QString path = filePathFor(program);
    if (const QFileInfo entry(path);
        entry.isSymLink() || (entry.exists() && !entry.isFile() && !entry.isDir()))
        QFile::remove(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

} // namespace Quenara
