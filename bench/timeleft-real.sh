#!/bin/bash
# The time left on real batches: makes videos and songs of known lengths with FFmpeg, converts them with
# the batch engine (bench/timeleft.cpp's --real mode, as many at once as the batch chooses) to Divx AVI
# (profile 23), and prints for each batch how long it took and the estimate's error a little into it
# with the durations known before Convert (the window's way) and, in brackets, learnt from the converter
# (quenara-cli's). BENCH_BUILT=1 measures build/ as it is.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [ "${BENCH_BUILT:-}" != 1 ]; then
    cmake --build build --parallel 2 --target timeleft >/dev/null
fi

media="$work/media"
mkdir -p "$media"
video() { # name seconds
    generate -f lavfi -i "testsrc=size=320x240:rate=25:duration=$2" -f lavfi -i "sine=frequency=440:duration=$2" \
        -c:v mpeg4 -q:v 5 -c:a aac -shortest "$media/$1.mp4"
}
song() { # name seconds
    generate -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$2" -ac 2 "$media/$1.wav"
}
video long 600
video clip45 45
video clip90 90
song song180 180
song song240 240
song song300 300
video clip60 60
video clip5a 5
video clip5b 5
video clip5c 5

run() { # name at-seconds file=seconds...
    local name=$1 at=$2
    shift 2
    local arguments=()
    for entry in "$@"; do
        arguments+=("$media/${entry%=*}=$((${entry#*=} * 1000))")
    done
    rm -rf "$work/out" && mkdir -p "$work/out"
    build/bin/timeleft --real "$name" 23 "$work/out" "$at" "${arguments[@]}"
}

echo "| batch | takes | asked at | truly left | estimate | error (durations learnt) | bar (media converted) |"
echo "|---|---|---|---|---|---|---|"
run "a 60-s clip and three 5-s ones" 2 clip60.mp4=60 clip5a.mp4=5 clip5b.mp4=5 clip5c.mp4=5
run "mixed, long video first" 15 long.mp4=600 clip45.mp4=45 song180.wav=180 clip90.mp4=90 song240.wav=240 \
    song300.wav=300
run "mixed, long video last" 15 clip45.mp4=45 song180.wav=180 clip90.mp4=90 song240.wav=240 song300.wav=300 \
    long.mp4=600
run "videos only, long first" 15 long.mp4=600 clip45.mp4=45 clip90.mp4=90 clip60.mp4=60
echo
echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
