#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs
# every test there. Any report fails the run. QUENARA_WERROR=ON makes every compiler warning an error.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
# gdb lets a suite that hangs, or that Qt Test ends for its time, print every thread's stack.
EXTRA_PACKAGES="gdb ${EXTRA_PACKAGES:-}" scripts/setup.sh --packages-only

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENARA_SANITIZE=ON -DQUENARA_BUILD_BENCH=OFF \
    -DQUENARA_WERROR="${QUENARA_WERROR:-OFF}" >/dev/null
cmake --build build-asan --parallel

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
status=0
ctest --test-dir build-asan --output-on-failure --parallel 2 "$@" || status=$?
if ((status != 0)); then
    echo "What ended each suite that did not pass:"
    scripts/why-tests-ended.sh build-asan
fi
exit "$status"
