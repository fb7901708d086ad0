#!/usr/bin/env bash
# The engine's reading speed, side by side with the reference tools in one run:
#   1. listing a ZIP of 100,000 entries: norvane-cli l, 7z l, bsdtar tf (goal: faster than both)
#   2. extracting a large ZIP: norvane-cli x, unzip (goal: within 1.2x of unzip)
# Output goes to /dev/null; each command runs 3 times and the best wall time counts.
# Run by hand after a build: bench/engine_list.sh [WORK_FOLDER] [LARGE_MB]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="$here/build/bin/norvane-cli"
work="${1:-${TMPDIR:-/tmp}/norvane-engine-bench}"
large_mb="${2:-300}"
[ -x "$cli" ] || { echo "build norvane-cli first" >&2; exit 1; }
mkdir -p "$work"

many="$work/many.zip"
if [ ! -f "$many" ]; then
  # 100,000 small deflated entries in 1,000 folders, written directly (no files on disk).
  python3 - "$many" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(100000):
        z.writestr(f"dir{i // 100:04d}/file{i:06d}.txt", f"entry {i} " * (i % 20 + 1))
PY
fi

large="$work/large.zip"
if [ ! -f "$large" ]; then
  # Half text (compresses well), half incompressible bytes, in files of 1-8 MB.
  src="$work/large-src"
  rm -rf "$src" && mkdir -p "$src"
  python3 - "$src" "$large_mb" <<'PY'
import os, random, sys
root, total = sys.argv[1], int(sys.argv[2]) << 20
rnd = random.Random(7)
words = [("w%d" % i).encode() for i in range(5000)]
made, n = 0, 0
while made < total:
    size = rnd.randint(1, 8) << 20
    with open(os.path.join(root, f"f{n:04d}.{'txt' if n % 2 == 0 else 'bin'}"), "wb") as f:
        if n % 2 == 0:
            out = bytearray()
            while len(out) < size:
                out += b" ".join(rnd.choice(words) for _ in range(64)) + b"\n"
            f.write(out[:size])
        else:
            f.write(rnd.randbytes(size))
    made += size
    n += 1
PY
  (cd "$src" && zip -q -r "$large" .)
  rm -rf "$src"
fi

best() {  # best wall time in seconds of 3 runs of "$@"
  local b=""
  for _ in 1 2 3; do
    local s e
    s=$(date +%s.%N); "$@" > /dev/null 2>&1; e=$(date +%s.%N)
    local t; t=$(echo "$e - $s" | bc)
    if [ -z "$b" ] || (( $(echo "$t < $b" | bc) )); then b=$t; fi
  done
  printf '%.3f' "$b"
}

out="$work/out"
extract_norvane() { rm -rf "$out"; "$cli" x "$large" -o "$out" -y; }
extract_unzip() { rm -rf "$out"; unzip -q -o "$large" -d "$out"; }

printf '%-34s %10s\n' "command" "seconds"
printf '%-34s %10s\n' "norvane-cli l many.zip" "$(best "$cli" l "$many")"
printf '%-34s %10s\n' "7z l many.zip" "$(best 7z l "$many")"
printf '%-34s %10s\n' "bsdtar tf many.zip" "$(best bsdtar tf "$many")"
printf '%-34s %10s\n' "norvane-cli x large.zip (${large_mb} MB)" "$(best extract_norvane)"
printf '%-34s %10s\n' "unzip large.zip (${large_mb} MB)" "$(best extract_unzip)"
rm -rf "$out"
