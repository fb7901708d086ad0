#!/usr/bin/env bash
# bench/media.sh [CORPUS] [BUILD]   (run by hand; never part of ./test)
#
# The wave and image codecs measured through norvane-cli (level 3, as a user packs), side by side
# with the reference tools, on the corpus's sound and picture parts:
#   sound    our archive's wave entries  vs  flac -8 on the same files
#   JPEG     image mode                  vs  cjxl --lossless_jpeg=1, and the JPEGs themselves
#   BMP/PNG  image mode                  vs  one 7z -mx=9 archive of the same files
# Every file is extracted again and checked: sound and JPEG byte for byte; bitmaps and PNGs are
# read by ImageMagick, with their visual difference (butteraugli from libjxl, and PSNR) reported.
# CORPUS defaults to /work/corpus/mixed (shared/bench/make-corpus.sh); BUILD to ./build, where
# norvane-cli and the libraries must be built.
set -euo pipefail
export LC_ALL=C
CORPUS=$(realpath "${1:-/work/corpus/mixed}")
BUILD=$(realpath "${2:-build}")
CLI=$BUILD/bin/norvane-cli
for tool in "$CLI" flac cjxl 7z convert python3 g++; do
  command -v "$tool" >/dev/null || { echo "media.sh: $tool is missing" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/media-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# Butteraugli and PSNR of two raw 8-bit RGB pictures of one size, through libjxl's C interface.
cat > "$WORK/distance.cpp" <<'CPP'
#include <jxl/butteraugli.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const unsigned w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    auto load = [](const char* p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    };
    const auto a = load(argv[3]), b = load(argv[4]);
    if (a.size() != size_t(w) * h * 3 || b.size() != a.size()) return 1;
    const JxlPixelFormat f{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlButteraugliApi* api = JxlButteraugliApiCreate(nullptr);
    JxlButteraugliResult* r = JxlButteraugliCompute(api, w, h, &f, a.data(), a.size(), &f, b.data(), b.size());
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double psnr = se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * a.size() / se);
    std::printf("%.3f %.3f %.2f\n", JxlButteraugliResultGetMaxDistance(r),
                JxlButteraugliResultGetDistance(r, 3.0f), psnr);
    JxlButteraugliResultDestroy(r);
    JxlButteraugliApiDestroy(api);
}
CPP
g++ -O2 -o "$WORK/distance" "$WORK/distance.cpp" -ljxl

now() { date +%s.%N; }
seconds() { python3 -c "print(f'{$2 - $1:.1f}')"; }
# pack NAME LEVEL [--lossy-images] PATH...: archive, listing (JSON) and extraction under $WORK
pack() {
  local name=$1 level=$2; shift 2
  local t0; t0=$(now)
  "$CLI" a "$WORK/$name.vqz" "$@" -l "$level" -m 2 -y >/dev/null
  local t1; t1=$(now)
  "$CLI" x "$WORK/$name.vqz" -o "$WORK/$name-out" -y >/dev/null
  local t2; t2=$(now)
  "$CLI" l "$WORK/$name.vqz" --json > "$WORK/$name.json"
  echo "  add $(seconds "$t0" "$t1") s, extract $(seconds "$t1" "$t2") s, archive $(stat -c%s "$WORK/$name.vqz") bytes"
}

echo "== sound: $CORPUS/wav, level 3"
pack wav 3 "$CORPUS/wav"
diff -r -q "$CORPUS/wav" "$WORK/wav-out/wav" && echo "  every file extracted byte for byte"
mkdir -p "$WORK/flac"
t0=$(now)
(cd "$CORPUS" && find wav -type f -iname '*.wav' | sort) | while read -r f; do
  out="$WORK/flac/${f//\//__}.flac"
  flac -8 -s -f -o "$out" "$CORPUS/$f" 2>/dev/null && echo "$f $(stat -c%s "$out")" || echo "$f -"
done > "$WORK/flac.txt"
echo "  flac -8: $(seconds "$t0" "$(now)") s"
python3 - "$WORK/wav.json" "$WORK/flac.txt" <<'PY'
import json, sys
entries = {e["name"]: e for e in json.load(open(sys.argv[1]))["entries"] if not e["folder"]}
flac = dict(l.split() for l in open(sys.argv[2]))
wave = [n for n, e in entries.items() if e["method"].startswith("Wave")]
ours = sum(entries[n]["packedSize"] for n in wave)
ref = sum(int(flac[n]) for n in wave if flac.get(n, "-") != "-")
orig = sum(entries[n]["size"] for n in wave)
print(f"  wave codec took {len(wave)} of {len(entries)} files: {orig} bytes -> ours {ours}, "
      f"flac -8 {ref}: ours/flac = {ours / ref:.4f}")
other = [n for n in entries if n not in wave]
if other:
    kinds = {}
    for n in other: kinds[entries[n]["method"]] = kinds.get(entries[n]["method"], 0) + 1
    o = sum(entries[n]["packedSize"] for n in other)
    r = sum(int(flac[n]) for n in other if flac.get(n, "-") != "-")
    print(f"  the other {len(other)} (non-canonical headers or small files, by method {kinds}): "
          f"ours {o}, flac -8 {r}")
PY

