#!/usr/bin/env bash
# Extracting a 1 GB ZIP from the window next to `norvane-cli x` on the same archive, in one run:
# both times and their ratio, the window's longest time without painting, and Cancel (time from
# the click to the end of the run, and that every file it left is whole). Run by hand:
#   bench/gui_extract_bench.sh [ZIP]
# Without ZIP, one of about 1 GB is made in /tmp from copies of the shared corpus's mixed folder
# (/work/corpus/mixed, or CORPUS=folder) topped up with random bytes, and removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=$(mktemp -d /tmp/gui-extract-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cmake --build build -j2 --target gui_extract_bench norvane-cli >/dev/null

ZIP=${1:-}
if [ -z "$ZIP" ]; then
  CORPUS=${CORPUS:-/work/corpus/mixed}
  ZIP="$WORK/mixed-1g.zip"
  mkdir -p "$WORK/in"
  for i in 1 2 3 4; do ln -s "$CORPUS" "$WORK/in/copy$i"; done
  (cd "$WORK/in" && zip -q -r -6 "$ZIP" .)  # zip follows the links and stores the files
  missing=$(( 1024 * 1024 * 1024 - $(stat -c %s "$ZIP") ))
  if [ "$missing" -gt 0 ]; then
    head -c "$missing" /dev/urandom > "$WORK/in/random.bin"
    (cd "$WORK/in" && zip -q -0 "$ZIP" random.bin)
    rm -f "$WORK/in/random.bin"
  fi
fi
echo "archive: $ZIP, $(stat -c %s "$ZIP") bytes, $(unzip -Z1 "$ZIP" | grep -vc '/$') files"

# Warm the page cache so neither side pays for the first read.
cat "$ZIP" >/dev/null
mkdir -p "$WORK/cli" "$WORK/window"
s=$(date +%s%N)
build/bin/norvane-cli x -y "$ZIP" -o "$WORK/cli" >/dev/null
e=$(date +%s%N)
cli_ms=$(( (e - s) / 1000000 ))
echo "norvane-cli x: ${cli_ms} ms"
rm -rf "$WORK/cli"
out=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bin/gui_extract_bench "$ZIP" "$WORK/window")
echo "$out"
win_ms=$(echo "$out" | sed -n 's/^window extract: ok in \([0-9]*\) ms.*/\1/p')
awk -v w="$win_ms" -v c="$cli_ms" 'BEGIN { printf "window / cli: %.2f\n", w / c }'
