#include "liststate.h"

#include "platform/fileoperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Quenara {

namespace {

constexpr int FormatVersion = 1;

QJsonObject rowObject(const ListState::Row &row)
{
    QJsonObject object {
        {QStringLiteral("path"), row.path}, {QStringLiteral("state"), rowStatusCode(row.state)}};
    if (row.state.kind == RowState::Kind::Failed) {
        object.insert(QStringLiteral("reason"), failureCode(row.state.failure.reason));
        if (!row.state.failure.detail.isEmpty())
            object.insert(QStringLiteral("detail"), row.state.failure.detail);
    }
    if (row.state.kind == RowState::Kind::Incomplete) {
        object.insert(QStringLiteral("read"), row.state.readSeconds);
        object.insert(QStringLiteral("duration"), row.state.sourceSeconds);
    }
    return object;
}

// A row as the file holds it; its state is nothing when this version does not know it.
struct StoredRow
{
    QString path;
    std::optional<RowState> state;
};

StoredRow rowFrom(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    StoredRow row {object.value(QStringLiteral("path")).toString(), std::nullopt};
    const std::optional<RowState::Kind> kind
        = rowKindFromCode(object.value(QStringLiteral("state")).toString());
    if (!kind)
        return row;
    if (*kind == RowState::Kind::Failed) {
        const std::optional<FailureReason> reason
            = failureReasonFromCode(object.value(QStringLiteral("reason")).toString());
        if (reason)
            row.state = RowState::failed(*reason, object.value(QStringLiteral("detail")).toString());
    } else if (*kind == RowState::Kind::Incomplete) {
        row.state = RowState::incomplete(object.value(QStringLiteral("read")).toDouble(-1),
            object.value(QStringLiteral("duration")).toDouble(-1));
    } else {
        row.state = RowState(*kind);
    }
    return row;
}

QString systemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QString ListState::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG_STATE_HOME counts only when it is an absolute path; a relative one is ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/quenara");
}

ListState::ListState(const QString &folder)
    : m_folder(folder)
{ }

QString ListState::filePath() const
{
    return m_folder + QStringLiteral("/list.json");
}

QString ListState::damagedFilePath(int number) const
{
    const QString first = m_folder + QStringLiteral("/list.json.damaged");
    return number <= 1 ? first : first + u'.' + QString::number(number);
}

// Both switches name every kind, so that a kind added to RowState::Kind is asked for here.
RowState ListState::restoredState(const RowState &state)
{
    switch (state.kind) {
    case RowState::Kind::Waiting:
        return RowState(RowState::Kind::NotStarted);
    // Its converter was cut off with the program: the row says so rather than that it never ran.
    case RowState::Kind::Converting:
    case RowState::Kind::Paused:
        return RowState(RowState::Kind::Interrupted);
    case RowState::Kind::Ready:
    case RowState::Kind::Completed:
    case RowState::Kind::Incomplete:
    case RowState::Kind::Failed:
    case RowState::Kind::Stopped:
    case RowState::Kind::NotStarted:
    case RowState::Kind::Interrupted:
        break;
    }
    return state;
}

bool ListState::isRemaining(const RowState &state)
{
    switch (state.kind) {
    case RowState::Kind::Ready:
    case RowState::Kind::NotStarted:
    case RowState::Kind::Stopped:
    case RowState::Kind::Interrupted:
        return true;
    case RowState::Kind::Waiting:
    case RowState::Kind::Converting:
    case RowState::Kind::Paused:
    case RowState::Kind::Completed:
    case RowState::Kind::Incomplete:
    case RowState::Kind::Failed:
        return false;
    }
    return false;
}

QList<ListState::Row> ListState::load()
{
    m_known = true;
    m_lastWritten.clear();
    m_report = {};
    using Problem = LoadReport::Problem;
    QByteArray content;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(filePath());
    // Looked at before it is opened (through a link, to what the link names): only a regular file is
    // opened, and without waiting, in case something else took the name in between.
    struct stat entry
    {
    };
    if (::stat(name.constData(), &entry) != 0) {
        // No file (or a link to nothing, replaced at the next save) is an empty list.
        if (errno != ENOENT)
            setAside(Problem::Unreadable, systemReason(errno));
        return {};
    }
    if (!S_ISREG(entry.st_mode)) {
        setAside(Problem::NotRegularFile);
        return {};
    }
    if (entry.st_size > MaxBytes) {
        setAside(Problem::TooLarge);
        return {};
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setAside(Problem::Unreadable, systemReason(errno));
        return {};
    }
    struct stat opened
    {
    };
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        setAside(Problem::NotRegularFile);
        return {};
    }
    // One byte more than the bound tells a file that grew meanwhile.
    content.resize(qsizetype(qMin<qint64>(opened.st_size, MaxBytes) + 1));
    qsizetype got = 0;
    int readError = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readError = errno;
        if (n <= 0)
            break;
        got += n;
        if (got == content.size() && got <= MaxBytes)
            content.resize(qMin<qsizetype>(content.size() * 2, MaxBytes + 1));
    }
    ::close(fd);
    content.truncate(got);
    if (readError != 0) {
        setAside(Problem::Unreadable, systemReason(readError));
        return {};
    }
