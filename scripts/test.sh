#!/usr/bin/env bash
# Sets up and builds Quenara (see setup.sh), then runs every test. Tests never touch the user's settings,
# documents folder or network; window tests run on Qt's offscreen platform.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh

ctest --test-dir build --output-on-failure --parallel 2 "$@"
