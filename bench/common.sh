# Shared by the benchmark scripts: builds the project, then gives a private home below a temporary work
# folder (removed on exit), the built quenara-cli, and small helpers for timing and medians.
# BENCH_BUILT=1 leaves out the build (what build/ holds is measured as it is).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ "${BENCH_BUILT:-}" != 1 ]; then
    scripts/setup.sh >/dev/null
fi

rounds=${ROUNDS:-5}
# QUENARA_CLI measures another build of the program (an older one, to compare).
cli=${QUENARA_CLI:-$PWD/build/bin/quenara-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
generate() { ffmpeg -nostdin -loglevel error -y "$@"; }
