#pragma once

#include "conversion/mediaprobe.h"

#include <QObject>
#include <QString>
#include <optional>

class FileListModel;

// Has every row of the file list looked at as it is added (MediaProbe), in list order, and puts what
// was found into the row: its length, its picture size and a small picture, or a note that FFmpeg cannot
// read it. A row removed, or the list cleared, ends its look; an answer never reaches another row.
class RowMedia final : public QObject
{
    Q_OBJECT

public:
    RowMedia(FileListModel *list, QObject *parent = nullptr);

    Quenara::MediaProbe *probe() { return &m_probe; }

    // The File cell's second line for what a look found: "00:01:05" and, for video, "640×360"; the
    // note for a file FFmpeg cannot read; empty while nothing is known.
    static QString describe(const Quenara::MediaFacts &facts, std::optional<qint64> durationMs);
    // "hh:mm:ss", the seconds rounded.
    static QString durationText(qint64 milliseconds);
    // The key of a row's decoded picture in QPixmapCache.
    static QString pictureKey(quint64 serial);

private:
    void onProbed(Quenara::MediaProbe::Ticket ticket, const Quenara::MediaFacts &facts);

    FileListModel *m_list;
    Quenara::MediaProbe m_probe;
};
