#include "partialoutput.h"

#include "platform/fileoperations.h"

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
// Long enough to recognise the source, short enough to stay within a file system's name limit.
constexpr int MaxBaseLength = 100;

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

QStringList readNote(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    // One path per line, as UTF-8 with newlines escaped.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            paths.append(QString::fromUtf8(QByteArray::fromPercentEncoding(line)));
    }
    return paths;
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
    return folder + PartialPrefix + randomTag() + u'-' + base.left(MaxBaseLength) + extension;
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
    // Held for the copy's lifetime: a note whose lock can be taken belongs to a copy that has ended.
    m_lock = std::make_unique<QLockFile>(m_folder + u'/' + name + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    m_lock->tryLock(0);
}

PartialOutputJournal::~PartialOutputJournal()
{
    QFile::remove(m_notePath);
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
        for (const QString &path : readNote(note.filePath())) {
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

void PartialOutputJournal::write()
{
    if (m_paths.isEmpty()) {
        QFile::remove(m_notePath);
        return;
    }
    QSaveFile note(m_notePath);
    if (!note.open(QIODevice::WriteOnly))
        return;
    for (const QString &path : m_paths)
        note.write(path.toUtf8().toPercentEncoding("/ ") + '\n');
    note.commit();
}

} // namespace Quenara
