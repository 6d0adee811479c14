#!/usr/bin/env bash
# A converter that writes messages as fast as it can: quenara-cli's peak memory, what it writes to the
# temporary folder, and how long Stop (SIGINT) takes to act. The goals: under 100 MB, nothing, under a
# second.
#
#   bench/flood.sh            (SECONDS_OF_FLOOD=60 by default)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
flood=${SECONDS_OF_FLOOD:-60}
export TMPDIR="$work/tmp"
mkdir -p "$work/bin" "$work/out" "$TMPDIR" "$HOME"

cat > "$work/bin/ffmpeg" <<'SCRIPT'
#!/bin/sh
[ "$1" = -hide_banner ] && exit 0
printf 'Input #0, wav, from x:\n  Duration: 01:00:00.00, start: 0\n'
exec yes '[mp3float @ 0x55d1] Header missing: Invalid data found when processing input'
SCRIPT
chmod +x "$work/bin/ffmpeg"
printf 'RIFF' > "$work/in.wav"

PATH="$work/bin:$PATH" "$cli" --stats -p 37 -o "$work/out" "$work/in.wav" >"$work/stdout" 2>"$work/stderr" &
pid=$!
sleep "$flood"
start=$(date +%s%N)
kill -INT "$pid"
wait "$pid" || true
end=$(date +%s%N)

peak=$(sed -n 's/.*peak memory \([0-9]*\) KiB.*/\1/p' "$work/stderr")
written=$(find "$TMPDIR" -mindepth 1 | wc -l)
echo "| flood of ${flood} s | peak memory $((peak / 1024)) MB | entries in the temporary folder: $written | Stop acted in $(((end - start) / 1000000)) ms | $(cut -f2 "$work/stdout") |"
