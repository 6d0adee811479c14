#!/usr/bin/env bash
# Starts the real program under Xvfb with a private home folder and saves PNG screenshots of what the
# user sees into the folder given (default: build/screenshots): the main window as it starts, and each
# window drawn by tests' windowshots helper, in English and again in German and Russian, whose texts are
# among the longest. Needs a built tree (scripts/setup.sh).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -e
    out=$1
    build/bin/quenara &
    pid=$!
    sleep 3
    ffmpeg -loglevel error -y -f x11grab -video_size 1024x768 -i "$DISPLAY" -frames:v 1 "$out/main-window.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    build/bin/windowshots "$out" German Russian
' screenshots "$out"

ls "$out"
