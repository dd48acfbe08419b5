#!/usr/bin/env bash
# The real program on scaled desktops (the toolkit's scale 1.25 and 2) under
# a virtual X server, at a fixed instant (Paris, 2024-01-15 21:00 UT, the
# clock frozen): the back buffer the program reports has the view window's
# size in device pixels (as the X server gives it), no strip along an edge of
# a grab of the view is black, a right double-click on the pixel of a bright
# star (computed here with astropy from the status file's transform) opens
# the pop-up menu titled with that star, and the S key's screenshot has the
# view's device size (less 2 pixels a side) and is the picture of a grab of
# the view. Every wait is bounded.
set -u
PROGRAM_DIR=$(realpath "$1") && [ -d "$PROGRAM_DIR" ] || { echo "FAIL: no install folder $1"; exit 1; }
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool xwd:x11-apps xwininfo:x11-utils convert:imagemagick \
  identify:imagemagick faketime:faketime || exit 1
require_python astropy:python3-astropy PIL:python3-pil || exit 1
[ -x "$PROGRAM_DIR/nuvarine2" ] || { echo "FAIL: no program in $PROGRAM_DIR"; exit 1; }
new_work_folder || exit 1
export WORK HERE PROGRAM_DIR PYTHON

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
WAIT_STEP=0.1
on_fail() {
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do echo "window: $(xdotool getwindowname "$w" 2>/dev/null)"; done
  cat "$NUVARINE_STATUS_FILE" 2>/dev/null
}
# grab <name>: the view window as the X server shows it, in PNG.
grab() { xwd -id "$VIEW" -silent > "$WORK/$1.xwd" && convert "$WORK/$1.xwd" "$WORK/$1.png"; }
# Bright stars: name, HD number, right ascension and declination (J2000, degrees).
STARS="Sirius:48915:101.287155:-16.716116 Rigel:34085:78.634467:-8.201638 Betelgeuse:39801:88.792939:7.407064
Procyon:61421:114.825493:5.224993 Aldebaran:29139:68.980163:16.509302 Bellatrix:35468:81.282764:6.349703"

settings() {
  cat <<INI
$(observation_settings 48.8566000000 -2.3522000000)

[Application Settings]
Planetarium=True
Landscape=True
Constellations Figures=True
Constellations Names=True
Stars Names=True
Show AZ Grid=True
Coordinates=True
Deep Sky Objects=False
Edit tips at startup=False
Edit alerts at startup=False
Show alert about time zone=False
INI
}

# run <scale>
run() {
  local scale=$1 name=scale-$1
  start_program "$name" --settings <(settings) --faketime "2024-01-15 21:00:00" --env QT_SCALE_FACTOR="$scale" \
    --frames 20
  VIEW=$(status viewwindow)
  [ -n "$VIEW" ] || fail "$name: the view has no window of its own"
  [ -n "${WIN:-}" ] || fail "$name: no main window"
  settle || fail "$name: no frames"

  # The back buffer is the view window's size in device pixels.
  local W H
  W=$(xwininfo -id "$VIEW" | awk '/^ *Width:/ { print $2 }')
  H=$(xwininfo -id "$VIEW" | awk '/^ *Height:/ { print $2 }')
  echo "$name: view window $W x $H, back buffer $(status backbuffer)"
  [ "$(status backbuffer)" = "$W $H" ] || fail "$name: the back buffer is not the view's $W x $H device pixels"

  # The frame covers the window.
  grab view || fail "$name: no grab of the view"
  [ "$(identify -format "%w %h" "$WORK/view.png")" = "$W $H" ] || fail "$name: the grab is not $W x $H"
  "$PYTHON" "$HERE/scale_pixels.py" strips "$WORK/view.png" || fail "$name: a strip of the view is black"
  cp "$WORK/view.png" "$WORK/$name-view.png"

  # A right double-click on a bright star names that star.
  local picked=0 entry star hd ra dec x y
  for entry in $STARS; do
    IFS=: read -r star hd ra dec <<< "$entry"
    read -r x y < <("$PYTHON" "$HERE/scale_pixels.py" star "$NUVARINE_STATUS_FILE" 48.8566 2.3522 \
      "2024-01-15T21:00:00" "$ra" "$dec" 2>/dev/null) || continue
    echo "$name: $star at ($x, $y)"
    xdotool mousemove --window "$VIEW" "$x" "$y"
    sleep 0.3
    xdotool click --repeat 2 --delay 80 3
    wait_for "[ -n \"\$(status popup)\" ]" 20 || fail "$name: a right double-click on $star opens no menu"
    [ "$(status popup)" = "Star HD : $hd" ] || fail "$name: the click on $star picks \"$(status popup)\""
    xdotool key Escape
    wait_for '[ -z "$(status popup)" ]' 20 || fail "$name: Escape does not close the menu"
    settle || fail "$name: frames do not go on after the menu"
    picked=$((picked + 1))
    [ $picked -ge 2 ] && break
  done
  [ $picked -ge 2 ] || fail "$name: fewer than two of the bright stars are in the view"

  # The S key: the view less 2 pixels a side, the picture on the screen.
  xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
  xdotool mousemove --window "$VIEW" 40 40 click 1 2>/dev/null
  sleep 0.3
  xdotool key s
  wait_for '[ -s Screenshot0.bmp ]' 20 || fail "$name: S saved no screenshot"
  grab shot-view || fail "$name: no grab of the view"
  [ "$(identify -format "%w %h" Screenshot0.bmp)" = "$((W - 4)) $((H - 4))" ] ||
    fail "$name: the screenshot is $(identify -format "%w x %h" Screenshot0.bmp), not the view's $((W - 4)) x $((H - 4))"
  "$PYTHON" "$HERE/capture_pixels.py" Screenshot0.bmp "$WORK/shot-view.png" 2 2 $((W - 2)) $((H - 2)) ||
    fail "$name: the screenshot is not the view"
  # The whole screen, for a look at the texts when asked for.
  if [ -n "${NUVARINE_SCALE_SHOTS:-}" ]; then
    mkdir -p "$NUVARINE_SCALE_SHOTS" && import -window root "$NUVARINE_SCALE_SHOTS/$name.png"
  fi
  grep -q "^messagebox=" "$NUVARINE_STATUS_FILE" && fail "$name: a message was shown"
  close_program
  PID=
  echo "$name: ok"
}

run 1.25
run 2
echo "PASS"
INNER
run_in_x_server 400 1600x1200 "$WORK/inner.sh"