echo "== JPEG: $CORPUS/jpeg, image mode, level 3"
pack jpeg 3 --lossy-images "$CORPUS/jpeg"
diff -r -q "$CORPUS/jpeg" "$WORK/jpeg-out/jpeg" && echo "  every file extracted byte for byte"
(cd "$CORPUS" && find jpeg -type f | sort) | while read -r f; do
  cjxl --lossless_jpeg=1 "$CORPUS/$f" "$WORK/ref.jxl" >/dev/null 2>&1 \
    && echo "$f $(stat -c%s "$WORK/ref.jxl")" || echo "$f -"
done > "$WORK/cjxl.txt"
python3 - "$WORK/jpeg.json" "$WORK/cjxl.txt" <<'PY'
import json, sys
entries = {e["name"]: e for e in json.load(open(sys.argv[1]))["entries"] if not e["folder"]}
ref = dict(l.split() for l in open(sys.argv[2]))
img = [n for n, e in entries.items() if e["method"].startswith("Image")]
ours = sum(entries[n]["packedSize"] for n in img)
cj = sum(int(ref[n]) for n in img if ref[n] != "-")
orig = sum(entries[n]["size"] for n in img)
print(f"  image codec took {len(img)} of {len(entries)} files: JPEGs {orig}, ours {ours} "
      f"({100 * (1 - ours / orig):.1f} % smaller), cjxl {cj}: ours/cjxl = {ours / cj:.4f}")
rest = [n for n in entries if n not in img]
if rest:
    print(f"  the other {len(rest)} ({', '.join(sorted({entries[n]['method'] for n in rest}))}; "
          f"under 200 KiB LZMA is tried first): {sum(entries[n]['size'] for n in rest)} -> "
          f"{sum(entries[n]['packedSize'] for n in rest)}")
PY

echo "== BMP/PNG: $CORPUS/png and $CORPUS/bitmap/*.bmp, image mode, level 3"
mkdir -p "$WORK/pictures/bmp"
cp -r "$CORPUS/png" "$WORK/pictures/png"
cp "$CORPUS"/bitmap/*.bmp "$WORK/pictures/bmp/"
pack pictures 3 --lossy-images "$WORK/pictures/png" "$WORK/pictures/bmp"
t0=$(now)
(cd "$WORK/pictures" && 7z a -mx=9 "$WORK/pictures.7z" png bmp >/dev/null)
echo "  7z -mx=9: $(seconds "$t0" "$(now)") s, archive $(stat -c%s "$WORK/pictures.7z") bytes"
(cd "$WORK/pictures" && find png bmp -type f | sort) | while read -r f; do
  a="$WORK/pictures/$f" b="$WORK/pictures-out/$f"
  if ! identify "$b" >/dev/null 2>&1; then echo "$f UNREADABLE"; continue; fi
  if cmp -s "$a" "$b"; then echo "$f exact $(stat -c%s "$a") $(stat -c%s "$b")"; continue; fi
  read -r w h < <(identify -format '%w %h\n' "$a[0]")
  convert "$a[0]" -depth 8 -alpha off rgb:"$WORK/a.rgb"
  convert "$b[0]" -depth 8 -alpha off rgb:"$WORK/b.rgb"
  echo "$f lossy $(stat -c%s "$a") $(stat -c%s "$b") $("$WORK/distance" "$w" "$h" "$WORK/a.rgb" "$WORK/b.rgb")"
done > "$WORK/quality.txt"
python3 - "$WORK/pictures.json" "$WORK/pictures.7z" "$WORK/quality.txt" <<'PY'
import json, os, sys
entries = {e["name"]: e for e in json.load(open(sys.argv[1]))["entries"] if not e["folder"]}
ours = sum(e["packedSize"] for e in entries.values())
seven = os.path.getsize(sys.argv[2])
orig = sum(e["size"] for e in entries.values())
print(f"  {len(entries)} files, {orig} bytes: ours {ours}, 7z -mx=9 {seven}: 7z/ours = {seven / ours:.2f}")
by = {}
for e in entries.values():
    m = e["method"].split(":")[0]
    c = by.setdefault(m, [0, 0, 0]); c[0] += 1; c[1] += e["size"]; c[2] += e["packedSize"]
for m, (n, s, p) in sorted(by.items()):
    print(f"    {m:8} {n:4} files {s:>10} -> {p:>10}")
rows = [l.split() for l in open(sys.argv[3])]
bad = [r[0] for r in rows if r[1] == "UNREADABLE"]
longer = [r[0] for r in rows if r[1] != "UNREADABLE" and int(r[3]) > int(r[2])]
lossy = [r for r in rows if r[1] == "lossy"]
print(f"  restored: {len(rows)} files, {len(rows) - len(lossy) - len(bad)} exact, {len(lossy)} lossy, "
      f"{len(bad)} unreadable {bad}, {len(longer)} longer than the original {longer}")
if lossy:
    big = [r for r in lossy if int(r[2]) >= 204800]
    for label, rs in (("all lossy", lossy), ("lossy of 200 KiB and more", big)):
        if not rs: continue
        mx = max(float(r[4]) for r in rs); p3 = sorted(float(r[5]) for r in rs)
        ps = sorted(float(r[6]) for r in rs)
        print(f"  {label} ({len(rs)}): butteraugli max {mx:.2f}, 3-norm median {p3[len(p3)//2]:.2f} "
              f"worst {p3[-1]:.2f}; PSNR median {ps[len(ps)//2]:.1f} dB, lowest {ps[0]:.1f} dB")
    for r in sorted(big, key=lambda r: -float(r[5]))[:5]:
        print(f"    {r[0]}: butteraugli max {r[4]}, 3-norm {r[5]}, PSNR {r[6]} dB")
PY
