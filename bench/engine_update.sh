#!/usr/bin/env bash
# Adding one small file to a 1 GB ZIP archive, against copying that archive with cp. The writer
# copies the kept entries' stored bytes (copy_file_range, starting write-back as it goes) into a
# temporary archive, flushes it to disk and renames it over the old one, so its time should stay
# within 2x of cp's.
# Run by hand after a build: bench/engine_update.sh [WORK_FOLDER] [SIZE_MB]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
work="${1:-${TMPDIR:-/tmp}/norvane-update-bench}"
size_mb="${2:-1024}"
mkdir -p "$work"

# A tiny driver around the ZIP writer component, linked against the built engine.
driver="$work/zip-add"
cat > "$work/zip-add.cpp" <<'CPP'
#include <cstdio>
#include "engine/components/comp_zip.h"
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    norvane::TZip zip;
    zip.OnRead = [](norvane::TArcComponent&, int, int) {};
    zip.OnError = [](norvane::TArcComponent&, const std::string& f, const std::string& x,
                     const std::string&, int code) { std::fprintf(stderr, "error %d %s %s\n", code, f.c_str(), x.c_str()); };
    zip.SetArchiveFile(argv[1]);
    zip.FileSpec = {argv[2]};
    return zip.Compress() == 1 ? 0 : 1;
}
CPP
c++ -std=c++20 -O2 -I"$here" -I"$here/include" "$work/zip-add.cpp" -o "$driver" \
    "$build/engine/libnorvane_engine.a" "$build/engine/libnorvane_detect.a" \
    "$build/common/libnorvane_common.a" -larchive -lcrypto -lz -lbz2 -llzma

archive="$work/big.zip"
if [ ! -f "$archive" ] || [ "$(stat -c %s "$archive")" -lt $((size_mb * 1024 * 1024)) ]; then
    echo "making a ${size_mb} MB archive of incompressible files..." >&2
    rm -rf "$work/data" "$archive"
    mkdir -p "$work/data"
    for i in $(seq 1 $((size_mb / 16))); do
        head -c $((16 * 1024 * 1024)) /dev/urandom > "$work/data/part$i.bin"
    done
    (cd "$work/data" && zip -q -0 -r "$archive" .)
    rm -rf "$work/data"
fi
echo "small file" > "$work/small.txt"

measure() {  # prints seconds of wall time for the command
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Every step starts with nothing left to write back, so one step's flushing is not counted in
# the next one's time.
settle() { rm -f "$work/copy.zip"; sync; }
settle
cp_time=$(measure cp "$archive" "$work/copy.zip")
settle
cp_sync_time=$(measure bash -c "cp '$archive' '$work/copy.zip' && sync '$work/copy.zip'")
settle
add_time=$(measure "$driver" "$archive" "$work/small.txt")
7z t "$archive" > /dev/null && verdict="7z t ok" || verdict="7z t FAILED"

printf 'archive          %s (%s bytes)\n' "$archive" "$(stat -c %s "$archive")"
printf 'cp               %6.2f s\n' "$cp_time"
printf 'cp + sync        %6.2f s\n' "$cp_sync_time"
printf 'add one file     %6.2f s   (%sx cp, %sx cp+sync; %s)\n' "$add_time" \
    "$(ratio "$add_time" "$cp_time")" "$(ratio "$add_time" "$cp_sync_time")" "$verdict"
