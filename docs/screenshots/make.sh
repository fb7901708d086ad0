#!/usr/bin/env bash
# Makes the screenshots of the Norvane window (Vqz and ZIP archives, Chinese and English) under
# a virtual X server, so that fonts, the icon theme and the CJK font render as on a desktop.
# Run from anywhere: docs/screenshots/make.sh (make.sh extract: only the extract half's windows)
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

# The extract half: the extract dialog (its folder tree opened at a small home folder), the
# overwrite question (a file of the archive is already there), the password question of a
# ZIP with a password and the output window after a test of a damaged copy.
cmake --build build -j2 --target gui_extract_screenshots >/dev/null
(cd "$WORK/项目资料/文档" && zip -q -P 'norvane' "$WORK/机密.zip" 年度报告.txt meeting-notes.md)
mkdir -p "$WORK/home/文档" "$WORK/home/下载" "$WORK/home/图片" "$WORK/home/Music"
shoot_extract() {  # language suffix
  local desktop=en_US.UTF-8
  [ "$1" = 0 ] && desktop=zh_CN.UTF-8
  HOME="$WORK/home" LANG=$desktop LANGUAGE=${desktop%%.*} XDG_CONFIG_HOME="$WORK/config-extract-$2" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$ROOT/build/bin/gui_extract_screenshots" \
    "$1" "$2" "$WORK/项目资料.zip" "$WORK/机密.zip" norvane "$HERE"
}
shoot_extract 0 zh
shoot_extract 1 en
# "make.sh extract" stops here, with only the extract half's screenshots made.
if [ "${1:-}" = extract ]; then exit 0; fi

shoot() {  # language archive output
  # The desktop's language follows the program's, so that the type names (from the MIME
  # database) read as on a Chinese or an English desktop.
  local desktop=en_US.UTF-8
  [ "$1" = 0 ] && desktop=zh_CN.UTF-8
  LANG=$desktop LANGUAGE=${desktop%%.*} XDG_CONFIG_HOME="$WORK/config-$1-$(basename "$3")" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$ROOT/build/bin/gui_screenshots" "$@"
}
shoot 0 "$WORK/项目资料.vqz" "$HERE/main-window-vqz-zh.png"
shoot 1 "$WORK/项目资料.vqz" "$HERE/main-window-vqz-en.png"
shoot 0 "$WORK/项目资料.zip" "$HERE/main-window-zip-zh.png"
shoot 1 "$WORK/项目资料.zip" "$HERE/main-window-zip-en.png"
# The Tools dialogs, over the window with the ZIP archive open.
for lang in 0 1; do
  suffix=zh; [ "$lang" = 1 ] && suffix=en
  shoot "$lang" "$WORK/项目资料.zip" "$HERE/convert-dialog-$suffix.png" AtArctoArc
  shoot "$lang" "$WORK/项目资料.zip" "$HERE/repair-dialog-$suffix.png" AtZipFix
  shoot "$lang" "$WORK/项目资料.zip" "$HERE/encode-dialog-$suffix.png" AtUUencode
done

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

# The desktop windows: properties, the association dialog (another program owns .zip and .rar in a
# private data folder) and the printed list (a PDF page rendered to PNG).
cmake --build build -j2 --target gui_desktop_screenshots >/dev/null
mkdir -p "$WORK/data/applications"
printf '[Desktop Entry]\nType=Application\nName=Norvane\nExec=true %%f\n' > "$WORK/data/applications/norvane.desktop"
printf '[Desktop Entry]\nType=Application\nName=Archive Manager\nName[zh_CN]=归档管理器\nExec=true %%f\nMimeType=application/zip;application/vnd.rar;\n' \
  > "$WORK/data/applications/other.desktop"
update-desktop-database -q "$WORK/data/applications"
for lang in 0 1; do
  suffix=en; desktop=en_US.UTF-8
  [ "$lang" = 0 ] && suffix=zh && desktop=zh_CN.UTF-8
  LANG=$desktop LANGUAGE=${desktop%%.*} XDG_CONFIG_HOME="$WORK/desk-config-$lang" XDG_DATA_HOME="$WORK/data" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    "$ROOT/build/bin/gui_desktop_screenshots" "$lang" "$WORK/项目资料.zip" "$WORK" "$suffix"
  cp "$WORK/properties-$suffix.png" "$WORK/associations-$suffix.png" "$HERE/"
  pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$WORK/printed-list-$suffix.pdf" "$HERE/printed-list-$suffix"
