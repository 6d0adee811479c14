#!/usr/bin/env bash
# Simultaneous conversions chosen for the user: quenara-cli without --jobs (Automatic: it starts with a
# first guess and adds conversions while cores stand idle) against every fixed --jobs N from 1 to twice the
# number of cores, side by side in one run, for three batches of the small files people convert most:
#   audio: 20 one-second WAV files to MP3 (profile 37, one-threaded LAME)
#   video: 6 four-second 640x360 clips to H.264 (profile 14, x264 preset slow, every core)
#   mixed: 10 WAV files and 3 clips, to MP3 (profile 37: the clips' pictures are decoded and dropped)
# Every figure is a median over ROUNDS rounds (default 5), the order of the runs turning each round.
# Goal: Automatic within 5 % of the best fixed --jobs N. Measure on a quiet machine.
#
#   bench/automatic.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rounds=${ROUNDS:-5}
cores=$(nproc)
mkdir -p "$work/audio" "$work/video" "$work/mixed"
for i in $(seq -w 1 20); do
    generate -f lavfi -i "sine=frequency=$((200 + 10#$i * 10)):sample_rate=48000:duration=1" "$work/audio/tone$i.wav"
done
for i in 1 2 3 4 5 6; do
    generate -f lavfi -i "testsrc=size=640x360:rate=25:duration=4" -f lavfi -i "sine=duration=4" \
        -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac "$work/video/clip$i.mkv"
done
cp "$work"/audio/tone0[1-9].wav "$work"/audio/tone10.wav "$work"/video/clip[1-3].mkv "$work/mixed/"

timed() { local start; start=$(now); "$@" >/dev/null 2>&1 || true; calc "$(now) - $start"; }
convert() { # profile folder [--jobs N]
    local profile=$1 folder=$2
    shift 2
    rm -rf "$work/out" && mkdir -p "$work/out"
    "$cli" "$@" -p "$profile" -o "$work/out" "$work/$folder"/*
}

choices=(auto $(seq 1 $((2 * cores))))
for batch in "audio 37" "video 14" "mixed 37"; do
    read -r folder profile <<< "$batch"
    declare -A times=()
    for round in $(seq 1 "$rounds"); do
        # A different first run each round, so no setting always starts on a cold cache.
        for k in $(seq 0 $((${#choices[@]} - 1))); do
            choice=${choices[$(((k + round) % ${#choices[@]}))]}
            if [[ $choice == auto ]]; then
                t=$(timed convert "$profile" "$folder")
            else
                t=$(timed convert "$profile" "$folder" --jobs "$choice")
            fi
            times[$choice]+="$t "
        done
    done
    echo "| $folder batch (profile $profile), $cores cores | median of $rounds |"
    echo "|---|---|"
    best=
    for choice in "${choices[@]}"; do
        m=$(printf '%s\n' ${times[$choice]} | median)
        label=$([[ $choice == auto ]] && echo "Automatic" || echo "--jobs $choice")
        printf '| %s | %.2f s |\n' "$label" "$m"
        [[ $choice == auto ]] && auto=$m && continue
        if [[ -z $best ]] || awk "BEGIN { exit !($m < $best) }"; then best=$m; fi
    done
    printf '| Automatic / best fixed | %.3f |\n\n' "$(calc "$auto / $best")"
    unset times
done
echo "Machine: $cores cores, $(ffmpeg -version | head -1 | cut -d' ' -f1-3), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
