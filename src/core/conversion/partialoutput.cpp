#include "partialoutput.h"

#include "platform/fileoperations.h"
#include "platform/processgroup.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <array>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Quenara {

namespace {

const QString PartialPrefix = QStringLiteral(".quenara-");
constexpr int RandomLength = 8;
// Long enough to recognise the source, short enough that the temporary name (18 bytes longer than this)
// stays within a file system's name limit of 255 bytes whenever the final name does.
constexpr qsizetype MaxBaseBytes = 100;
const QByteArray GroupPrefix = QByteArrayLiteral("?group ");
const QByteArray SealPrefix = QByteArrayLiteral("?seal ");
const QString KeyName = QStringLiteral("seal.key");
constexpr qsizetype KeyBytes = 32;

const QRegularExpression &partialNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.quenara-[0-9a-z]{8}-.*$"), QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QString randomTag()
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Straight from the system's source: the shared seeded generator costs a third of a millisecond to
    // set up, which a one-file call would pay before its converter starts.
    std::array<quint32, RandomLength> draws;
    QRandomGenerator::system()->generate(draws.begin(), draws.end());
    QString tag;
    for (const quint32 draw : draws)
        tag += QLatin1Char(alphabet[draw % 36]);
    return tag;
}

#ifdef Q_OS_UNIX
// The key, when the file is one this user made for it: a regular file of the user's, private, of the
// right size. A link, or a key others could read or have written, is not trusted.
QByteArray readKey(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray key(KeyBytes, Qt::Uninitialized);
    struct stat status
    {
    };
    const bool trusted = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 077) == 0 && status.st_size == KeyBytes
        && ::read(fd, key.data(), size_t(KeyBytes)) == KeyBytes;
    ::close(fd);
    return trusted ? key : QByteArray();
}
#endif

// The folder's secret, made by the first copy that keeps notes there. Notes are sealed with it and the
// converters' markers derived from it, so the sweep acts only on notes a copy of the program wrote into
// this folder under their own name. Empty when there is none to trust: then nothing is swept.
QByteArray folderKey(const QString &folder, bool create)
{
    const QString path = folder + u'/' + KeyName;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    QByteArray key = readKey(name);
    if (!key.isEmpty() || !create)
        return key;
    struct stat status
    {
    };
    const bool absent = ::lstat(name.constData(), &status) != 0 && errno == ENOENT;
    // Written whole under a name of its own, then put in place: a copy starting at the same moment reads
    // either no key or a complete one, never half of it.
    const QByteArray temporary = name + ".new-" + randomTag().toLatin1();
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    QByteArray fresh(KeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32 *>(fresh.data()), reinterpret_cast<quint32 *>(fresh.data() + KeyBytes));
    const bool written = ::write(fd, fresh.constData(), size_t(KeyBytes)) == KeyBytes;
    ::close(fd);
    if (written) {
        // A key another copy made first wins; one that cannot be trusted (a link, readable by others)
        // is replaced, and the notes sealed with it are left alone from now on.
        if (absent) {
            // Failing means another copy's key is there: readKey() below reads whichever won.
            [[maybe_unused]] const int linked = ::link(temporary.constData(), name.constData());
        } else {
            ::rename(temporary.constData(), name.constData());
        }
    }
    ::unlink(temporary.constData());
    return readKey(name);
#else
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = file.read(KeyBytes + 1);
        return key.size() == KeyBytes ? key : QByteArray();
    }
    if (!create)
        return {};
    QByteArray fresh(KeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32 *>(fresh.data()), reinterpret_cast<quint32 *>(fresh.data() + KeyBytes));
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly) || save.write(fresh) != KeyBytes || !save.commit())
        return {};
    return fresh;
#endif
}

QByteArray mac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex();
}

// The environment line of the converters of the copy whose note is `noteName`: bound to the note's own
// name and the folder's key, so no other note (a copy of it, one planted under another name) derives it.
QByteArray markerFor(const QByteArray &key, const QString &noteName)
{
    return "QUENARA_RUN=" + noteName.toLatin1() + '.' + mac(key, "marker\n" + noteName.toUtf8()).left(32);
}

QByteArray sealFor(const QByteArray &key, const QString &noteName, const QByteArray &body)
{
    return mac(key, "note\n" + noteName.toUtf8() + '\n' + body);
}

struct Note
{
    QStringList paths;
    QList<qint64> groups;
};