done

# The file-manager menu: Caja under the virtual display with our module linked into its extension
# folder (file managers load modules only from there, so this part needs root), right-clicked on
# an archive, on a folder and on three files. The menu texts are the menu's own Chinese in both
# languages; Caja's texts follow the desktop's language.
CAJA_EXTENSIONS=$(pkg-config --variable=extensiondir libcaja-extension)
if ! command -v caja >/dev/null || ! command -v xdotool >/dev/null; then
  echo "make.sh: caja or xdotool missing (scripts/install-deps), no menu screenshots" >&2
  exit 1
fi
if ! mkdir -p "$CAJA_EXTENSIONS" 2>/dev/null || [ ! -w "$CAJA_EXTENSIONS" ]; then
  echo "make.sh: $CAJA_EXTENSIONS is not writable (run as root for the menu screenshots)" >&2
  exit 1
fi
cmake --build build -j2 --target norvane_menu_caja >/dev/null
MODULE_LINK="$CAJA_EXTENSIONS/libnorvane-caja.so"
[ -e "$MODULE_LINK" ] && { echo "make.sh: $MODULE_LINK exists already; not touching it" >&2; exit 1; }
ln -s "$ROOT/build/bin/libnorvane-caja.so" "$MODULE_LINK"
trap 'rm -f "$MODULE_LINK"; rm -rf "$WORK"' EXIT

SHOWN="$WORK/desk/资料"
mkdir -p "$SHOWN/项目资料/照片"
cp -r "$WORK/项目资料/文档" "$SHOWN/项目资料/"
cp "$WORK/项目资料.zip" "$SHOWN/"
printf '合同条款\n%.0s' {1..200} > "$SHOWN/合同.txt"
printf 'report\n' > "$SHOWN/报告.doc"
printf 'budget\n' > "$SHOWN/预算.xls"
# The module finds the program through the desktop entry in the data folder set below.
mkdir -p "$WORK/desk/data/applications"
printf '[Desktop Entry]\nType=Application\nName=Norvane\nExec=%s %%f\n' "$ROOT/build/bin/norvane" \
  > "$WORK/desk/data/applications/norvane.desktop"

cat > "$WORK/desk/shoot-menus.sh" <<'SCRIPT'
#!/usr/bin/env bash
# Runs inside the virtual display: opens the folder in Caja's list view (rows sorted by name,
# folders first: 项目资料, 合同.txt, 报告.doc, 项目资料.zip, 预算.xls) and right-clicks rows.
set -euo pipefail
shown=$1 out=$2 suffix=$3
caja --no-desktop --browser --geometry=760x560+0+0 "$shown" >/dev/null 2>&1 &
caja=$!
for _ in $(seq 100); do xdotool search --class caja >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2
xdotool mousemove 400 380 click 1; sleep 0.3
xdotool key ctrl+2; sleep 1.5
row() { echo $((151 + 26 * $1)); }
menu() {  # name first-row [more rows...]
  local name=$1 first=$2; shift 2
  xdotool mousemove 230 "$(row "$first")" click 1; sleep 0.3
  for r in "$@"; do xdotool mousemove 230 "$(row "$r")" keydown ctrl click 1 keyup ctrl; sleep 0.3; done
  xdotool click 3; sleep 1
  import -window root "$out/menu-$name-$suffix.png"
  xdotool key Escape; sleep 0.3
}
menu archive 3
menu folder 0
menu files 1 2 4
kill "$caja"
SCRIPT
chmod +x "$WORK/desk/shoot-menus.sh"
for lang in zh en; do
  language=zh_CN
  [ "$lang" = en ] && language=en
  mkdir -p "$WORK/desk/config-$lang"
  LANG=C.UTF-8 LANGUAGE=$language XDG_CONFIG_HOME="$WORK/desk/config-$lang" XDG_DATA_HOME="$WORK/desk/data" \
    GSETTINGS_BACKEND=memory xvfb-run -a -s "-screen 0 760x560x24 -dpi 96" \
    dbus-run-session "$WORK/desk/shoot-menus.sh" "$SHOWN" "$HERE" "$lang" >/dev/null 2>&1
done
