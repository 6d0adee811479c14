#!/usr/bin/env bash
# What one quenara-cli run costs around FFmpeg: single-file calls (as a shell loop over files makes them)
# and a 20-file batch, side by side with FFmpeg alone running the very commands quenara-cli runs, and
# where a run's own time goes (common.sh builds the project first).
#
#   bench/startup.sh          (PAIRS=20 bench/startup.sh for more pairs)
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

pairs=${PAIRS:-10}
# Prints the wall-clock seconds of a command; its processor time (user + system, children included) goes
# to $work/cpu.last: on a shared machine the wall clock also measures the other users' load.
timed() {
    local start end before after
    times >"$work/times.before"
    start=$(now)
    "$@" </dev/null >/dev/null 2>&1 || true
    end=$(now)
    times >"$work/times.after"
    before=$(cpu_so_far "$work/times.before")
    after=$(cpu_so_far "$work/times.after")
    calc "$after - $before" >"$work/cpu.last"
    calc "$end - $start"
}
# User and system time of the shell's finished children, from what `times` wrote (run in the shell
# itself: a subshell starts counting from zero).
cpu_so_far() { awk 'NR == 2 { gsub(/[ms]/, " "); print $1 * 60 + $2 + $3 * 60 + $4 }' "$1"; }

mkdir -p "$work/wav" "$work/out-cli" "$work/out-ffmpeg"
for i in $(seq -w 1 20); do
    generate -f lavfi -i "sine=frequency=$((200 + 10#$i * 10)):sample_rate=48000:duration=1" "$work/wav/tone$i.wav"
done
one="$work/wav/tone01.wav"

# FFmpeg alone: the command quenara-cli runs for the file (its --dry-run's third line).
commands_for() { # folder files...
    local folder=$1
    shift
    "$cli" --dry-run -p 37 -o "$folder" "$@" | awk 'NR % 3 == 0'
}
run_commands() { # file of commands
    while IFS=$'\t' read -r -a command; do
        "${command[@]}" </dev/null >/dev/null 2>&1
    done <"$1"
}

commands_for "$work/out-ffmpeg" "$one" >"$work/one.txt"
commands_for "$work/out-ffmpeg" "$work"/wav/*.wav >"$work/all.txt"

echo "## One file per call: 1-second WAV to MP3 (profile 37), median of $pairs pairs"
echo
"$cli" -p 37 -o "$work/out-cli" "$one" >/dev/null # the first run with this FFmpeg keeps its listing
ratios=() t_ffmpeg=() t_cli=() t_cold=() c_ffmpeg=() c_cli=()
for _ in $(seq 1 "$pairs"); do
    timed run_commands "$work/one.txt" >"$work/wall.last"
    a=$(cat "$work/wall.last")
    c_ffmpeg+=("$(cat "$work/cpu.last")")
    timed "$cli" -p 37 -o "$work/out-cli" "$one" >"$work/wall.last"
    b=$(cat "$work/wall.last")
    c_cli+=("$(cat "$work/cpu.last")")
    t_ffmpeg+=("$a")
    t_cli+=("$b")
    ratios+=("$(calc "$b / $a")")
done
for _ in $(seq 1 "$pairs"); do
    rm -rf "$XDG_CACHE_HOME/quenara"
    t_cold+=("$(timed "$cli" -p 37 -o "$work/out-cli" "$one")")
done
m_ffmpeg=$(printf '%s\n' "${t_ffmpeg[@]}" | median)
m_cli=$(printf '%s\n' "${t_cli[@]}" | median)
m_cold=$(printf '%s\n' "${t_cold[@]}" | median)
echo "| run | median | ratio to FFmpeg alone |"
echo "|---|---|---|"
printf '| FFmpeg alone | %.1f ms | 1.000 |\n' "$(calc "$m_ffmpeg * 1000")"
printf '| quenara-cli, encoder listing kept on disk | %.1f ms | %.3f (median of the pairs'"'"' ratios) |\n' \
    "$(calc "$m_cli * 1000")" "$(printf '%s\n' "${ratios[@]}" | median)"
printf '| quenara-cli, no listing kept (asks FFmpeg first) | %.1f ms | %.3f |\n' "$(calc "$m_cold * 1000")" \
    "$(calc "$m_cold / $m_ffmpeg")"
m_cffmpeg=$(printf '%s\n' "${c_ffmpeg[@]}" | median)
m_ccli=$(printf '%s\n' "${c_cli[@]}" | median)
echo
echo "Processor time (user + system, FFmpeg included), median: FFmpeg alone $(calc "$m_cffmpeg * 1000") ms," \
    "quenara-cli $(calc "$m_ccli * 1000") ms, ratio $(calc "$m_ccli / $m_cffmpeg")."

echo
echo "## Where a run's own time goes (median of $pairs runs each)"
echo
step() { # label arguments...
    local label=$1 times=()
    shift
    for _ in $(seq 1 "$pairs"); do times+=("$(timed "$cli" "$@")"); done
    printf '| %s | %.1f ms |\n' "$label" "$(calc "$(printf '%s\n' "${times[@]}" | median) * 1000")"
}
echo "| run | median |"
echo "|---|---|"
step "quenara-cli --version (process and Qt start-up)" --version
step "quenara-cli --list-profiles" --list-profiles
step "quenara-cli --dry-run (settings, kept listing)" --dry-run -p 37 -o "$work/out-cli" "$one"

echo
echo "## 20 one-second WAV files in one call, median of $rounds rounds"
echo
ratios=() t_ffmpeg=() t_cli=()
for _ in $(seq 1 "$rounds"); do
    a=$(timed run_commands "$work/all.txt")
    b=$(timed "$cli" -p 37 -o "$work/out-cli" "$work"/wav/*.wav)
    t_ffmpeg+=("$a")
    t_cli+=("$b")
    ratios+=("$(calc "$b / $a")")
done
echo "| FFmpeg alone | quenara-cli | ratio |"
echo "|---|---|---|"
printf '| %.2f s | %.2f s | %.3f |\n' "$(printf '%s\n' "${t_ffmpeg[@]}" | median)" \
    "$(printf '%s\n' "${t_cli[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | median)"
echo
echo "Machine: $(nproc) cores, $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