#else
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    content = file.read(MaxBytes + 1);
#endif
    if (content.size() > MaxBytes) {
        setAside(Problem::TooLarge);
        return {};
    }
    if (content.trimmed().isEmpty())
        return {};
    QList<Row> rows = readRows(content);
    if (m_report.problem == Problem::None)
        m_lastWritten = content;
    return rows;
}

QList<ListState::Row> ListState::readRows(const QByteArray &content)
{
    using Problem = LoadReport::Problem;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    const QJsonObject top = document.object();
    if (error.error != QJsonParseError::NoError
        || top.value(QStringLiteral("version")).toInt() != FormatVersion
        || !top.value(QStringLiteral("rows")).isArray()) {
        setAside(Problem::NotAList);
        return {};
    }
    const QJsonArray array = top.value(QStringLiteral("rows")).toArray();
    QList<Row> rows;
    LoadReport counts;
    for (qsizetype index = 0; index < array.size(); ++index) {
        if (rows.size() >= MaxRows) {
            counts.rowsBeyondBound = array.size() - index;
            break;
        }
        const StoredRow row = rowFrom(array.at(index));
        if (row.path.isEmpty()) {
            ++counts.rowsWithoutPath;
            continue;
        }
        if (!row.state)
            ++counts.rowsMadeReady;
        rows.append({row.path, restoredState(row.state.value_or(RowState(RowState::Kind::Ready)))});
    }
    if (counts.rowsBeyondBound > 0 || counts.rowsWithoutPath > 0 || counts.rowsMadeReady > 0) {
        setAside(Problem::RowsChanged);
        m_report.rowsBeyondBound = counts.rowsBeyondBound;
        m_report.rowsWithoutPath = counts.rowsWithoutPath;
        m_report.rowsMadeReady = counts.rowsMadeReady;
    }
    return rows;
}

QByteArray ListState::encode(const QList<Row> &rows) const
{
    QJsonArray array;
    qint64 bytes = 64;
    for (const Row &row : rows) {
        if (array.size() >= MaxRows)
            break;
        const QJsonObject object = rowObject(row);
        // A rough measure (escapes can make it longer), kept well within the bound below.
        bytes += QJsonDocument(object).toJson(QJsonDocument::Compact).size() + 1;
        if (bytes > MaxBytes / 2)
            break;
        array.append(object);
    }
    QJsonObject top {{QStringLiteral("version"), FormatVersion}, {QStringLiteral("rows"), array}};
    return QJsonDocument(top).toJson(QJsonDocument::Compact) + '\n';
}

bool ListState::save(const QList<Row> &rows)
{
    // A cleared list is written as an empty file: the next start shows it cleared.
    const QByteArray content = rows.isEmpty() ? QByteArray() : encode(rows);
    if (m_known && content == m_lastWritten)
        return true;
    errno = 0;
    if (!QDir().mkpath(m_folder)) {
        m_saveError = systemReason(errno ? errno : EACCES);
        return false;
    }
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!writePrivateFile(filePath(), content, &m_saveError))
        return false;
    m_saveError.clear();
    m_known = true;
    m_lastWritten = content;
    return true;
}

void ListState::setAside(LoadReport::Problem problem, const QString &reason)
{
    m_report.problem = problem;
    m_report.reason = reason;
    // Moved, not copied: the file stays whole whatever its size or kind, and an earlier copy is never
    // replaced. A copy that is a regular file becomes readable by its owner only, like the list.
    for (int number = 1; number <= MaxDamagedCopies; ++number) {
        const QString copy = damagedFilePath(number);
        if (moveWithoutReplacing(filePath(), copy)) {
            m_report.keptCopy = copy;
#ifdef Q_OS_UNIX
            struct stat moved
            {
            };
            if (::lstat(QFile::encodeName(copy).constData(), &moved) == 0 && S_ISREG(moved.st_mode))
                ::chmod(QFile::encodeName(copy).constData(), 0600);
#endif
            return;
        }
        // Anything but a taken name means it cannot be moved at all.
        if (const QFileInfo taken(copy); !taken.exists() && !taken.isSymLink())
            return;
    }
}

} // namespace Quenara
