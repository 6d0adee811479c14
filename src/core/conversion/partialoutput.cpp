#include "partialoutput.h"

#include "platform/fileoperations.h"
#include "platform/processgroup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace Quenara {

namespace {

const QString PartialPrefix = QStringLiteral(".quenara-");
constexpr int RandomLength = 8;
// Long enough to recognise the source, short enough that the temporary name (18 bytes longer than this)
// stays within a file system's name limit of 255 bytes whenever the final name does.
constexpr qsizetype MaxBaseBytes = 100;
const QByteArray GroupPrefix = QByteArrayLiteral("?group ");

const QRegularExpression &partialNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.quenara-[0-9a-z]{8}-.*$"), QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QString randomTag()
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString tag;
    for (int i = 0; i < RandomLength; ++i)
        tag += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(36)]);
    return tag;
}

struct Note
{
    QStringList paths;
    QByteArray marker;
    QList<qint64> groups;
};

// One path per line, as UTF-8 with newlines escaped; "?group <id> <marker>" for a converter's group.
Note readNote(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Note note;
    for (const QByteArray &line : file.read(1024 * 1024).split('\n')) {
        if (line.startsWith(GroupPrefix)) {
            const QList<QByteArray> fields = line.mid(GroupPrefix.size()).split(' ');
            if (fields.size() == 2) {
                note.groups.append(fields.at(0).toLongLong());
                note.marker = fields.at(1);
            }
        } else if (!line.isEmpty()) {
            note.paths.append(QString::fromUtf8(QByteArray::fromPercentEncoding(line)));
        }
    }
    return note;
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
    const QString name = QString::number(QCoreApplication::applicationPid()) + u'-' + randomTag();
    m_notePath = m_folder + u'/' + name + QStringLiteral(".partial");
    m_marker = "QUENARA_RUN=" + name.toLatin1();
    // Held for the copy's lifetime: a note whose lock can be taken belongs to a copy that has ended.
    m_lock = std::make_unique<QLockFile>(m_folder + u'/' + name + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    m_lock->tryLock(0);
}

PartialOutputJournal::~PartialOutputJournal()
{
    // A partial output that could not be removed (its folder turned read-only) stays noted, so that a
    // later start removes it.
    m_paths.removeIf([](const QString &path) { return removeFileForce(path); });
    m_groups.clear();
    write();
    m_lock->unlock();
}

QString PartialOutputJournal::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Halvex/Quenara/partial-output");
}

int PartialOutputJournal::removeLeftovers(const QString &folder)
{
    int removed = 0;
    const QDir notes(folder);
    for (const QFileInfo &note :
        notes.entryInfoList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden)) {
        QLockFile lock(notes.filePath(note.completeBaseName() + QStringLiteral(".lock")));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // its copy is still running
        const Note left = readNote(note.filePath());
        // First the converters, so that nothing writes into what is removed next.
        for (qint64 group : left.groups)
            ProcessGroup::killMarked(group, left.marker);
        for (const QString &path : left.paths) {
            // Only ever a file of our own naming.
            if (isPartialOutputName(QFileInfo(path).fileName()) && QFileInfo::exists(path)
                && removeFileForce(path))
                ++removed;
        }
        QFile::remove(note.filePath());
        lock.unlock();
    }
    // Locks of ended copies that had nothing to note.
    for (const QFileInfo &entry :
        notes.entryInfoList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden)) {
        QLockFile lock(entry.filePath());
        lock.setStaleLockTime(0);
        if (lock.tryLock(0))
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

void PartialOutputJournal::write()
{
    if (m_paths.isEmpty() && m_groups.isEmpty()) {
        QFile::remove(m_notePath);
        return;
    }
    QSaveFile note(m_notePath);
    if (!note.open(QIODevice::WriteOnly))
        return;
    for (const QString &path : m_paths)
        note.write(path.toUtf8().toPercentEncoding("/ ") + '\n');
    for (qint64 group : m_groups)
        note.write(GroupPrefix + QByteArray::number(group) + ' ' + m_marker + '\n');
    note.commit();
}

} // namespace Quenara
