#!/usr/bin/env bash
# Simultaneous conversions: 40 one-second WAV files to MP3 (profile 37) with quenara-cli --jobs 1 and
# --jobs 2, against FFmpeg alone running the same commands two at a time (xargs -P2), in the same run.
# Every figure is a median over ROUNDS rounds (default 5). Goal: --jobs 2 within 5 % of FFmpeg alone.
#
#   bench/jobs.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
mkdir -p "$work/wav"

for i in $(seq -w 1 40); do
    generate -f lavfi -i "sine=frequency=$((200 + 10#$i * 10)):sample_rate=48000:duration=1" \
        "$work/wav/tone$i.wav"
done

# The commands FFmpeg alone runs: what quenara-cli --dry-run prints, one tab-separated command a line.
mkdir -p "$work/out-xargs"
"$cli" --dry-run -p 37 -o "$work/out-xargs" "$work"/wav/*.wav | awk 'NR % 3 == 0' > "$work/commands.txt"

timed() { local start; start=$(now); "$@" >/dev/null 2>&1; calc "$(now) - $start"; }
run_xargs() {
    rm -rf "$work/out-xargs" && mkdir -p "$work/out-xargs"
    # Each line is one command with tab-separated arguments.
    xargs -P2 -d '\n' -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r -a c <<< "$1"; "${c[@]}" </dev/null' _ {} < "$work/commands.txt"
}
run_cli() { # jobs
    rm -rf "$work/out-cli" && mkdir -p "$work/out-cli"
    "$cli" --jobs "$1" -p 37 -o "$work/out-cli" "$work"/wav/*.wav
}

one=() two=() alone=()
for round in $(seq 1 "$rounds"); do
    alone+=("$(timed run_xargs)")
    one+=("$(timed run_cli 1)")
    two+=("$(timed run_cli 2)")
done
m_alone=$(printf '%s\n' "${alone[@]}" | median)
m_one=$(printf '%s\n' "${one[@]}" | median)
m_two=$(printf '%s\n' "${two[@]}" | median)
echo "| 40 one-second WAV to MP3 (profile 37) | median of $rounds |"
echo "|---|---|"
printf '| FFmpeg alone, two at a time (xargs -P2) | %.2f s |\n' "$m_alone"
printf '| quenara-cli --jobs 1 | %.2f s |\n' "$m_one"
printf '| quenara-cli --jobs 2 | %.2f s |\n' "$m_two"
printf '| --jobs 2 / FFmpeg alone two at a time | %.3f |\n' "$(calc "$m_two / $m_alone")"
printf '| --jobs 2 / --jobs 1 | %.3f |\n' "$(calc "$m_two / $m_one")"
echo "Machine: $(nproc) cores, $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
