#!/usr/bin/env bash
# The Cabinet writer side by side with gcab in one run: per corpus category, `norvane-cli a
# X.cab FOLDER` (TMakeCab, MSZIP) beside `gcab -c -z` on the same files, with the archive size,
# CPU time (user + system) and wall time; each command runs 3 times and the best wall time
# counts. Both archives are checked with `cabextract -t`.
# Run by hand after a build: bench/cab_write.sh [CORPUS_FOLDER] [CATEGORY...]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="$here/build/bin/norvane-cli"
corpus="${1:-/work/corpus/mixed}"
shift || true
[ -x "$cli" ] || { echo "build norvane-cli first" >&2; exit 1; }
command -v gcab >/dev/null && command -v cabextract >/dev/null || { echo "needs gcab and cabextract" >&2; exit 1; }
categories=("$@")
[ ${#categories[@]} -gt 0 ] || categories=(text src exe log office compressed)
work="$(mktemp -d "${TMPDIR:-/tmp}/norvane-cab-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# best_of3 OUTPUT_FILE COMMAND...: prints "wall cpu" of the run with the best wall time.
best_of3() {
  local out="$1" best="" bestcpu="" times="$work/time.txt"
  shift
  for _ in 1 2 3; do
    rm -f "$out"
    /usr/bin/time -o "$times" -f "%e %U %S" "$@" >/dev/null 2>&1
    local wall cpu
    wall=$(awk '{print $1}' "$times")
    cpu=$(awk '{printf "%.2f", $2 + $3}' "$times")
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best=$wall; bestcpu=$cpu; fi
  done
  echo "$best $bestcpu"
}

printf '%-11s %6s %10s | %-28s | %-28s\n' category files MiB "norvane: size MiB  cpu s  wall s" "gcab -z: size MiB  cpu s  wall s"
for c in "${categories[@]}"; do
  dir="$corpus/$c"
  [ -d "$dir" ] || { echo "no $dir" >&2; continue; }
  files=$(find "$dir" -type f | wc -l)
  bytes=$(find "$dir" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
  ours="$work/$c-norvane.cab" theirs="$work/$c-gcab.cab"
  read -r ow oc < <(cd "$dir" && best_of3 "$ours" "$cli" a "$ours" .)
  read -r tw tc < <(cd "$dir" && best_of3 "$theirs" sh -c "find . -type f -print0 | xargs -0 -x -s 2000000 gcab -c -z '$theirs'")
  cabextract -t -q "$ours" >/dev/null 2>&1 || echo "cabextract -t failed on $ours" >&2
  cabextract -t -q "$theirs" >/dev/null 2>&1 || echo "cabextract -t failed on $theirs" >&2
  mib() { awk "BEGIN{printf \"%.2f\", $(stat -c %s "$1") / 1048576}"; }
  printf '%-11s %6d %10.1f | %12s %7s %7s | %12s %7s %7s\n' "$c" "$files" "$(awk "BEGIN{print $bytes/1048576}")" \
    "$(mib "$ours")" "$oc" "$ow" "$(mib "$theirs")" "$tc" "$tw"
done
