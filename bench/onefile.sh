#!/usr/bin/env bash
# One file per call, as a shell loop over files makes them (`for f in *.wav; do quenara-cli -p 37 -o out
# "$f"; done`): quenara-cli against FFmpeg alone running the very command quenara-cli runs, and against
# that FFmpeg followed by a `sync` of its output (the honest floor: quenara-cli makes the output durable
# before it counts), and against the least any Qt program around FFmpeg costs (bench/runfloor.cpp), in
# alternating pairs; then where quenara-cli's own time goes, before FFmpeg starts and after it ends, and
# the calls that never start FFmpeg (common.sh builds the project first).
#
#   bench/onefile.sh          (PAIRS=20 for more pairs, STARTS=500 for more runs of the calls that start
#                              nothing)
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

pairs=${PAIRS:-10}
ms() { calc "$1 * 1000"; }
# Wall-clock seconds of a command, its output thrown away.
timed() {
    local start end
    start=$EPOCHREALTIME
    "$@" </dev/null >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    calc "$end - $start"
}
med() { printf '%s\n' "$@" | median; }

mkdir -p "$work/out-cli" "$work/out-ffmpeg" "$work/stand-in"
one=$work/tone.wav
generate -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" "$one"

# The command quenara-cli runs for the file, from its --dry-run (the third line, tab-separated).
"$cli" --dry-run -p 37 -o "$work/out-ffmpeg" "$one" | awk 'NR == 3' >"$work/command.txt"
IFS=$'\t' read -r -a command <"$work/command.txt"
output=${command[${#command[@]} - 1]}
ffmpeg_alone() { "${command[@]}"; }
ffmpeg_synced() { "${command[@]}" && sync "$output"; }
# The least any Qt program around FFmpeg costs when it keeps the output as quenara-cli does
# (bench/runfloor.cpp), writing to a folder of its own.
mkdir -p "$work/out-floor"
floor_command=("${command[@]}")
floor_command[${#floor_command[@]} - 1]=$work/out-floor/$(basename "$output")
qt_floor() { "$PWD/build/bin/runfloor" "${floor_command[@]}"; }

"$cli" -p 37 -o "$work/out-cli" "$one" >/dev/null # the first run with this FFmpeg keeps its encoder listing
echo "## One 1-second WAV to MP3 (profile 37) per call, $pairs alternating pairs"
echo
r_alone=() r_synced=() r_floor=() r_floor_synced=() t_alone=() t_synced=() t_cli=() t_floor=()
for _ in $(seq 1 "$pairs"); do
    a=$(timed ffmpeg_alone)
    s=$(timed ffmpeg_synced)
    c=$(timed "$cli" -p 37 -o "$work/out-cli" "$one")
    f=$(timed qt_floor)
    t_alone+=("$a") t_synced+=("$s") t_cli+=("$c") t_floor+=("$f")
    r_alone+=("$(calc "$c / $a")") r_synced+=("$(calc "$c / $s")") r_floor+=("$(calc "$c / $f")")
    r_floor_synced+=("$(calc "$f / $s")")
done
echo "| run | median | quenara-cli's ratio to it (median of the pairs' ratios) |"
echo "|---|---|---|"
printf '| FFmpeg alone | %.1f ms | %.3f |\n' "$(ms "$(med "${t_alone[@]}")")" "$(med "${r_alone[@]}")"
printf '| FFmpeg, then sync of its output | %.1f ms | %.3f |\n' "$(ms "$(med "${t_synced[@]}")")" \
    "$(med "${r_synced[@]}")"
printf '| a Qt program that only runs FFmpeg and keeps its output | %.1f ms | %.3f |\n' \
    "$(ms "$(med "${t_floor[@]}")")" "$(med "${r_floor[@]}")"
printf '| quenara-cli | %.1f ms | |\n' "$(ms "$(med "${t_cli[@]}")")"
echo
printf 'That Qt program against FFmpeg, then sync: %.3f (what loading Qt before FFmpeg leaves to everything else)\n' \
    "$(med "${r_floor_synced[@]}")"

# A stand-in FFmpeg first on PATH notes when each call starts and ends (bash's clock, no process of its
# own) and runs the real one. Its own start costs about a millisecond, counted in "before".
real_ffmpeg=$(command -v ffmpeg)
cat >"$work/stand-in/ffmpeg" <<STANDIN
#!/usr/bin/env bash
echo "start \$EPOCHREALTIME" >>"$work/calls.log"
"$real_ffmpeg" "\$@"
status=\$?
echo "end \$EPOCHREALTIME" >>"$work/calls.log"
exit \$status
STANDIN
chmod +x "$work/stand-in/ffmpeg"
"$cli" -p 37 -o "$work/out-cli" "$one" >/dev/null # keeps the listing of the stand-in's FFmpeg
before=() after=()
for _ in $(seq 1 "$pairs"); do
    : >"$work/calls.log"
    start=$EPOCHREALTIME
    PATH="$work/stand-in:$PATH" "$cli" -p 37 -o "$work/out-cli" "$one" </dev/null >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    # The conversion is the last call (a listing, when one is asked for, comes first).
    started=$(awk '$1 == "start" { t = $2 } END { print t }' "$work/calls.log")
    ended=$(awk '$1 == "end" { t = $2 } END { print t }' "$work/calls.log")
    before+=("$(calc "$started - $start")") after+=("$(calc "$end - $ended")")
done
echo
echo "## Where quenara-cli's own time goes (median of $pairs runs each)"
echo
echo "| span | median |"
echo "|---|---|"
printf '| from its start to FFmpeg'"'"'s start | %.1f ms |\n' "$(ms "$(med "${before[@]}")")"
printf '| from FFmpeg'"'"'s end to its exit | %.1f ms |\n' "$(ms "$(med "${after[@]}")")"

# The calls that start nothing, beside what any start costs on this machine: a program that returns at
# once and one that only makes Qt's application object (bench/startfloor.cpp). Interleaved, one run of
# each per round, so that a change in the machine's load reaches every row alike.
starts=${STARTS:-200}
labels=("a program that returns at once" "Qt's application object, nothing else" "quenara-cli --version"
    "quenara-cli --dry-run" "quenara-cli --list-profiles")
call0() { "$PWD/build/bin/startfloor-bare"; }
call1() { "$PWD/build/bin/startfloor-qtcore"; }
call2() { "$cli" --version; }
call3() { "$cli" --dry-run -p 37 -o "$work/out-cli" "$one"; }
call4() { "$cli" --list-profiles; }
start_times=()
load_before=$(cut -d' ' -f1 /proc/loadavg)
for _ in $(seq 1 "$starts"); do
    for i in "${!labels[@]}"; do
        start_times[i]+="$(timed "call$i") "
    done
done
echo
echo "## Calls that start nothing, median of $starts runs each (load average $load_before before," \
    "$(cut -d' ' -f1 /proc/loadavg) after)"
echo
echo "| call | median |"
echo "|---|---|"
for i in "${!labels[@]}"; do
    # shellcheck disable=SC2086 # the times, one word each
    printf '| %s | %.1f ms |\n' "${labels[$i]}" "$(ms "$(med ${start_times[$i]})")"
done
echo
echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end," \
    "$(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
