#!/usr/bin/env bash
# Checks that every C++ file under src/ tests/ bench/ fuzz/ is formatted as .clang-format says
# (clang-format 14). Fails and names the files that are not.
#
#   scripts/check-format.sh         check only
#   scripts/check-format.sh --fix   reformat the files in place
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
    EXTRA_PACKAGES=clang-format scripts/setup.sh --packages-only
fi

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h' | sort -u | while read -r file; do [ -f "$file" ] && echo "$file"; done)

if [ "${1:-}" = --fix ]; then
    "$format" -i "${files[@]}"
    exit 0
fi

# One run over every file; clang-format names each file that differs in its complaints.
status=0
output=$("$format" --dry-run --Werror "${files[@]}" 2>&1) || status=$?
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
    <<<"$output" | sort -u)
if ((status != 0 && ${#unformatted[@]} == 0)); then
    echo "$output"
    echo "clang-format failed."
    exit 1
fi
if ((${#unformatted[@]})); then
    echo "Not formatted as .clang-format says (scripts/check-format.sh --fix reformats them):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format says."
