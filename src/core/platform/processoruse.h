#pragma once

#include <QtGlobal>
#include <optional>

namespace Quenara {

// How much of the machine's processor time went unused between two looks, for every program on it, not
// only this one: a batch that adds conversions only while cores stand idle never crowds a machine that
// other work keeps busy.
class ProcessorUse final
{
public:
    // The first look is taken here.
    ProcessorUse();

    // The cores' worth of idle time since the last look (2.0: two whole cores stood idle), and takes a new
    // look. Nothing where the system does not tell, or when no time has passed.
    std::optional<double> idleCoresSinceLastLook();

private:
    struct Counters
    {
        quint64 idle = 0;
        quint64 total = 0;
    };
    static std::optional<Counters> read();

    std::optional<Counters> m_last;
    int m_cores = 1;
};

} // namespace Quenara
