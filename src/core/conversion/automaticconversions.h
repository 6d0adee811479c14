#pragma once

#include <QString>

namespace Quenara {

// The stored "Simultaneous conversions" value (and quenara-cli without --jobs) that lets the batch
// choose; any number from 1 up keeps its meaning.
inline constexpr int AutomaticConversions = 0;

// How a profile's encoders use the processor.
enum class EncoderLoad {
    // Sound only, or a picture encoder that works on one core (MP3, AAC, Vorbis, H.263, WMV, ...): one
    // conversion per core keeps every core busy.
    OneCore,
    // A picture encoder that spreads its work over every core by itself (x264, VP8, MPEG-2, ...).
    AllCores,
};

// The video encoder a profile's argument line names (after -vcodec, or implied by -target and -f
// psp); empty for a profile without pictures.
QString profileVideoEncoder(int profileIndex);
EncoderLoad profileEncoderLoad(int profileIndex);

// How many rows to convert at once with this profile on a machine with `cores` cores.
int automaticSimultaneousConversions(int profileIndex, int cores);

// The machine's cores as the system reports them, at least 1.
int idealConversionCores();

} // namespace Quenara
