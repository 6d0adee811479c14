/*
 * Feeds the rows of the file list to the media probe and writes each answer back into its row. A
 * look is known by the row's serial, not its number, because numbers shift while the probe is
 * working. The list's insert, remove and reset signals queue and cancel looks, and the static
 * functions make the texts and keys a row is shown with.
 */
#include "rowmedia.h"

#include "conversion/batchprogress.h"
#include "filelistmodel.h"
#include "settings/languagetexts.h"

using Quenara::MediaFacts;
using Quenara::MediaProbe;

RowMedia::RowMedia(FileListModel *list, QObject *parent)
    : QObject(parent)
    , m_list(list)
{
    setObjectName(QStringLiteral("RowMedia"));
    connect(list, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            m_probe.enqueue(m_list->serial(row), m_list->path(row));
    });
    connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &, int first, int last) {
            // Done before the removal, while these row numbers still lead to the serials of the
            // rows that are going.
            for (int row = first; row <= last; ++row)
                m_probe.cancel(m_list->serial(row));
        });
    connect(list, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_probe.cancelAll(); });
    connect(&m_probe, &MediaProbe::probed, this, &RowMedia::onProbed);
    // Rows listed before this existed (none in the window, which builds it with the list).
    for (int row = 0; row < list->rowCount(); ++row)
        m_probe.enqueue(list->serial(row), list->path(row));
}

void RowMedia::onProbed(MediaProbe::Ticket ticket, const MediaFacts &facts)
{
    const int row = m_list->rowOfSerial(ticket);
    // A negative row means the serial is no longer listed, so a late answer is dropped.
    if (row >= 0)
        m_list->setMediaFacts(row, facts);
}

QString RowMedia::describe(const MediaFacts &facts, std::optional<qint64> durationMs)
{
    if (facts.kind == MediaFacts::Kind::Unreadable)
        return Quenara::uiText(
            QStringLiteral("sNotMediaFile"), QStringLiteral("Not a video or sound file FFmpeg can read"));
    QString text;
    if (durationMs)
        text = durationText(*durationMs);
    // The gap is added only after a length; a video of unknown length gives just "640×360".
    if (facts.kind == MediaFacts::Kind::Video && facts.pictureSize.isValid()) {
        if (!text.isEmpty())
            text += QStringLiteral("   ");
        text += QString::number(facts.pictureSize.width()) + QChar(0x00D7)
            + QString::number(facts.pictureSize.height());
    }
    return text;
}

QString RowMedia::durationText(qint64 milliseconds)
{
    // Adding 500 rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2. A negative length
    // counts as 0.
    return Quenara::BatchProgress::clockText((qMax<qint64>(0, milliseconds) + 500) / 1000);
}

QString RowMedia::pictureKey(quint64 serial)
{
    return QStringLiteral("quenara-row-picture-") + QString::number(serial);
}
