#!/usr/bin/env bash
# Sets up and builds Quenara (see setup.sh), then starts it.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Quenara on a virtual X display (Xvfb). Stop it with Ctrl+C."
    exec xvfb-run -a -s "-screen 0 1280x800x24" build/bin/quenara "$@"
fi
exec build/bin/quenara "$@"
