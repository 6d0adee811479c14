#!/usr/bin/env bash
# What fitting the argument line to the source costs.
#  1. Sources that fit: each H.264 line now carries "-pix_fmt yuv420p" from the start. The commands that
#     `quenara-cli --dry-run` prints are run by FFmpeg alone, once as they are and once without that
#     addition (the line as it stood before), alternating within each round; then the same batch through
#     quenara-cli. Goal: the same cost (ratio within round-to-round noise, about 1.00). Measured in
#     processor time of everything the batch ran, which the shared machine's load does not stretch.
#  2. Sources that need a second run: quenara-cli (first run fails as the encoder or muxer opens, then
#     the fitted run) against FFmpeg alone running the fitted line once; the difference is the price of
#     the failed first run.
#
#   bench/sourcefit.sh      (ROUNDS=7 for more rounds; expects build/bin/quenara-cli built)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

rounds=${ROUNDS:-5}
cli=$PWD/build/bin/quenara-cli
[ -x "$cli" ] || { echo "Build quenara-cli first: cmake --build build --target quenara-cli" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"

calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
generate() { ffmpeg -nostdin -loglevel error -y "$@"; }

echo "Preparing sources in $work ..."
mkdir -p "$work/fit" "$work/surround" "$work/cover"
for i in $(seq -w 1 10); do
    generate -f lavfi -i "testsrc=size=640x360:rate=25:duration=2" -f lavfi -i "sine=duration=2" \
        -pix_fmt yuv420p -c:v libx264 -c:a aac -shortest "$work/fit/clip$i.mp4"
    generate -f lavfi -i "sine=duration=2,aformat=channel_layouts=5.1" "$work/surround/sound$i.wav"
done
generate -f lavfi -i testsrc=size=300x300 -frames:v 1 "$work/cover.png"
for i in $(seq -w 1 10); do
    generate -f lavfi -i sine=duration=2 -i "$work/cover.png" -map 0 -map 1 -c:a libmp3lame -c:v png \
        -disposition:v attached_pic "$work/cover/song$i.mp3"
done

# Processor time (user + system) of a command and all it ran: the machine is shared, and its wall-clock
# time varies by half from one run to the next under the other users' load.
cat >"$work/run-lines.sh" <<'EOS'
while IFS=$'\t' read -r -a command; do "${command[@]}" </dev/null >/dev/null 2>&1; done <"$1"
EOS
cpu_of() {
    /usr/bin/time -f '%U %S' -o "$work/time.txt" "$@" </dev/null >/dev/null 2>&1 || true
    awk '{ print $1 + $2 }' "$work/time.txt"
}

run_lines() { # file with tab-separated commands
    cpu_of bash "$work/run-lines.sh" "$1"
}

through_cli() { # profile folder files...
    local profile=$1 folder=$2
    shift 2
    cpu_of "$cli" -p "$profile" -o "$folder" "$@"
}

fitting() { # label profile
    local label=$1 profile=$2 with=() without=() viacli=()
    mkdir -p "$work/out"
    "$cli" --dry-run -p "$profile" -o "$work/out" "$work"/fit/*.mp4 | awk 'NR % 3 == 0' >"$work/with.txt"
    sed 's/\t-pix_fmt\tyuv420p//' "$work/with.txt" >"$work/without.txt"
    grep -q pix_fmt "$work/with.txt" || { echo "profile $profile has no -pix_fmt in its line" >&2; exit 1; }
    for round in $(seq 1 "$rounds"); do
        without+=("$(run_lines "$work/without.txt")")
        with+=("$(run_lines "$work/with.txt")")
        rm -rf "$work/out-cli" && mkdir -p "$work/out-cli"
        viacli+=("$(through_cli "$profile" "$work/out-cli" "$work"/fit/*.mp4)")
    done
    local m_without m_with m_cli
    m_without=$(printf '%s\n' "${without[@]}" | median)
    m_with=$(printf '%s\n' "${with[@]}" | median)
    m_cli=$(printf '%s\n' "${viacli[@]}" | median)
    printf '| %s | %.2f s | %.2f s | %.3f | %.2f s | %.3f |\n' "$label" "$m_without" "$m_with" \
        "$(calc "$m_with / $m_without")" "$m_cli" "$(calc "$m_cli / $m_without")"
}

second_run() { # label profile sources-folder
    local label=$1 profile=$2 folder=$3 alone=() viacli=()
    mkdir -p "$work/probe-out"
    # The fitted line of each file, as quenara-cli ran it the second time: taken from its messages is
    # not possible from the command line, so the first file's retry is redone by hand with the addition.
    for round in $(seq 1 "$rounds"); do
        rm -rf "$work/out-cli" && mkdir -p "$work/out-cli"
        viacli+=("$(through_cli "$profile" "$work/out-cli" "$folder"/*)")
        rm -rf "$work/out-loop" && mkdir -p "$work/out-loop"
        "$cli" --dry-run -p "$profile" -o "$work/out-loop" "$folder"/* | awk 'NR % 3 == 0' \
            | sed "s|\t\([^\t]*\)\$|\t$4\t\1|" >"$work/fitted.txt"
        alone+=("$(run_lines "$work/fitted.txt")")
    done
    local m_alone m_cli count
    m_alone=$(printf '%s\n' "${alone[@]}" | median)
    m_cli=$(printf '%s\n' "${viacli[@]}" | median)
    count=$(ls "$folder" | wc -l)
    printf '| %s | %.2f s | %.2f s | %+.0f ms |\n' "$label" "$m_alone" "$m_cli" \
        "$(calc "($m_cli - $m_alone) * 1000 / $count")"
}

echo
echo "## Sources that fit (median of $rounds rounds)"
echo
echo "Processor time (user + system), every process of the batch."
echo
echo "| batch | FFmpeg, line as before | FFmpeg, with -pix_fmt yuv420p | ratio | quenara-cli | ratio to before |"
echo "|---|---|---|---|---|---|"
fitting "10 two-second 640x360 clips, profile 14 (iPhone, scaled)" 14
fitting "10 two-second 640x360 clips, profile 40 (MPEG-4, size kept)" 40

echo
echo "## Sources that need a second run (median of $rounds rounds)"
echo
echo "Processor time (user + system), every process of the batch."
echo
echo "| batch | FFmpeg alone, fitted line once | quenara-cli, both runs | per file |"
echo "|---|---|---|---|"
second_run "10 two-second 5.1 WAV, profile 51 (WMA): -ac 2" 51 "$work/surround" $'-ac\t2'
second_run "10 two-second MP3 with cover, profile 40: still as picture" 40 "$work/cover" \
    $'-vf\tloop=loop=9:size=1,setpts=N/(5*TB),fps=5\t-disposition:v\t0'
