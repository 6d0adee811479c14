#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (with AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each from its seeds for FUZZ_SECONDS seconds (default 60). Fails on any finding.
# QUENARA_WERROR=ON makes every compiler warning an error.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh >/dev/null
EXTRA_PACKAGES="clang libclang-rt-14-dev" scripts/setup.sh --packages-only

seconds=${FUZZ_SECONDS:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUENARA_BUILD_FUZZERS=ON -DQUENARA_BUILD_TESTS=OFF -DQUENARA_BUILD_BENCH=OFF \
    -DQUENARA_WERROR="${QUENARA_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz --parallel --target fuzz_convertermessages fuzz_declaredlength fuzz_languagefile fuzz_settingsformat fuzz_versionfile

declare -A seeds=(
    [convertermessages]=fuzz/seeds/convertermessages
    [declaredlength]=fuzz/seeds/declaredlength
    [languagefile]=resources/Langs
    [settingsformat]=fuzz/seeds/settingsformat
    [versionfile]=fuzz/seeds/versionfile
)
export ASAN_OPTIONS=detect_leaks=1
for target in convertermessages declaredlength languagefile settingsformat versionfile; do
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    echo "Fuzzing $target for $seconds s"
    build-fuzz/bin/fuzz_$target -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/$target-" -print_final_stats=1 "$corpus" "${seeds[$target]}" 2>&1 |
        grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|INFO: seed corpus|==[0-9]+==ERROR|SUMMARY)' || true
    if ls build-fuzz/"$target"-* >/dev/null 2>&1; then
        echo "Fuzzing $target found a failing input: $(ls build-fuzz/"$target"-*)"
        exit 1
    fi
done
echo "Fuzzing found nothing."
