/*
 * Keeps the listed files as rows and serves them to a table with a File and a Status column. Files
 * enter through appendFiles(), which turns away those already listed by comparing identities; the
 * setters then fill in state, progress, output and media facts, and announce the roles that
 * changed so that views redraw. Rows are addressed by position, which shifts on removal, while a
 * serial number stays with a row for life and also keys its picture in QPixmapCache. The identity
 * set has to change together with the rows.
 */
#include "filelistmodel.h"

#include "rowmedia.h"
#include "windowparts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// The sound icon is looked up once here and shared by the sound rows; the style's volume icon
// stands in where the theme has none.
FileListModel::FileListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_headers {QStringLiteral("File"), QStringLiteral("Status")}
    , m_soundIcon(QIcon::fromTheme(
          QStringLiteral("audio-x-generic"), QApplication::style()->standardIcon(QStyle::SP_MediaVolume)))
{ }

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has to report zero rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == FileColumn) {
            // The name is what tells the rows apart; the folder after it is what a narrow column cuts.
            const QFileInfo file(row.path);
            return file.fileName() + QStringLiteral("  \u2014  ") + QDir::toNativeSeparators(file.path());
        }
        {
            const QString status = Quenara::rowStatusText(row.state);
            // A negative percent means that no progress is known and the status stands alone; at
            // 42 the text gets " 42%" after it.
            return row.percent < 0 ? status : status + u' ' + QString::number(row.percent) + u'%';
        }
    case MediaTextRole:
        return index.column() == FileColumn ? RowMedia::describe(row.media, row.mediaDurationMs) : QString();
    case Qt::ToolTipRole: {
        // The whole status, which the column may cut, and where the result went.
        QString tip = row.path + u'\n';
        if (const QString media = RowMedia::describe(row.media, row.mediaDurationMs); !media.isEmpty())
            tip += media + u'\n';
        tip += Quenara::rowStatusText(row.state);
        // Looked up on each request, so a result that has since been deleted or moved is no longer
        // named.
        if (!row.output.isEmpty() && QFileInfo::exists(row.output))
            tip += u'\n' + row.output;
        return plainToolTip(tip);
    }
    case Qt::DecorationRole:
        return index.column() == FileColumn ? mediaDecoration(row) : QVariant();
    case ProgressRole:
        // Other states give an empty value, which tells a finished or waiting row from one at 0
        // percent. A running row without a known percent holds -1 and is reported as 0.
        if (index.column() == StatusColumn
            && (row.state.kind == Quenara::RowState::Kind::Converting
                || row.state.kind == Quenara::RowState::Kind::Paused))
            return qBound(0, row.percent, 100);
        return {};
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return m_headers[section];
    return {};
}

bool FileListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Both roles are accepted because headerData() answers for the display role, while Qt's
    // default role for setting a header is the edit role.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// Two paths to one file give the same text: stat() follows symbolic links, and hard links share
// device and inode. Where that fails, as for a missing file, the cleaned absolute path serves, so
// "/a/../b.avi" equals "/b.avi". The prefixes keep the two forms apart.
QString FileListModel::identityOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return QLatin1String("file:") + QString::number(quint64(status.st_dev)) + u':'
            + QString::number(quint64(status.st_ino));
#endif
    return QStringLiteral("path:")
        + QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath());
}

int FileListModel::appendFiles(const QStringList &paths, QStringList *alreadyListed)
{
    QList<Row> added;
    for (const QString &path : paths) {
        QString identity = identityOf(path);
        if (m_identities.contains(identity)) {
            if (alreadyListed)
                alreadyListed->append(path);
            continue;
        }
        // Entered at once rather than after the loop, so that a file given twice in the same call
        // is also caught.
        m_identities.insert(identity);
        Row row;
        row.path = path;
        row.identity = std::move(identity);
        row.icon = iconFor(path);
        // Numbered across all lists, so that the key of a row's picture in QPixmapCache is its own.
        static quint64 lastSerial = 0;
        row.serial = ++lastSerial;
        added.append(std::move(row));
    }
    // Leaving here avoids announcing an empty range, whose last row would lie before its first.
    // With 3 rows present and 2 added, the range announced below is 3 to 4.
    if (added.isEmpty())
        return 0;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size() - 1));
    m_rows.append(added);
    endInsertRows();
    return int(added.size());
}

void FileListModel::removeFileRows(QList<int> rows)
{
    // Removing from the bottom up keeps the remaining numbers valid. Duplicates have to go too:
    // for {1, 3, 3} a second removal of 3 would take the row that had moved up into its place.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= m_rows.size())
            continue;
        beginRemoveRows({}, row, row);
        // Read from the row before it goes; an identity left behind would stop the file from being
        // added again.
        m_identities.remove(m_rows.at(row).identity);
        m_rows.removeAt(row);
        endRemoveRows();
    }
}

void FileListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_identities.clear();
    endResetModel();
}

