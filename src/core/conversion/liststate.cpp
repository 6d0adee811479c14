#include "liststate.h"

#include "platform/fileoperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace Quenara {

namespace {

constexpr int FormatVersion = 1;

std::optional<RowState::Kind> kindFromCode(const QString &code)
{
    for (int kind = int(RowState::Kind::Ready); kind <= int(RowState::Kind::Failed); ++kind) {
        if (rowStatusCode(RowState(RowState::Kind(kind))) == code)
            return RowState::Kind(kind);
    }
    return std::nullopt;
}

std::optional<FailureReason> reasonFromCode(const QString &code)
{
    for (int reason = int(FailureReason::CannotStart); reason <= int(FailureReason::CannotConvert);
         ++reason) {
        if (failureCode(FailureReason(reason)) == code)
            return FailureReason(reason);
    }
    return std::nullopt;
}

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

std::optional<ListState::Row> rowFrom(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QString path = object.value(QStringLiteral("path")).toString();
    const std::optional<RowState::Kind> kind = kindFromCode(object.value(QStringLiteral("state")).toString());
    if (path.isEmpty() || !kind)
        return std::nullopt;
    RowState state(*kind);
    if (*kind == RowState::Kind::Failed) {
        const std::optional<FailureReason> reason
            = reasonFromCode(object.value(QStringLiteral("reason")).toString());
        if (!reason)
            return std::nullopt;
        state = RowState::failed(*reason, object.value(QStringLiteral("detail")).toString());
    } else if (*kind == RowState::Kind::Incomplete) {
        state = RowState::incomplete(object.value(QStringLiteral("read")).toDouble(-1),
            object.value(QStringLiteral("duration")).toDouble(-1));
    }
    return ListState::Row {path, state};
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

QString ListState::damagedFilePath() const
{
    return m_folder + QStringLiteral("/list.json.damaged");
}

RowState ListState::restoredState(const RowState &state)
{
    switch (state.kind) {
    case RowState::Kind::Waiting:
    case RowState::Kind::Converting:
    case RowState::Kind::Paused:
        return RowState(RowState::Kind::NotStarted);
    default:
        return state;
    }
}

bool ListState::isRemaining(const RowState &state)
{
    return state.kind == RowState::Kind::Ready || state.kind == RowState::Kind::NotStarted
        || state.kind == RowState::Kind::Stopped;
}

QList<ListState::Row> ListState::load()
{
    m_known = true;
    m_lastWritten.clear();
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte more than the bound tells a file that is too long.
    const QByteArray content = file.read(MaxBytes + 1);
    file.close();
    if (content.trimmed().isEmpty())
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    const QJsonObject top = document.object();
    QList<Row> rows;
    bool damaged = content.size() > MaxBytes || error.error != QJsonParseError::NoError
        || top.value(QStringLiteral("version")).toInt() != FormatVersion
        || !top.value(QStringLiteral("rows")).isArray();
    if (!damaged) {
        const QJsonArray array = top.value(QStringLiteral("rows")).toArray();
        for (const auto &value : array) {
            const std::optional<Row> row = rowFrom(value);
            if (!row || rows.size() >= MaxRows) {
                damaged = true;
                break;
            }
            rows.append({row->path, restoredState(row->state)});
        }
    }
    if (damaged) {
        setAside(content);
        return {};
    }
    m_lastWritten = content;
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
    if (!QDir().mkpath(m_folder))
        return false;
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(content) != content.size() || !file.commit())
        return false;
    syncFolderToDisk(m_folder);
    m_known = true;
    m_lastWritten = content;
    return true;
}

void ListState::setAside(const QByteArray &content)
{
    // One copy: a later damaged file replaces the earlier one rather than piling up.
    writePrivateFile(damagedFilePath(), content.left(MaxBytes));
    QFile::remove(filePath());
}

} // namespace Quenara
