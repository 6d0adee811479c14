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

// How many rows a batch that chooses for itself starts with, for this profile on a machine with `cores`
// cores. It is only the first guess: see shouldAddConversion.
int automaticSimultaneousConversions(int profileIndex, int cores);

// The most rows such a batch converts at once.
int automaticConversionsCap(int cores);

// How often such a batch looks at the processor while rows wait, in milliseconds.
inline constexpr int ProcessorLookIntervalMs = 250;

// Whether such a batch starts one more row beside the running ones, having seen `idleCores` of the
// machine's cores stand idle since its last look: when every slot is taken, the cap is not reached, and
// at least half a core went unused. Short files leave cores idle while each converter starts, reads its
// header and finishes its file; an encoder that spreads over every core leaves them idle on a small
// picture. Neither shows in a profile's name, so the batch measures.
bool shouldAddConversion(int running, int allowed, int cap, double idleCores);

// The machine's cores as the system reports them, at least 1.
int idealConversionCores();

} // namespace Quenara
