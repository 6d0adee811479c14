#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace Quenara {

class ConverterMessages;

// The profiles' argument lines are fixed, and a source does not always fit them: an RGB or 4:4:4 picture
// for H.264 baseline, an odd picture size where the profile keeps the source's size, 5.1 sound for WMA,
// an MP3's cover art in a container that cannot hold it, a PSP file from a source without sound. Probing
// every source first would cost about as much as converting a short one, so the line is fitted in two
// ways that cost a fitting source nothing:
//
// 1. Additions that change nothing for a source that fits, made before the first run (and shown by the
//    dry run): every libx264 line gets "-pix_fmt yuv420p", the one format that every H.264 profile and
//    player takes; FFmpeg already converts to it for a 4:2:0 source, so the filter graph stays the same.
// 2. When the first run fails as the encoder or the muxer opens, in one of the shapes FFmpeg names
//    (MismatchSentence), the line is run again with what the source needs, read from the first run's
//    input header. A profile's own options are never changed, only added to.

// Adds the options of step 1 to a finished argument list (the output path is its last element).
void addSourceNeutralOptions(QStringList &arguments);

struct SourceFit
{
    // The whole argument list for the next run.
    QStringList arguments;
    // What was added, as FFmpeg options ("-ac 2"); for the messages and for scripts.
    QString description;
    // The picture is a still repeated for the length the source's header states. FFmpeg's progress then
    // follows the picture, which reaches that length whatever sound could be read, so how far the
    // conversion came is for the output's sound to tell.
    bool stillRepeatedForStatedLength = false;
};

// The second run's argument list for a first run that failed in one of the mended shapes before it
// converted anything; nothing when no addition would help or every helpful one is in the line already.
//
// - picture size not divisible by 2 (the profile keeps the source's size): "crop" to the even size
//   below, a pixel row or column less, never stretched;
// - more channels than the encoder takes: "-ac 2";
// - a pixel format the encoder's profile refuses: "-pix_fmt yuv420p";
// - a still picture (cover art) the container cannot hold as one: it becomes the picture for the sound's
//   whole length, at a low frame rate (a video profile promises a picture, and a music file's cover is
//   what a player of the converted file should show); a source with moving pictures as well keeps
//   those and drops the still;
// - a PSP file from a source without sound: silence of the source's length; without a picture: a black
//   picture of the source's length (the PSP format needs both).
std::optional<SourceFit> fitArgumentsToSource(
    const QStringList &arguments, const ConverterMessages &firstRun);

} // namespace Quenara
