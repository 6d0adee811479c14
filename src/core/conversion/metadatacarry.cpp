#include "metadatacarry.h"

#include <algorithm>
#include <array>

namespace Quenara {

namespace {

// Filled from the survey in docs/metadata.md.
constexpr std::array<int, 0> ProfilesThatLoseTags = {};

} // namespace

bool profileNeedsTagsCarried(int profileIndex)
{
    return std::find(ProfilesThatLoseTags.begin(), ProfilesThatLoseTags.end(), profileIndex)
        != ProfilesThatLoseTags.end();
}

QStringList withSourceTagsCarried(const QStringList &arguments, int profileIndex)
{
    if (!profileNeedsTagsCarried(profileIndex) || arguments.isEmpty()
        || arguments.contains(QStringLiteral("-map_metadata")))
        return arguments;
    QStringList carried = arguments;
    // The output path is the last argument; options for the output go before it.
    carried.insert(carried.size() - 1, QStringLiteral("0"));
    carried.insert(carried.size() - 2, QStringLiteral("-map_metadata"));
    return carried;
}

} // namespace Quenara
