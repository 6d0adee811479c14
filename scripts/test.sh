#!/usr/bin/env bash
# Sets up and builds Quenara (see setup.sh), then runs every test. Tests never touch the user's settings,
# documents folder or network; window tests run on Qt's offscreen platform.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
# gdb lets a suite that hangs, or that Qt Test ends for its time, print every thread's stack.
EXTRA_PACKAGES="gdb ${EXTRA_PACKAGES:-}" scripts/setup.sh

status=0
ctest --test-dir build --output-on-failure --parallel 2 "$@" || status=$?
if ((status != 0)); then
    echo "What ended each suite that did not pass:"
    scripts/why-tests-ended.sh build
fi
exit "$status"
