#!/usr/bin/env bash
# Adding a folder as Vqz level 3 from the window next to `norvane-cli a` on the same input, in one
# run: both times and their ratio, the window's longest time without painting, and Cancel (time
# from the click to the end of the run, archive unchanged). Run by hand:
#   bench/gui_add_bench.sh [FOLDER]   (default /work/corpus/mixed)
set -euo pipefail
cd "$(dirname "$0")/.."
FOLDER=${1:-/work/corpus/mixed}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --build build -j2 --target gui_add_bench norvane-cli >/dev/null

# Warm the page cache so neither side pays for the first read.
tar -cf - "$FOLDER" >/dev/null 2>&1
s=$(date +%s%N)
build/bin/norvane-cli a -l 3 "$WORK/cli.vqz" "$FOLDER" >/dev/null
e=$(date +%s%N)
cli_ms=$(( (e - s) / 1000000 ))
echo "norvane-cli a -l 3: ${cli_ms} ms, $(stat -c %s "$WORK/cli.vqz") bytes"
out=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bin/gui_add_bench "$FOLDER" "$WORK/window.vqz")
echo "$out"
echo "window archive: $(stat -c %s "$WORK/window.vqz") bytes"
win_ms=$(echo "$out" | sed -n 's/^window add: ok in \([0-9]*\) ms.*/\1/p')
awk -v w="$win_ms" -v c="$cli_ms" 'BEGIN { printf "window / cli: %.2f\n", w / c }'
