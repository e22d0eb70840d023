#!/usr/bin/env bash
# Shows Kelvo.exe's update window on a real X server and photographs it:
# Kelvo.exe starts with an update program that runs until told to stop, the
# window must appear, centred on the screen, with its text and the moving
# part of its progress bar drawn, and must be gone once the update program
# has ended and Kelvo.exe has gone on.
# Usage: check_update_window.sh ARCH KELVO UPDATER MODULE
# (KELVO: Kelvo.exe; UPDATER: a program that runs until "stop_updater.txt"
# appears in its folder; MODULE: the sample Orvane.dll). With
# KELVO_SCREENSHOT_DIR set, the screenshots are kept there:
# update_window.png (the window) and update_window.screen.png.
#
# The tests' own Wine prefix has no display. This one has a prefix of its
# own, out/wineprefix-x11 (made on first use), with Wine's X11 driver
# drawing window frames itself, on an Xvfb server of this run's own.
set -euo pipefail
arch=$1
kelvo=$2
updater=$3
module=$4
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export KELVO_WINEPREFIX=$tools/../out/wineprefix-x11
source "$tools/wine_env.sh"

folder=$(mktemp -d)
xvfb_pid=
kelvo_pid=
finish() {
  [ -n "$kelvo_pid" ] && kill "$kelvo_pid" 2>/dev/null
  "$KELVO_WINESERVER" -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$folder"
}
trap finish EXIT

fail() {
  echo "check_update_window: $*" >&2
  exit 1
}

# An X server on a display number it picks itself.
width=1024
height=768
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp \
  3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$folder/display" ] && break
  sleep 0.1
done
[ -s "$folder/display" ] || fail "Xvfb did not start: $(cat "$folder/xvfb.log")"
export DISPLAY=:$(head -n 1 "$folder/display")

# The prefix, once: frames drawn by Wine (there is no window manager).
kelvo_make_prefix 'HKCU\Software\Wine\X11 Driver' Decorated N

install=$folder/install
mkdir -p "$install/runtime"
cp "$kelvo" "$install/Kelvo.exe"
cp "$module" "$install/runtime/Orvane.dll"
cp "$updater" "$install/runtime/updatePkg.exe.tbd"
(cd "$install" && exec "$KELVO_WINE" "$arch" ./Kelvo.exe --close-after-ms=0 --exit-code=7 \
   </dev/null >"$folder/kelvo.log" 2>&1) &
kelvo_pid=$!

# The X window Wine made for ours: the one named "Kelvo".
window_id() {
  xwininfo -root -tree 2>/dev/null |
    awk '$2 == "\"Kelvo\":" {print $1; exit}'
}
id=
for _ in $(seq 600); do
  id=$(window_id)
  [ -n "$id" ] && break
  kill -0 "$kelvo_pid" 2>/dev/null || fail "Kelvo.exe ended without an update window"
  sleep 0.1
done
[ -n "$id" ] || fail "no update window after 60 s"

geometry=$(xwininfo -id "$id")
value() { sed -n "s/^ *$1: *//p" <<<"$geometry" | head -n 1; }
x=$(value "Absolute upper-left X")
y=$(value "Absolute upper-left Y")
w=$(value "Width")
h=$(value "Height")
echo "update window ${w}x${h} at $x,$y on a ${width}x${height} screen"
if [ $((2 * x + w - width)) -lt -2 ] || [ $((2 * x + w - width)) -gt 2 ] ||
   [ $((2 * y + h - height)) -lt -2 ] || [ $((2 * y + h - height)) -gt 2 ]; then
  fail "the window is not centred on the screen"
fi

# Counts the pixels of PNG $1 inside the area $2 (WxH+X+Y) that are dark
# (text) and in the highlight colour (the moving part of a progress bar).
census() {
  convert "$1" -crop "$2" +repage -depth 8 txt:- | awk -F'[()]' '
    NR > 1 {
      split($2, c, ",")
      if (c[1] < 80 && c[2] < 80 && c[3] < 80) dark++
      if (c[3] > 150 && c[1] < 120 && c[3] - c[1] > 80) highlight++
    }
    END { print dark + 0, highlight + 0 }'
}

# Photographs the screen until the window shows its text (dark pixels in
# its body, below the caption and above the bar) and the moving part of the
# progress bar (the highlight colour in its lowest 45 pixels), then keeps
# the photograph.
caption=30
bar=45
drawn=0
for _ in $(seq 60); do
  import -window root "$folder/screen.png"
  convert "$folder/screen.png" -crop "${w}x${h}+${x}+${y}" +repage \
    "$folder/window.png"
  read -r dark _ <<<"$(census "$folder/window.png" \
                        "${w}x$((h - caption - bar))+0+$caption")"
  read -r _ highlight <<<"$(census "$folder/window.png" \
                             "${w}x${bar}+0+$((h - bar))")"
  if [ "$dark" -gt 100 ] && [ "$highlight" -gt 20 ]; then
    drawn=1
    break
  fi
  sleep 0.5
done
if [ -n "${KELVO_SCREENSHOT_DIR:-}" ]; then
  cp "$folder/window.png" "$KELVO_SCREENSHOT_DIR/update_window.png"
  cp "$folder/screen.png" "$KELVO_SCREENSHOT_DIR/update_window.screen.png"
fi
[ "$drawn" = 1 ] ||
  fail "the window shows no text or no progress ($dark dark, $highlight highlight pixels)"
echo "window drawn: $dark dark pixels, $highlight in the highlight colour"

# The update program ends; Kelvo.exe closes the window and runs the module.
touch "$install/runtime/stop_updater.txt"
status=0
wait "$kelvo_pid" || status=$?
kelvo_pid=
[ "$status" = 7 ] || fail "Kelvo.exe ended with $status, not 7: $(cat "$folder/kelvo.log")"
[ -z "$(window_id)" ] || fail "the update window outlived the update"
echo "update window closed when the update ended"