// One path per line, as UTF-8 with newlines escaped; "?group <id>" for a converter's group; last the
// seal over the note's name and everything before it.
QByteArray formatNote(const QByteArray &key, const QString &noteName, const Note &note)
{
    QByteArray body;
    for (const QString &path : note.paths)
        body += path.toUtf8().toPercentEncoding("/ ") + '\n';
    for (qint64 group : note.groups)
        body += GroupPrefix + QByteArray::number(group) + '\n';
    return body + SealPrefix + sealFor(key, noteName, body) + '\n';
}

// The note, when its seal is right; nothing otherwise.
std::optional<Note> readNote(const QString &path, const QByteArray &key, const QString &noteName)
{
    QFile file(path);
    if (key.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(1024 * 1024);
    if (content.size() < 2 || !content.endsWith('\n'))
        return std::nullopt;
    const qsizetype sealLine = content.lastIndexOf('\n', content.size() - 2) + 1;
    const QByteArray body = content.left(sealLine);
    const QByteArray seal = content.mid(sealLine).chopped(1);
    if (!seal.startsWith(SealPrefix) || seal.mid(SealPrefix.size()) != sealFor(key, noteName, body))
        return std::nullopt;
    Note note;
    for (const QByteArray &line : body.split('\n')) {
        if (line.startsWith(GroupPrefix))
            note.groups.append(line.mid(GroupPrefix.size()).split(' ').first().toLongLong());
        else if (!line.isEmpty())
            note.paths.append(QString::fromUtf8(QByteArray::fromPercentEncoding(line)));
    }
    return note;
}

// Whether anything is left under the path, a dangling link included.
bool pathIsTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The base name cut to at most MaxBaseBytes of UTF-8, never inside a character.
QString cutToBytes(const QString &base)
{
    QByteArray bytes = base.toUtf8();
    if (bytes.size() <= MaxBaseBytes)
        return base;
    qsizetype end = MaxBaseBytes;
    while (end > 0 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

} // namespace

QString partialOutputPath(const QString &finalPath)
{
    const QFileInfo target(finalPath);
    const QString name = target.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    QString folder = finalPath.left(finalPath.size() - name.size());
    return folder + PartialPrefix + randomTag() + u'-' + cutToBytes(base) + extension;
}

bool isPartialOutputName(const QString &fileName)
{
    return partialNamePattern().match(fileName).hasMatch();
}

PartialOutputJournal::PartialOutputJournal(const QString &folder)
    : m_folder(folder)
{
    QDir().mkpath(m_folder);
    m_key = folderKey(m_folder, true);
    m_name = QString::number(QCoreApplication::applicationPid()) + u'-' + randomTag();
    m_notePath = m_folder + u'/' + m_name + QStringLiteral(".partial");
    // Without a key the marker is random: nothing will ever recognise it, which is the safe side.
    m_marker = m_key.isEmpty() ? "QUENARA_RUN=" + m_name.toLatin1() + '.' + randomTag().toLatin1()
                               : markerFor(m_key, m_name);
    // Held for the copy's lifetime: a note whose lock can be taken belongs to a copy that has ended.
    m_lock = std::make_unique<ProcessLock>(m_folder + u'/' + m_name + QStringLiteral(".lock"));
    m_lock->tryLock();
}

PartialOutputJournal::~PartialOutputJournal()
{
    // What is still there stays noted for the next start: a partial output that could not be removed,
    // the group of a converter that has not gone yet.
    m_paths.removeIf([](const QString &path) { return !pathIsTaken(path); });
    m_groups.removeIf([](qint64 group) { return !ProcessGroup::isAlive(group); });
    write();
    m_lock->unlock();
}

QString PartialOutputJournal::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Halvex/Quenara/partial-output");
}

PartialOutputJournal::FolderState PartialOutputJournal::folderState(const QString &folder)
{
    const QFileInfo entry(folder);
    if ((entry.exists() || entry.isSymLink()) && !entry.isDir())
        return FolderState::NotAFolder;
    if (!QDir().mkpath(folder)) {
        // A file in place of one of the folders above it.
        for (QFileInfo above(entry.absolutePath()); !above.isRoot();
             above = QFileInfo(above.absolutePath())) {
            if (above.exists() && !above.isDir())
                return FolderState::NotAFolder;
        }
        return FolderState::CannotBeCreated;
    }
    return folderKey(folder, true).isEmpty() ? FolderState::NotWritable : FolderState::Usable;
}

QString PartialOutputJournal::folderProblemText(const QString &folder, FolderState state)
{
    QString why;
    switch (state) {
    case FolderState::Usable:
        return {};
    case FolderState::NotAFolder:
        why = QStringLiteral("a file is in the way");
        break;
    case FolderState::CannotBeCreated:
        why = QStringLiteral("it cannot be created");
        break;
    case FolderState::NotWritable:
        why = QStringLiteral("it cannot be written to");
        break;
    }
    return QStringLiteral(
        "The folder %1, where Quenara notes the outputs it has not finished, cannot be used "
        "(%2). Conversions still remove their unfinished outputs when they end or are "
        "stopped, but if Quenara is killed, the hidden unfinished output (its "
        "name begins with .quenara-) stays in the output folder until you delete it.")
        .arg(folder, why);
}

int PartialOutputJournal::removeLeftovers(const QString &folder)
{
    int removed = 0;
    const QDir notes(folder);
    const QByteArray key = folderKey(folder, false);
    for (const QFileInfo &entry :
        notes.entryInfoList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden)) {
        const QString name = entry.completeBaseName();
        ProcessLock lock(notes.filePath(name + QStringLiteral(".lock")));
        if (!lock.tryLock())
            continue; // its copy is still running
        // A note without the right seal was not written here under this name by a copy of the program
        // (planted, or copied from another copy's note): nothing it names is touched.
        const std::optional<Note> left
            = entry.isSymLink() ? std::nullopt : readNote(entry.filePath(), key, name);
        if (!left) {
            lock.unlock();
            continue;
        }
        // First the converters, so that nothing writes into what is removed next. Only the processes
        // that carry this note's own marker: the group's number may have been reused since. A copy
        // killed right after starting a converter had no time to note its group, so every process is
        // looked at for the marker too.
        const QByteArray marker = markerFor(key, name);
        for (qint64 group : left->groups)
            ProcessGroup::killMarked(group, marker);
        ProcessGroup::killEveryMarked(marker);
        Note kept;
        for (const QString &path : left->paths) {
            // Only ever a temporary name of our own making, in the folder the note names.
            const QFileInfo file(path);
            if (!file.isAbsolute() || !isPartialOutputName(file.fileName()) || !pathIsTaken(path))
                continue;
            if (removeFileForce(path))
                ++removed;
            else
                kept.paths.append(path); // its folder is read-only now; a later start tries again
        }
        if (kept.paths.isEmpty())
            QFile::remove(entry.filePath());
        else
            writePrivateFile(entry.filePath(), formatNote(key, name, kept));
        lock.unlock();
    }
    // Locks of ended copies that had nothing to note.
    for (const QFileInfo &entry :
        notes.entryInfoList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden)) {
        ProcessLock lock(entry.filePath());
        if (lock.tryLock())
            lock.unlock();
    }
    return removed;
}

