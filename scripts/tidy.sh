#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the project's own .cpp files, as build/ compiles them,
# and fails on any finding. Builds build/ first (scripts/setup.sh): the tests include the moc output.
#
#   scripts/tidy.sh                 every file of src/, tests/ and bench/
#   scripts/tidy.sh 'src/core/.*'   only the files whose path below the project matches
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
EXTRA_PACKAGES=clang-tidy scripts/setup.sh

# The project's own sources only, not the moc output in build/ (fuzz/ is built by scripts/fuzz.sh alone).
root=$(printf '%s' "$PWD" | sed 's/[.[\*^$+?(){}|]/\\&/g')
files="^$root/${1:-(src|tests|bench)/.*\.cpp}\$"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
started=$SECONDS
status=0
run-clang-tidy -p build -quiet -j "${TIDY_JOBS:-$(nproc)}" "$files" >"$log" 2>&1 || status=$?
# The findings, without clang-tidy's counts and the commands it ran.
sed 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -vE '^([0-9]+ warnings?( and [0-9]+ errors?)? generated|Suppressed [0-9]+ warnings|Use -header-filter|clang-tidy(-[0-9]+)? |Enabled checks:|    [a-z]+-|Running clang-tidy|$)' ||
    true
if ((status != 0)); then
    echo "clang-tidy found something (see above)."
    exit 1
fi
echo "clang-tidy: nothing found ($((SECONDS - started)) s)."
