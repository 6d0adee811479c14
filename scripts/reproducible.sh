#!/usr/bin/env bash
# Builds the Debian packages of the current commit twice, from two clones in folders of different names and
# depths, and compares them byte for byte. Any difference fails, with diffoscope's report when it is
# installed and otherwise the files that differ.
#
#   scripts/reproducible.sh [WORK_FOLDER]    default: a temporary folder, removed afterwards
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$PWD
if [ -n "${1:-}" ]; then
    work=$(realpath -m "$1")
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "note: uncommitted changes are left out; comparing commit $commit"
fi

# A compiler cache could hand the second build the first one's objects and hide a difference.
export CCACHE_DISABLE=1
unset CMAKE_CXX_COMPILER_LAUNCHER
first=$work/a
second=$work/second/clone/with/a/longer/path
for clone in "$first" "$second"; do
    rm -rf "$clone"
    git clone --quiet --no-hardlinks "$repo" "$clone"
    git -C "$clone" checkout --quiet "$commit"
    "$clone/scripts/package.sh" >/dev/null
done

status=0
for package in "$first"/build-package/packages/*.deb; do
    name=$(basename "$package")
    other=$second/build-package/packages/$name
    if cmp -s "$package" "$other"; then
        echo "identical: $name $(sha256sum "$package" | cut -c1-16)"
        continue
    fi
    status=1
    echo "DIFFERENT: $name"
    if command -v diffoscope >/dev/null; then
        diffoscope "$package" "$other" || true
    else
        mkdir -p "$work/unpacked/a" "$work/unpacked/b"
        dpkg-deb -R "$package" "$work/unpacked/a/$name"
        dpkg-deb -R "$other" "$work/unpacked/b/$name"
        diff -r "$work/unpacked/a/$name" "$work/unpacked/b/$name" || true
    fi
done
count=$(ls "$first"/build-package/packages/*.deb | wc -l)
[ "$count" -eq 2 ] || { echo "expected two packages, found $count"; status=1; }
exit "$status"
