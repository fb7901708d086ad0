#!/usr/bin/env bash
# The full damage run: 50 truncations and 200 single-byte changes of a real archive of every format
# Norvane reads, each listed, tested and extracted (bench/damage_run.cpp says how it judges).
# Run by hand: bench/damage_run.sh [--only FORMAT,...] [--keep DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j2 --target damage_run >/dev/null
export NORVANE_FIXTURES=${NORVANE_FIXTURES:-$PWD/../shared/fixtures}
exec nice -n 10 build/bin/damage_run "$@"
