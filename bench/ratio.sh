#!/usr/bin/env bash
# bench/ratio.sh FOLDER [CATEGORY...]
#
# Archive size and wall time of Norvane (norvane-cli a, levels 1..3) beside non-solid 7z
# (7z a -t7z -ms=off -mx=9) and zip -9 -r, for every top-level subfolder of FOLDER (the corpus
# categories: text, src, wav, bitmap, ...) and for FOLDER as a whole. Non-solid archives are
# sums of their members, so the whole-folder row is the sum of the category rows; set WHOLE=1 to
# archive the whole folder in one go instead (twice the run time). Run by hand, never by ./test:
#   cmake --build build --target norvane-cli && bench/ratio.sh /work/corpus/mixed
# Env: CLI (default build/bin/norvane-cli), OUT (work folder, default a temporary one),
#      LEVELS (default "1 2 3"), ROWS=FILE prints the table of saved rows (OUT/rows.txt of
#      earlier runs, e.g. merged after re-running some categories) without running anything.
#      MORE: further columns, any of
#        7z-ppmd      7z a -t7z -ms=off -m0=PPMd -mx=9 (the text model to beat)
#        norvane-zip  norvane-cli a x.zip (our ZIP writer at its default, maximum deflate)
#        flac-8       flac -8 of the category's .wav files (sum of the .flac sizes)
#        x-norvane-3  extracting the level-3 archive (norvane-cli x; size = bytes extracted)
#        x-7z         extracting the 7z-mx9 archive (7z x)
#      The x- columns need their archive's column earlier in the same run. Saved rows hold
#      the columns of the run that wrote them: print them with the same LEVELS and MORE.
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/bench/cpu_wall.sh"
if [ -z "${ROWS:-}" ]; then
    FOLDER=$(realpath "${1:?usage: bench/ratio.sh FOLDER [CATEGORY...]}")
    shift
fi
CLI=$(realpath "${CLI:-$ROOT/build/bin/norvane-cli}")
LEVELS=${LEVELS:-"1 2 3"}
OUT=${OUT:-$(mktemp -d /tmp/norvane-bench-XXXXXX)}
mkdir -p "$OUT"
for tool in 7z zip; do command -v $tool >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }; done
[ -x "$CLI" ] || { echo "bench: build norvane-cli first ($CLI)" >&2; exit 1; }

# measure ARCHIVE COMMAND... : runs the command, prints "bytes cpu-seconds wall-seconds".
measure() {
    local archive=$1 r
    shift
    rm -f "$archive"
    r=$(cpu_wall . "$@") || exit 1
    printf '%s %s\n' "$(stat -c %s "$archive")" "$r"
}

tools=()
for l in $LEVELS; do tools+=("norvane-$l"); done
tools+=("7z-mx9" "zip-9")
for m in ${MORE:-}; do tools+=("$m"); done
for tool in flac; do
    [[ " ${MORE:-} " != *" flac-8 "* ]] || command -v $tool >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

# measure_extract FOLDER COMMAND... : extracts into an empty FOLDER, prints "bytes cpu wall".
measure_extract() {
    local dir=$1 r
    shift
    rm -rf "$dir"; mkdir -p "$dir"
    r=$(cpu_wall "$dir" "$@") || exit 1
    printf '%s %s\n' "$(du -sb --apparent-size "$dir" | cut -f1)" "$r"
    rm -rf "$dir"
}

# flac_each PATH DIR: flac -8 of every .wav under PATH into DIR.
flac_each() {
    find "$1" -iname '*.wav' -print0 | while IFS= read -r -d '' f; do
        flac -8 -s -f -o "$2/$(basename "$f").flac" "$f" 2>/dev/null || exit 1
    done
}

# measure_flac PATH DIR: flac -8 of every .wav under PATH; prints "bytes cpu wall" for the whole set.
measure_flac() {
    local path=$1 dir=$2 r
    rm -rf "$dir"; mkdir -p "$dir"
    r=$(cpu_wall . flac_each "$path" "$dir") || exit 1
    printf '%s %s\n' "$(du -sb --apparent-size "$dir" | cut -f1)" "$r"
    rm -rf "$dir"
}

