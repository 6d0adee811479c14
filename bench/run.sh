#!/usr/bin/env bash
# Measures what the program costs around FFmpeg, side by side with FFmpeg alone, and prints a table.
# Every figure is a median over ROUNDS rounds (default 5); ratios are taken within the same run.
#
#   bench/run.sh            (ROUNDS=7 bench/run.sh for more rounds)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

echo "Preparing sources in $work ..."
mkdir -p "$work/wav" "$work/video" "$work/many"
for i in $(seq -w 1 40); do
    generate -f lavfi -i "sine=frequency=$((200 + 10#$i * 10)):sample_rate=48000:duration=1" "$work/wav/tone$i.wav"
done
for i in $(seq -w 1 10); do
    generate -f lavfi -i "testsrc=size=640x360:rate=25:duration=2" -f lavfi -i "sine=duration=2" \
        -pix_fmt yuv420p -c:v libx264 -c:a aac -shortest "$work/video/clip$i.mp4"
done
for i in $(seq -w 1 100); do
    generate -f lavfi -i "sine=duration=0.3" "$work/many/tone$i.wav"
done
generate -f lavfi -i "testsrc=size=640x360:rate=25:duration=60" -f lavfi -i "sine=duration=60" \
    -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac -shortest "$work/long.mp4"

# The same conversions as FFmpeg alone would run them: the commands quenara-cli --dry-run prints.
plain_loop() { # profile folder files...
    local profile=$1 folder=$2
    shift 2
    "$cli" --dry-run -p "$profile" -o "$folder" "$@" | awk 'NR % 3 == 0' > "$work/commands.txt"
    local start end
    start=$(now)
    while IFS=$'\t' read -r -a command; do
        "${command[@]}" </dev/null >/dev/null 2>&1
    done < "$work/commands.txt"
    end=$(now)
    calc "$end - $start"
}

through_cli() { # profile folder files...
    local profile=$1 folder=$2
    shift 2
    local start end
    start=$(now)
    "$cli" -p "$profile" -o "$folder" "$@" >/dev/null
    end=$(now)
    calc "$end - $start"
}

overhead() { # label profile files...
    local label=$1 profile=$2
    shift 2
    local ratios=() cli_times=() loop_times=()
    for round in $(seq 1 "$rounds"); do
        rm -rf "$work/out-cli" "$work/out-loop" && mkdir -p "$work/out-cli" "$work/out-loop"
        local t_loop t_cli
        t_loop=$(plain_loop "$profile" "$work/out-loop" "$@")
        t_cli=$(through_cli "$profile" "$work/out-cli" "$@")
        loop_times+=("$t_loop")
        cli_times+=("$t_cli")
        ratios+=("$(calc "$t_cli / $t_loop")")
    done
    local m_loop m_cli m_ratio count
    m_loop=$(printf '%s\n' "${loop_times[@]}" | median)
    m_cli=$(printf '%s\n' "${cli_times[@]}" | median)
    m_ratio=$(printf '%s\n' "${ratios[@]}" | median)
    count=$#
    printf '| %s | %.2f s | %.2f s | %.3f | %+.1f ms |\n' "$label" "$m_loop" "$m_cli" "$m_ratio" \
        "$(calc "($m_cli - $m_loop) * 1000 / $count")"
}

echo
echo "## Batch overhead (median of $rounds rounds)"
echo
echo "| batch | FFmpeg alone | quenara-cli | ratio | per file |"
echo "|---|---|---|---|---|"
overhead "40 one-second WAV, profile 37 (MP3)" 37 "$work"/wav/*.wav
overhead "10 two-second clips, profile 14 (iPhone)" 14 "$work"/video/*.mp4

echo
echo "## Processor time while FFmpeg works (60-second clip, profile 14)"
echo
mkdir -p "$work/out-long"
stats=$("$cli" --stats -p 14 -o "$work/out-long" "$work/long.mp4" 2>&1 >/dev/null | grep 'cpu self')
self=$(sed -E 's/.*cpu self ([0-9.]+) s.*/\1/' <<<"$stats")
children=$(sed -E 's/.*converters ([0-9.]+) s.*/\1/' <<<"$stats")
printf '| quenara-cli | FFmpeg | share |\n|---|---|---|\n| %.3f s | %.2f s | %.3f %% |\n' "$self" "$children" \
    "$(calc "$self * 100 / $children")"

echo
echo "## Main window (offscreen platform, median of $rounds rounds)"
echo
declare -A figures
for round in $(seq 1 "$rounds"); do
    while read -r name value _; do
        figures[$name]+="$value "
    done < <(QT_QPA_PLATFORM=offscreen build/bin/guibench 2>/dev/null)
done
echo "| measure | median |"
echo "|---|---|"
for name in startup_to_window_shown add_files add_duplicates scroll_page_median scroll_page_worst; do
    printf '| %s | %.1f ms |\n' "$name" "$(tr ' ' '\n' <<<"${figures[$name]}" | grep . | median)"
done

echo
echo "## Main window with real media being looked at (offscreen platform, one round)"
echo
echo '```'
QT_QPA_PLATFORM=offscreen build/bin/guibench --media --probe-seconds 60 2>/dev/null | grep -E '^(loop_|add_media|probe_|window_cpu)'
echo '```'

echo
echo "## Peak memory of quenara-cli (0.3-second WAV files, profile 56)"
echo
echo "| files | peak resident memory |"
echo "|---|---|"
for count in 10 100; do
    rm -rf "$work/out-mem" && mkdir -p "$work/out-mem"
    files=("$work"/many/*.wav)
    peak=$("$cli" --stats -p 56 -o "$work/out-mem" "${files[@]:0:$count}" 2>&1 >/dev/null | sed -nE 's/.*peak memory ([0-9]+) KiB.*/\1/p')
    printf '| %d | %d KiB |\n' "$count" "$peak"
done

echo
echo "## Time left on simulated batches (error of the estimate, durations known ahead; learnt from the converter in brackets)"
echo
build/bin/timeleft

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
