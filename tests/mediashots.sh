#!/usr/bin/env bash
# Starts the media-list screenshots (tests' mediashots helper) under Xvfb with a private home folder and
# saves them into the folder given (default: docs/screenshots): the main window in the middle of a batch
# of mixed media, at 800×600 and 1920×1080, in English and German. Needs a built tree.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=$(realpath -m "${1:-docs/screenshots}")
mkdir -p "$out"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1920x1200x24" build/bin/mediashots "$out" English German
ls "$out"
