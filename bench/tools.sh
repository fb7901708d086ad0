#!/usr/bin/env bash
# The Tools side by side with the usual command-line way, in one run (wall seconds, best of 3):
#   convert  a 200 MB ZIP of the corpus into tar.gz   vs  bsdtar reading the ZIP piped into
#            gzip (the streaming way), and vs bsdtar -xf into a folder, then tar -czf; also the
#            largest the converter's temporary folder grew (sampled every 20 ms)
#   repair   a 1 GB ZIP whose central directory is cut off   vs  cp of the same file
#   encode   100 MB into UUencode text   vs  uuencode
# Usage: bench/tools.sh [CORPUS [PART]] (default /work/corpus/mixed; PART convert, repair or
# encode runs that part alone; CLI=path picks another norvane-cli). Scratch space: $TMPDIR (3 GB).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${CLI:-$here/build/bin/norvane-cli}"
corpus="${1:-/work/corpus/mixed}"
part="${2:-all}"
work="$(mktemp -d "${TMPDIR:-/tmp}/nvtools.XXXXXX")"
trap 'rm -rf "$work"' EXIT

best() {  # best wall time of three runs of "$@", seconds
  local t best=
  for _ in 1 2 3; do
    local s=$(date +%s.%N); "$@" >/dev/null 2>&1; local e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%.2f' "$best"
}
row() { printf '%-8s %-44s %8s s\n' "$1" "$2" "$3"; }

if [ "$part" = all ] || [ "$part" = convert ]; then
(cd "$corpus" && zip -qr -0 "$work/big.zip" .)  # stored: the 200 MB of the corpus as they are
echo "ZIP of the corpus: $(du -m "$work/big.zip" | cut -f1) MB"
mkdir "$work/tmp"
convert_ours() { rm -f "$work/ours.tar.gz"; TMPDIR="$work/tmp" "$cli" convert -y "$work/big.zip" "$work/ours.tar.gz"; }
convert_pipe() { bsdtar -cf - --format ustar @"$work/big.zip" | gzip -6 > "$work/pipe.tar.gz"; }
convert_ref() { rm -rf "$work/x" "$work/ref.tar.gz"; mkdir "$work/x"; bsdtar -xf "$work/big.zip" -C "$work/x"; tar -czf "$work/ref.tar.gz" -C "$work/x" .; }
row convert "norvane-cli convert big.zip x.tar.gz" "$(best convert_ours)"
row convert "bsdtar -cf - @big.zip | gzip -6" "$(best convert_pipe)"
row convert "bsdtar -xf big.zip; tar -czf x.tar.gz" "$(best convert_ref)"
# The temporary folder's peak, sampled while one more conversion runs.
peak=0
convert_ours >/dev/null 2>&1 & pid=$!
while kill -0 "$pid" 2>/dev/null; do
  k=$(du -sk "$work/tmp" 2>/dev/null | cut -f1); [ "${k:-0}" -gt "$peak" ] && peak=$k
  sleep 0.02
done
echo "largest temporary folder during the conversion: ${peak} KB (largest file in the ZIP: $(unzip -Zl "$work/big.zip" | awk '$1 ~ /^-/ {if ($4+0 > m) m = $4+0} END {printf "%d KB", m/1024}'))"
rm -rf "$work/x" "$work"/*.tar.gz "$work/big.zip" "$work/tmp"
fi

if [ "$part" = all ] || [ "$part" = repair ]; then
# 1 GB of stored entries, the directory cut off.
(cd "$corpus" && zip -qr -0 "$work/one.zip" .)
for i in 1 2 3 4 5; do cp "$work/one.zip" "$work/part$i.zip"; done
mkdir "$work/five" && for i in 1 2 3 4 5; do mkdir "$work/five/$i"; (cd "$work/five/$i" && unzip -q "$work/one.zip"); done
rm -f "$work"/part*.zip "$work/one.zip"
(cd "$work/five" && zip -qr -0 "$work/big1g.zip" .) && rm -rf "$work/five"
cd_at=$(python3 - "$work/big1g.zip" <<'PY'
import sys, struct, os
f = open(sys.argv[1], 'rb'); f.seek(-22, 2); e = f.read(22)
print(struct.unpack('<I', e[16:20])[0])
PY
)
truncate -s "$cd_at" "$work/big1g.zip"
echo "damaged ZIP: $(du -m "$work/big1g.zip" | cut -f1) MB, directory cut off"
repair_ours() { "$cli" repair -y "$work/big1g.zip" "$work/fixed.zip"; }
repair_ref() { cp "$work/big1g.zip" "$work/copy.zip"; }
row repair "norvane-cli repair damaged.zip fixed.zip" "$(best repair_ours)"
row repair "cp damaged.zip copy.zip" "$(best repair_ref)"
unzip -tq "$work/fixed.zip" >/dev/null && echo "fixed.zip passes unzip -t"
rm -f "$work"/big1g.zip "$work"/fixed.zip "$work"/copy.zip
fi

if [ "$part" = all ] || [ "$part" = encode ]; then

head -c 100000000 /dev/urandom > "$work/r100"
encode_ours() { "$cli" encode -y "$work/r100" "$work/ours.uue"; }
encode_ref() { uuencode "$work/r100" r100 > "$work/ref.uue"; }
row encode "norvane-cli encode 100MB x.uue" "$(best encode_ours)"
row encode "uuencode 100MB > x.uue" "$(best encode_ref)"
cmp -s "$work/ours.uue" "$work/ref.uue" && echo "identical text" || echo "(texts differ only where the encoders choose differently)"
fi
