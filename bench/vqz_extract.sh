#!/usr/bin/env bash
# bench/vqz_extract.sh OUT [ROUNDS]
#
# Extraction of the archives a ratio.sh run left in OUT (run it with LEVELS=3 first):
# `norvane-cli x` of every CATEGORY.norvane-3.vqz with one entry at a time (NORVANE_THREADS=1)
# and with entries decoded ahead on every core (the default), beside `7z x` of CATEGORY.7z-mx9.7z,
# alternating so that a busy machine weighs on each alike. CPU (user + system) and wall seconds,
# the best of ROUNDS (default 3) per column, per category and summed; then the text categories'
# decoding speed per core (`norvane-cli t`, one thread: input MB / CPU s). Run by hand:
#   OUT=/tmp/b LEVELS=3 bench/ratio.sh /work/corpus/mixed && bench/vqz_extract.sh /tmp/b
# Env: CLI (default build/bin/norvane-cli), CORPUS (default /work/corpus/mixed, for input sizes).
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/bench/cpu_wall.sh"
OUT=$(realpath "${1:?usage: bench/vqz_extract.sh OUT [ROUNDS]}")
ROUNDS=${2:-3}
CLI=$(realpath "${CLI:-$ROOT/build/bin/norvane-cli}")
CORPUS=${CORPUS:-/work/corpus/mixed}
WORK=$(mktemp -d /tmp/norvane-xbench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# timed COMMAND... : prints "cpu wall" of the command run in an empty folder.
timed() {
    rm -rf "$WORK/x"; mkdir "$WORK/x"
    cpu_wall "$WORK/x" "$@"
}

best() { sort -n | head -1; }

printf '%-11s | %-17s | %-17s | %-17s\n' category "one thread cpu/wall" "all cores cpu/wall" "7z cpu/wall"
sum=(0 0 0 0 0 0)
for vqz in "$OUT"/*.norvane-3.vqz; do
    name=$(basename "$vqz" .norvane-3.vqz)
    declare -a cpu=() wall=()
    for col in 0 1 2; do cpu[$col]=""; wall[$col]=""; done
    for _ in $(seq "$ROUNDS"); do
        for col in 0 1 2; do
            case $col in
                0) r=$(timed env NORVANE_THREADS=1 "$CLI" x "$vqz" -y) ;;
                1) r=$(timed env -u NORVANE_THREADS "$CLI" x "$vqz" -y) ;;
                2) r=$(timed 7z x "$OUT/$name.7z-mx9.7z" -y) ;;
            esac
            cpu[$col]+="${r% *}"$'\n'; wall[$col]+="${r#* }"$'\n'
        done
    done
    row=()
    for col in 0 1 2; do
        c=$(printf '%s' "${cpu[$col]}" | best); w=$(printf '%s' "${wall[$col]}" | best)
        row+=("$c" "$w")
        sum[$((2 * col))]=$(echo "${sum[$((2 * col))]} + $c" | bc)
        sum[$((2 * col + 1))]=$(echo "${sum[$((2 * col + 1))]} + $w" | bc)
    done
    printf '%-11s | %8s %8s | %8s %8s | %8s %8s\n' "$name" "${row[@]}"
done
printf '%-11s | %8s %8s | %8s %8s | %8s %8s\n' "(sum)" "${sum[@]}"

echo
echo "text decoding per core (norvane-cli t, NORVANE_THREADS=1, best of $ROUNDS)"
total_mb=0; total_cpu=0
for name in text src markup log; do
    [ -f "$OUT/$name.norvane-3.vqz" ] || continue
    c=$(for _ in $(seq "$ROUNDS"); do r=$(timed env NORVANE_THREADS=1 "$CLI" t "$OUT/$name.norvane-3.vqz"); echo "${r% *}"; done | best)
    mb=$(echo "scale=2; $(du -sb "$CORPUS/$name" | cut -f1) / 1000000" | bc)
    printf '%-8s %7s MB %6s s %6s MB/s\n' "$name" "$mb" "$c" "$(echo "scale=2; $mb / $c" | bc)"
    total_mb=$(echo "$total_mb + $mb" | bc); total_cpu=$(echo "$total_cpu + $c" | bc)
done
printf '%-8s %7s MB %6s s %6s MB/s\n' "(all)" "$total_mb" "$total_cpu" "$(echo "scale=2; $total_mb / $total_cpu" | bc)"
