#pragma once

#include "conversion/mediaprobe.h"
#include "conversion/rowstate.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMimeDatabase>
#include <QSet>
#include <optional>

// The rows of the file list: the source ("File": its name, then its folder) and its state, shown in the
// current language
// ("Status"), with a small icon for the file's type. Rows are only ever appended by the user's Add; no two
// rows name the same file: not the same absolute path, nor the same device and inode (a link, another
// path to it). Names that differ only in letter case are different files.
class FileListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { FileColumn, StatusColumn, ColumnCount };
    // The share done of a row being converted (or held by Pause), 0 to 100 (0 while unknown), for the
    // bar drawn in its status; nothing for every other row.
    static constexpr int ProgressRole = Qt::UserRole + 1;
    // The File cell's second line: the source's length and picture size as a look at it found them, or
    // why it cannot be converted; empty while nothing is known. A change of it (and of the picture in
    // front of the name) names this role: it is nothing the kept list holds.
    static constexpr int MediaTextRole = Qt::UserRole + 2;

    explicit FileListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(
        int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;

    // Appends the paths not yet listed, in their order, each Ready; returns how many. The paths left
    // out because their file is listed already go to `alreadyListed` when given.
    int appendFiles(const QStringList &paths, QStringList *alreadyListed = nullptr);
    void removeFileRows(QList<int> rows);
    void clear();

    QString path(int row) const { return m_rows.at(row).path; }
    // The row's state in the words of the current language.
    QString status(int row) const { return Quenara::rowStatusText(m_rows.at(row).state); }
    Quenara::RowState state(int row) const { return m_rows.at(row).state; }
    // A new state ends the percentage shown after it.
    void setState(int row, const Quenara::RowState &state);
    // The language changed: every status is drawn again in it.
    void retranslate();
    // The percentage shown after the status of the row being converted; -1 shows none.
    void setProgress(int row, int percent);
    // The file a row's conversion writes, known once it starts.
    QString output(int row) const { return m_rows.at(row).output; }
    void setOutput(int row, const QString &output);
    // The tail of what the converter said for the row.
    QByteArray messages(int row) const { return m_rows.at(row).messages; }
    void setMessages(int row, const QByteArray &messages);
    QStringList paths() const;

    // The source's length, once known; nothing while unknown.
    void setMediaDuration(int row, std::optional<qint64> milliseconds);
    std::optional<qint64> mediaDuration(int row) const;
    // What a look at the source found (see RowMedia): its length, and the picture or sound icon shown
    // before its name.
    void setMediaFacts(int row, const Quenara::MediaFacts &facts);
    Quenara::MediaFacts mediaFacts(int row) const { return m_rows.at(row).media; }
    // A number that names the row in this program (no other row of any list has it); rows added later
    // have larger ones.
    quint64 serial(int row) const { return m_rows.at(row).serial; }
    // The row named by `serial`, or -1 when it is no longer listed.
    int rowOfSerial(quint64 serial) const;

    static constexpr qsizetype MessagesKept = 256 * 1024;

private:
    struct Row
    {
        QString path;
        Quenara::RowState state;
        QIcon icon;
        int percent = -1;
        QString output;
        QByteArray messages;
        // What makes it the same file as another path (see identityOf()).
        QString identity;
        quint64 serial = 0;
        std::optional<qint64> mediaDurationMs;
        Quenara::MediaFacts media;
    };

    void mediaChanged(int row);
    QVariant mediaDecoration(const Row &row) const;

    // The device and inode of an existing file, or else its clean absolute path.
    static QString identityOf(const QString &path);

    // The file type's icon, found by the name alone; no file is opened.
    QIcon iconFor(const QString &path);

    QList<Row> m_rows;
    QSet<QString> m_identities;
    QString m_headers[ColumnCount];
    QMimeDatabase m_mimeDatabase;
    QHash<QString, QIcon> m_iconsByType;
    QIcon m_soundIcon;
};
