#pragma once

#include <QStringList>

namespace Quenara {

// Whether a profile's output keeps the source's global tags (title, artist, album, date) without help.
// With Debian's FFmpeg most do by themselves; the profiles listed in metadatacarry.cpp lose them although
// their format can hold them. See docs/metadata.md for the table of every profile.
bool profileNeedsTagsCarried(int profileIndex);

// The argument list with "-map_metadata 0" added before the output path for such a profile; any other
// list comes back unchanged. The profile's own line is never changed.
QStringList withSourceTagsCarried(const QStringList &arguments, int profileIndex);

} // namespace Quenara
