#!/usr/bin/env bash
# The window with 100,000 entries: opening until the list shows, responsiveness while reading,
# and sorting, for a ZIP, a tar and a Vqz archive of the same tree, next to `7z l` and
# `bsdtar -tf` listing the same archives. Run by hand: bench/gui_bench.sh [ENTRIES]
set -euo pipefail
cd "$(dirname "$0")/.."
ENTRIES=${1:-100000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cmake --build build -j2 --target gui_open_bench

# A tree of small files: 1,000 folders of 100 files with a few different extensions.
python3 - "$WORK/tree" "$ENTRIES" <<'PY'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
exts = [".txt", ".c", ".h", ".png", ".dat", ".html", ".json", ".md"]
for i in range(total):
    folder = os.path.join(root, "dir%03d" % (i // 100 % 1000), "sub%d" % (i // 100000))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%06d%s" % (i, exts[i % len(exts)])), "w") as f:
        f.write("x" * (i % 50))
PY
(cd "$WORK/tree" && zip -q -r -0 "$WORK/big.zip" . && tar -cf "$WORK/big.tar" .)
QT_QPA_PLATFORM=offscreen build/bin/gui_open_bench --make-vqz "$WORK/big.vqz" "$WORK/tree"

timeit() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
echo "== reference listings (ms)"
for a in "$WORK/big.zip" "$WORK/big.tar"; do
  echo "  $(basename "$a"): 7z l $(timeit 7z l "$a"), bsdtar -tf $(timeit bsdtar -tf "$a")"
done
echo "== Norvane window (QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen})"
ARCHIVES=("$WORK/big.zip" "$WORK/big.tar")
[ -f "$WORK/big.vqz" ] && ARCHIVES+=("$WORK/big.vqz")
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bin/gui_open_bench "${ARCHIVES[@]}"
