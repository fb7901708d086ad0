#!/usr/bin/env bash
# Makes the screenshots of the Norvane window (Vqz and ZIP archives, Chinese and English) under
# a virtual X server, so that fonts, the icon theme and the CJK font render as on a desktop.
# Run from anywhere: docs/screenshots/make.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
cd "$ROOT"
cmake --build build -j2 --target gui_screenshots gui_open_bench gui_add_screenshots >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A small project folder with the kinds of files people archive.
mkdir -p "$WORK/项目资料/照片" "$WORK/项目资料/src/core" "$WORK/项目资料/文档"
printf '年度报告：销售额增长百分之十二。\n%.0s' {1..400} > "$WORK/项目资料/文档/年度报告.txt"
printf 'Meeting notes, agenda and decisions.\n%.0s' {1..300} > "$WORK/项目资料/文档/meeting-notes.md"
seq 1 20000 > "$WORK/项目资料/文档/数据.csv"
for f in main.cpp window.cpp window.h; do printf '// %s\nint f() { return 0; }\n%.0s' "$f" {1..200} > "$WORK/项目资料/src/core/$f"; done
printf 'cmake_minimum_required(VERSION 3.25)\n' > "$WORK/项目资料/src/CMakeLists.txt"
convert -size 640x480 gradient:skyblue-navy "$WORK/项目资料/照片/海边.jpg"
convert -size 320x240 plasma:fractal "$WORK/项目资料/照片/sunset.png"
head -c 300000 /dev/urandom > "$WORK/项目资料/backup.bin"
printf 'Norvane sample archive\n' > "$WORK/项目资料/README.txt"

(cd "$WORK/项目资料" && zip -q -r -9 "$WORK/项目资料.zip" .)
QT_QPA_PLATFORM=offscreen "$ROOT/build/bin/gui_open_bench" --make-vqz "$WORK/项目资料.vqz" "$WORK/项目资料"/* 2>/dev/null

shoot() {  # language archive output
  # The desktop's language follows the program's, so that the type names (from the MIME
  # database) read as on a Chinese or an English desktop.
  local desktop=en_US.UTF-8
  [ "$1" = 0 ] && desktop=zh_CN.UTF-8
  LANG=$desktop LANGUAGE=${desktop%%.*} XDG_CONFIG_HOME="$WORK/config-$1-$(basename "$3")" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$ROOT/build/bin/gui_screenshots" "$1" "$2" "$3"
}
shoot 0 "$WORK/项目资料.vqz" "$HERE/main-window-vqz-zh.png"
shoot 1 "$WORK/项目资料.vqz" "$HERE/main-window-vqz-en.png"
shoot 0 "$WORK/项目资料.zip" "$HERE/main-window-zip-zh.png"
shoot 1 "$WORK/项目资料.zip" "$HERE/main-window-zip-en.png"

# The add dialogs, and the progress window during an add of the folder (a larger file in it keeps
# the add going long enough to be seen).
head -c 40000000 /dev/urandom > "$WORK/项目资料/large-backup.bin"
shoot_add() {  # language suffix
  local desktop=en_US.UTF-8
  [ "$1" = 0 ] && desktop=zh_CN.UTF-8
  LANG=$desktop LANGUAGE=${desktop%%.*} XDG_CONFIG_HOME="$WORK/config-add-$2" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$ROOT/build/bin/gui_add_screenshots" "$1" "$2" "$WORK/项目资料" "$HERE"
}
shoot_add 0 zh
shoot_add 1 en
