#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh) while other processes keep every core busy, as on a
# shared or loaded machine. A test that only passes on an idle machine fails here. The busy processes are
# started and ended by this script, by their process ids, whatever way the run ends.
#
#   scripts/test-under-load.sh                 every test, under load
#   scripts/test-under-load.sh -R tst_cli      arguments go on to ctest, as with scripts/test.sh
#
# LOAD_PROCESSES sets how many busy processes run (default: the number of cores).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Build first, unloaded: the load is for the tests, and a build under load only takes longer.
scripts/setup.sh

count=${LOAD_PROCESSES:-$(nproc)}
busy=()
stop_load() {
    if ((${#busy[@]})); then
        kill "${busy[@]}" 2>/dev/null || true
        wait "${busy[@]}" 2>/dev/null || true
        busy=()
    fi
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT
trap 'stop_load; exit 143' TERM

for ((i = 0; i < count; ++i)); do
    # A shell loop that never sleeps: one core's worth of work at the normal priority.
    bash -c 'while :; do :; done' &
    busy+=("$!")
done
echo "Keeping $count cores busy (processes ${busy[*]})"

started=$SECONDS
status=0
scripts/test.sh "$@" || status=$?
echo "Tests under load took $((SECONDS - started)) s"
exit "$status"