# One row: the category's input size, then size and time per tool. Keeps the figures in $OUT.
bench_folder() {
    local name=$1 path=$2 parent base input
    parent=$(dirname "$path"); base=$(basename "$path")
    input=$(du -sb --apparent-size "$path" | cut -f1)
    local row="$name $input"
    for t in "${tools[@]}"; do
        local a="$OUT/$name.$t" r
        case $t in
            norvane-zip) r=$(cd "$parent" && measure "$a.zip" "$CLI" a "$a.zip" "$base" -y) ;;
            norvane-*) r=$(cd "$parent" && measure "$a.vqz" "$CLI" a "$a.vqz" "$base" -l "${t#norvane-}" -y) ;;
            7z-mx9) r=$(cd "$parent" && measure "$a.7z" 7z a -t7z -ms=off -mx=9 "$a.7z" "$base") ;;
            zip-9) r=$(cd "$parent" && measure "$a.zip" zip -9 -r -q "$a.zip" "$base") ;;
            7z-ppmd) r=$(cd "$parent" && measure "$a.7z" 7z a -t7z -ms=off -m0=PPMd -mx=9 "$a.7z" "$base") ;;
            flac-8) r=$(measure_flac "$path" "$a.d") ;;
            x-norvane-3) r=$(measure_extract "$a.d" "$CLI" x "$OUT/$name.norvane-3.vqz" -y) ;;
            x-7z) r=$(measure_extract "$a.d" 7z x "$OUT/$name.7z-mx9.7z") ;;
        esac
        row+=" $r"
    done
    echo "$row" >> "$OUT/rows.txt"
    print_row $row
}

header() {
    printf '%-12s %10s' "category" "input MB"
    for t in "${tools[@]}"; do printf ' | %-26s' "$t MB / cpu s / wall s"; done
    printf ' | %7s %7s %9s %9s\n' "n3/7z" "n3/zip" "cpu n3/7z" "wall n3/7z"
}

# print_row NAME INPUT (SIZE CPU WALL)... ; the last columns compare level 3 (if run).
print_row() {
    local name=$1 input=$2; shift 2
    printf '%-12s %10.2f' "$name" "$(echo "$input / 1048576" | bc -l)"
    local -A size cpu wall
    for t in "${tools[@]}"; do
        size[$t]=$1; cpu[$t]=$2; wall[$t]=$3; shift 3
        printf ' | %9.2f %7.1f %7.1f ' "$(echo "${size[$t]} / 1048576" | bc -l)" "${cpu[$t]}" "${wall[$t]}"
    done
    if [ -n "${size[norvane-3]:-}" ]; then
        printf ' | %6.1f%% %6.1f%% %8.2fx %8.2fx\n' "$(echo "100 * ${size[norvane-3]} / ${size[7z-mx9]}" | bc -l)" \
            "$(echo "100 * ${size[norvane-3]} / ${size[zip-9]}" | bc -l)" \
            "$(echo "${cpu[norvane-3]} / ${cpu[7z-mx9]}" | bc -l)" \
            "$(echo "${wall[norvane-3]} / ${wall[7z-mx9]}" | bc -l)"
    else
        printf '\n'
    fi
}

if [ -n "${ROWS:-}" ]; then
    header
    while read -r line; do print_row $line; done < "$ROWS"
    total=$(awk '{ for (i = 2; i <= NF; i++) s[i] += $i } END { printf "(sum)"; for (i = 2; i <= NF; i++) printf " %s", s[i]; print "" }' "$ROWS")
    print_row $total
    exit 0
fi
: > "$OUT/rows.txt"
categories=("$@")
if [ ${#categories[@]} -eq 0 ]; then
    mapfile -t categories < <(find "$FOLDER" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
fi
header
for c in "${categories[@]}"; do bench_folder "$c" "$FOLDER/$c"; done
if [ "${WHOLE:-0}" = 1 ]; then
    bench_folder "(whole)" "$FOLDER"
else
    # Sum of the category rows (non-solid archives are the sums of their members).
    total=$(awk '{ for (i = 2; i <= NF; i++) s[i] += $i } END { printf "(sum)"; for (i = 2; i <= NF; i++) printf " %s", s[i]; print "" }' "$OUT/rows.txt")
    print_row $total
fi
echo "archives and rows.txt in $OUT" >&2