void PartialOutputJournal::add(const QString &partialPath)
{
    m_paths.append(partialPath);
    write();
}

void PartialOutputJournal::remove(const QString &partialPath)
{
    m_paths.removeAll(partialPath);
    write();
}

bool PartialOutputJournal::settle(const QString &partialPath, qint64 endedGroup)
{
    const bool groupNoted = endedGroup != 0 && m_groups.removeAll(endedGroup) > 0;
    const bool gone = !pathIsTaken(partialPath);
    if (gone)
        m_paths.removeAll(partialPath);
    if (gone || groupNoted)
        write();
    return gone;
}

void PartialOutputJournal::addGroup(qint64 groupId)
{
    m_groups.append(groupId);
    write();
}

void PartialOutputJournal::removeGroup(qint64 groupId)
{
    if (m_groups.removeAll(groupId) > 0)
        write();
}

void PartialOutputJournal::beginMarkedStart()
{
    if (m_markedStarts++ == 0 && m_paths.isEmpty() && m_groups.isEmpty())
        write();
}

void PartialOutputJournal::endMarkedStart()
{
    // Only a note that holds nothing else changes: it goes.
    if (--m_markedStarts == 0 && m_paths.isEmpty() && m_groups.isEmpty())
        write();
}

void PartialOutputJournal::write()
{
    if ((m_paths.isEmpty() && m_groups.isEmpty() && m_markedStarts == 0) || m_key.isEmpty()) {
        QFile::remove(m_notePath);
        return;
    }
    writePrivateFile(m_notePath, formatNote(m_key, m_name, {m_paths, m_groups}));
}

} // namespace Quenara