void FileListModel::retranslate()
{
    // An empty list has no cells to name in the signal.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, FileColumn), index(int(m_rows.size()) - 1, StatusColumn),
            {Qt::DisplayRole, Qt::ToolTipRole});
}

void FileListModel::setState(int row, const Quenara::RowState &state)
{
    // An equal state still goes through while a percent is set, because setting a state also
    // clears the progress: Converting at 42% set to Converting again loses the number.
    if (row < 0 || row >= m_rows.size() || (m_rows.at(row).state == state && m_rows.at(row).percent < 0))
        return;
    m_rows[row].state = state;
    m_rows[row].percent = -1;
    const QModelIndex cell = index(row, StatusColumn);
    // Both columns are named because the tooltip, which contains the status, is the same for
    // either.
    emit dataChanged(index(row, FileColumn), cell, {Qt::DisplayRole, Qt::ToolTipRole, ProgressRole});
}

void FileListModel::setProgress(int row, int percent)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).percent == percent)
        return;
    m_rows[row].percent = percent;
    const QModelIndex cell = index(row, StatusColumn);
    // The tooltip is left out, as it shows the status without the percent.
    emit dataChanged(cell, cell, {Qt::DisplayRole, ProgressRole});
}

void FileListModel::setOutput(int row, const QString &output)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].output = output;
    emit dataChanged(index(row, FileColumn), index(row, StatusColumn), {Qt::ToolTipRole});
}

void FileListModel::setMessages(int row, const QByteArray &messages)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Keeps the end of the output when it is too long. No signal follows, since data() does not
    // serve the messages under any role.
    m_rows[row].messages = messages.right(MessagesKept);
}

QStringList FileListModel::paths() const
{
    QStringList list;
    list.reserve(m_rows.size());
    for (const Row &row : m_rows)
        list.append(row.path);
    return list;
}

void FileListModel::setMediaDuration(int row, std::optional<qint64> milliseconds)
{
    // Two unset durations compare equal, so clearing an already unknown length does not cause a
    // redraw.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).mediaDurationMs == milliseconds)
        return;
    m_rows[row].mediaDurationMs = milliseconds;
    mediaChanged(row);
}

std::optional<qint64> FileListModel::mediaDuration(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row).mediaDurationMs;
}

void FileListModel::setMediaFacts(int row, const Quenara::MediaFacts &facts)
{
    if (row < 0 || row >= m_rows.size())
        return;
    Row &target = m_rows[row];
    target.media = facts;
    // Replaces whatever setMediaDuration() stored before, so the length shown belongs to these
    // facts.
    target.mediaDurationMs = facts.durationMs;
    // The key depends on the serial alone and not on the picture, so without this the old frame
    // would go on being drawn after new facts arrive.
    QPixmapCache::remove(RowMedia::pictureKey(target.serial));
    mediaChanged(row);
}

// Finds where a row stands now, or -1 once it has been removed. With serials 4, 7 and 9 left, 7
// gives row 1, while 8 stops at 9, does not match and gives -1.
int FileListModel::rowOfSerial(quint64 serial) const
{
    // Rows are only appended, each with a larger number than the last, and never moved: the numbers
    // stay in order.
    const auto found = std::lower_bound(m_rows.cbegin(), m_rows.cend(), serial,
        [](const Row &row, quint64 wanted) { return row.serial < wanted; });
    return found != m_rows.cend() && found->serial == serial ? int(found - m_rows.cbegin()) : -1;
}

void FileListModel::mediaChanged(int row)
{
    const QModelIndex cell = index(row, FileColumn);
    emit dataChanged(cell, cell, {Qt::DecorationRole, Qt::ToolTipRole, MediaTextRole});
}

QVariant FileListModel::mediaDecoration(const Row &row) const
{
    switch (row.media.kind) {
    case Quenara::MediaFacts::Kind::Video:
        // The pictures of a long list are kept as the probe made them, and decoded only for the rows
        // being drawn.
        if (!row.media.thumbnail.isEmpty()) {
            const QString key = RowMedia::pictureKey(row.serial);
            QPixmap picture;
            // Decoding happens only on a cache miss. If it fails, the picture stays null, nothing
            // is cached and the row falls back to its file type's icon.
            if (!QPixmapCache::find(key, &picture) && picture.loadFromData(row.media.thumbnail, "PNG"))
                QPixmapCache::insert(key, picture);
            if (!picture.isNull())
                return picture;
        }
        break;
    case Quenara::MediaFacts::Kind::Sound:
        return m_soundIcon;
    default:
        break;
    }
    return row.icon;
}

QIcon FileListModel::iconFor(const QString &path)
{
    // Matching goes by the name alone, so adding many files does not read their contents.
    const QMimeType type = m_mimeDatabase.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    auto cached = m_iconsByType.constFind(type.name());
    if (cached != m_iconsByType.constEnd())
        return *cached;
    // Tries the type's own icon, then the theme's generic one for its family, then the style's
    // plain file icon. The result is cached by type name, so later files of that type skip the
    // theme lookup.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    m_iconsByType.insert(type.name(), icon);
    return icon;
}
