#!/usr/bin/env bash
# bench/whole_folder.sh [FOLDER] [ROUNDS]
#
# The whole folder (default /work/corpus/mixed) as one archive: `norvane-cli a -l 3` beside
# `7z a -t7z -ms=off -mx=9`, then `norvane-cli x` beside `7z x` of those archives, alternating
# so that a busy machine weighs on each alike. Prints every run's CPU (user + system) and wall
# seconds, the best wall of each over ROUNDS (default 3), the archive sizes, and checks that both
# extractions give the folder back. Run by hand; CLI defaults to build/bin/norvane-cli.
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/bench/cpu_wall.sh"
FOLDER=$(realpath "${1:-/work/corpus/mixed}")
ROUNDS=${2:-3}
CLI=$(realpath "${CLI:-$ROOT/build/bin/norvane-cli}")
WORK=$(mktemp -d /tmp/norvane-whole-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# timed LABEL COMMAND...: runs the command in $WORK, prints "LABEL cpu wall", keeps the best wall.
declare -A best
timed() {
    local label=$1 r cpu wall
    shift
    r=$(cpu_wall "$WORK" "$@") || exit 1
    read -r cpu wall <<<"$r"
    printf '%-10s cpu %6.2f s  wall %6.2f s\n' "$label" "$cpu" "$wall"
    if [[ -z ${best[$label]:-} ]] || (( $(echo "$wall < ${best[$label]}" | bc) )); then best[$label]=$wall; fi
}

tar -cf - "$FOLDER" >/dev/null 2>&1  # warm the page cache
for ((round = 1; round <= ROUNDS; round++)); do
    rm -f "$WORK/all.vqz" "$WORK/all.7z"
    timed norvane-a "$CLI" a -l 3 "$WORK/all.vqz" "$FOLDER"
    timed 7z-a 7z a -t7z -ms=off -mx=9 "$WORK/all.7z" "$FOLDER"
    rm -rf "$WORK/xn" "$WORK/x7"
    timed norvane-x "$CLI" x -o "$WORK/xn" "$WORK/all.vqz"
    timed 7z-x 7z x -o"$WORK/x7" "$WORK/all.7z"
done
diff -r "$WORK/xn/$(basename "$FOLDER")" "$FOLDER" >/dev/null || { echo "bench: norvane-cli x differs" >&2; exit 1; }
diff -r "$WORK/x7/$(basename "$FOLDER")" "$FOLDER" >/dev/null || { echo "bench: 7z x differs" >&2; exit 1; }
echo "archives: norvane $(stat -c %s "$WORK/all.vqz") bytes, 7z $(stat -c %s "$WORK/all.7z") bytes"
echo "best wall of $ROUNDS: add ${best[norvane-a]} s vs 7z ${best[7z-a]} s;" \
     "extract ${best[norvane-x]} s vs 7z ${best[7z-x]} s"
