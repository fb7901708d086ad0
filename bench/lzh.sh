#!/usr/bin/env bash
# The LZH family side by side with the reference tools, in one run:
#   1. ratio and speed: our -lh5- and -lh7- encoders (best effort, each file on its own) against
#      gzip -9 on the corpus's text and exe folders (CPU seconds, user + system)
#   2. a 100 MB LHA archive (written by norvane-cli) listed and extracted by norvane-cli, lhasa
#      and 7z
#   3. a 100 MB ARJ archive (written by Debian's arj, a reference only) listed and extracted by
#      norvane-cli, arj and 7z
# Each timed command runs 3 times and the best wall time counts. Needs a build, the corpus
# (/work/shared/bench/make-corpus.sh), lhasa, gzip, 7z and arj (apt-get install arj).
# Run by hand: [PARTS="1 2 3"] bench/lzh.sh [CORPUS] [WORK_FOLDER]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${1:-/work/corpus/mixed}"
work="${2:-${TMPDIR:-/tmp}/norvane-lzh-bench}"
cli="$here/build/bin/norvane-cli"
codec="$here/build/bench/lzh_codec"
for tool in lha gzip arj 7z; do command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }; done
[ -x "$cli" ] || { echo "build norvane-cli first" >&2; exit 1; }
mkdir -p "$work" "$(dirname "$codec")"
if [ ! -x "$codec" ] || [ "$codec" -ot "$here/build/engine/libnorvane_engine.a" ]; then
  g++ -O2 -std=c++20 -I"$here" "$here/bench/lzh_codec.cpp" "$here/build/engine/libnorvane_engine.a" \
      "$here/build/engine/libnorvane_detect.a" "$here/build/common/libnorvane_common.a" -lz -o "$codec"
fi

timing="$work/time.txt"
cpu() {  # cpu COMMAND...: prints user+system seconds of the command
  /usr/bin/time -o "$timing" -f '%U %S' "$@" >/dev/null 2>&1
  awk '{printf "%.2f", $1 + $2}' "$timing"
}
best() {  # best COMMAND...: best wall seconds of 3 runs
  local b=999999 t
  for _ in 1 2 3; do
    /usr/bin/time -o "$timing" -f '%e' "$@" >/dev/null 2>&1
    t=$(tail -1 "$timing")
    b=$(awk -v a="$b" -v c="$t" 'BEGIN{print (c < a ? c : a)}')
  done
  echo "$b"
}
# PARTS="2 3" runs only those parts (the archives of a previous run in WORK_FOLDER are kept).
parts="${PARTS:-1 2 3}"
part() { [[ " $parts " == *" $1 "* ]]; }

if part 1; then
echo "== 1. -lh5- / -lh7- against gzip -9 (each file alone)"
printf '%-6s %-10s %12s %12s %8s %8s\n' folder coder bytes_in bytes_out ratio cpu_s
for folder in text exe; do
  list="$work/$folder.list"
  find "$corpus/$folder" -type f | sort > "$list"
  in=$(xargs -d '\n' cat < "$list" | wc -c)
  # gzip -9: one process over all files, output counted per file.
  gz_cpu=$(cpu bash -c "xargs -d '\n' -I{} sh -c 'gzip -9c \"{}\" | wc -c' < '$list' > '$work/gz.sizes'")
  gz_out=$(awk '{s+=$1} END{print s}' "$work/gz.sizes")
  printf '%-6s %-10s %12d %12d %7.2f%% %8s\n' "$folder" "gzip -9" "$in" "$gz_out" "$(awk -v a="$gz_out" -v b="$in" 'BEGIN{print 100*a/b}')" "$gz_cpu"
  "$codec" best < "$list" > "$work/ours.txt"
  while read -r coder bin bout enc dec; do
    printf '%-6s %-10s %12d %12d %7.2f%% %8s  (decode %ss)\n' "$folder" "$coder" "$bin" "$bout" \
      "$(awk -v a="$bout" -v b="$bin" 'BEGIN{print 100*a/b}')" "$enc" "$dec"
  done < "$work/ours.txt"
done
echo "(gzip's CPU time includes starting one gzip per file; ours runs in one process)"
fi

big="$work/big-src"
if [ ! -d "$big" ]; then
  mkdir -p "$big"
  for f in text exe src log markup; do cp -r "$corpus/$f" "$big/"; done
fi

if part 2; then
echo "== 2. a 100 MB LHA archive"
lzh="$work/big.lzh"
[ -f "$lzh" ] || "$cli" a "$lzh" "$big" -l 2 >/dev/null
printf 'archive %s bytes, %s entries\n' "$(stat -c %s "$lzh")" "$(lha l "$lzh" | tail -1 | awk '{print $2}')"
printf '%-28s %8s\n' command best_s
printf '%-28s %8s\n' "norvane-cli l" "$(best "$cli" l "$lzh")"
printf '%-28s %8s\n' "lha l (lhasa)" "$(best lha l "$lzh")"
printf '%-28s %8s\n' "7z l" "$(best 7z l "$lzh")"
rm -rf "$work/x1" "$work/x2" "$work/x3"; mkdir -p "$work/x1" "$work/x2" "$work/x3"
printf '%-28s %8s\n' "norvane-cli x" "$(best "$cli" x "$lzh" -o "$work/x1" -y)"
printf '%-28s %8s\n' "lha xf (lhasa)" "$(best bash -c "cd '$work/x2' && lha xqf '$lzh'")"
printf '%-28s %8s\n' "7z x" "$(best 7z x -y -o"$work/x3" "$lzh")"
diff -r "$work/x1" "$work/x2" >/dev/null && echo "norvane-cli and lhasa extractions identical"
diff -r "$work/x1" "$work/x3" >/dev/null && echo "norvane-cli and 7z extractions identical"
fi

if part 3; then
echo "== 3. a 100 MB ARJ archive (made by arj -m1)"
arjf="$work/big.arj"
[ -f "$arjf" ] || (cd "$work" && arj a -r -m1 -y "$arjf" big-src >/dev/null)
printf 'archive %s bytes\n' "$(stat -c %s "$arjf")"
printf '%-28s %8s\n' "norvane-cli l" "$(best "$cli" l "$arjf")"
printf '%-28s %8s\n' "arj l" "$(best arj l -y "$arjf")"
printf '%-28s %8s\n' "7z l" "$(best 7z l "$arjf")"
rm -rf "$work/y1" "$work/y2" "$work/y3"; mkdir -p "$work/y1" "$work/y2" "$work/y3"
printf '%-28s %8s\n' "norvane-cli x" "$(best "$cli" x "$arjf" -o "$work/y1" -y)"
printf '%-28s %8s\n' "arj x" "$(best bash -c "cd '$work/y2' && arj x -y '$arjf'")"
printf '%-28s %8s\n' "7z x" "$(best 7z x -y -o"$work/y3" "$arjf")"
diff -r "$work/y1" "$work/y2" >/dev/null && echo "norvane-cli and arj extractions identical"
diff -r "$work/y1" "$work/y3" >/dev/null && echo "norvane-cli and 7z extractions identical"
fi
