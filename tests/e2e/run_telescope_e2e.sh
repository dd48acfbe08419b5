#!/usr/bin/env bash
# The real program with its serial ports mapped to pseudo-terminals of our
# own (serial_devices.py), under a virtual X server, steered by xdotool and
# read back through its status file, at Paris:
#   lx200: Telescope > Open connection reaches an LX200 mount on COM7 (the
#     whole number after "COM"), which gets the site; "Show scope position" is
#     ticked on the hand panel, which stays above the main window once that
#     is raised and clicked, through full screen mode on and off and through
#     a minimise and restore of the main window; Capella found with Ctrl+F
#     and followed: the mount gets its go-to and the view turns to the place
#     the mount replies (3 degrees off the star, as an ill-aligned mount
#     reports); Options > GPS
#     functions > Start GPS on the receiver the settings name by a USB
#     adapter's stable name (a link to its terminal, as udev makes under
#     /dev/serial/by-id) moves the place to Munich's fix; after a
#     long run of following the telescope log stays under 10000 bytes and a
#     piece.
#   indi: Telescope > Configuration picks the ASCOM-style drivers, the chooser
#     looks for devices on an indiserver with INDI's telescope simulator that
#     this script starts on a free 127.0.0.1 port (HOME a fresh folder);
#     Open connection puts the site; Capella followed: the simulator slews
#     there and the view turns to the place read back.
# Every wait is bounded.
set -u
# Numbers are read and printed with a point whatever the locale the tests run in.
awk() { LC_ALL=C command awk "$@"; }
PROGRAM_DIR=$1
CASE=${2:-lx200}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool xwininfo:x11-utils awk:mawk openbox:openbox xprop:x11-utils /usr/bin/python3:python3 || exit 1
[ -x "$PROGRAM_DIR/nuvarine2" ] || { echo "FAIL: no program in $PROGRAM_DIR"; exit 1; }
new_work_folder || exit 1
DEVICES=
cleanup() {
  local pid
  for pid in $DEVICES; do kill -TERM "$pid" 2>/dev/null; done
  for pid in $DEVICES; do wait "$pid" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
make_program_tree "$PROGRAM_DIR" "$WORK/program" || { echo "FAIL: cannot copy the install folder"; exit 1; }
# Paris; the telescope on COM7, the GPS on COM12 until the device is named below.
printf '[Observation Settings]\r\nLatitude=48.8566000000\r\nLongitude=-2.3522000000\r\nUTCP=1.0000000000\r\nPressure=1013.2500000000\r\nTemperature=10.0000000000\r\nElevation=35.0000000000\r\n[Telescope]\r\nDrivers type LX200=True\r\nSerial port=COM7\r\nSpeed=9600\r\n[GPS]\r\nSerial port=12\r\nSpeed=4800\r\n' \
  > "$WORK/program/nuvarine.ini"

# start_device <kind> <folder> [argument]: the device's terminal path in <folder>/path.
start_device() {
  mkdir -p "$2"
  /usr/bin/python3 "$HERE/serial_devices.py" "$1" "$2" ${3:+"$3"} > "$2/output" 2>&1 &
  DEVICES="$DEVICES $!"
  local i
  for i in $(seq 1 150); do [ -s "$2/path" ] && return 0; sleep 0.1; done
  return 1
}
case $CASE in
  lx200)
    start_device mount "$WORK/mount" 3 || { echo "FAIL: no pseudo-terminal for the mount"; exit 1; }
    start_device gps "$WORK/gps" || { echo "FAIL: no pseudo-terminal for the GPS"; exit 1; }
    NUVARINE_SERIAL_COM7=$(cat "$WORK/mount/path")
    export NUVARINE_SERIAL_COM7
    mkdir -p "$WORK/by-id"
    ln -s "$(cat "$WORK/gps/path")" "$WORK/by-id/usb-u-blox_AG_GNSS_receiver-if00"
    printf 'Device=%s\r\n' "$WORK/by-id/usb-u-blox_AG_GNSS_receiver-if00" >> "$WORK/program/nuvarine.ini"
    ;;
  indi)
    require_programs indiserver:indi-bin indi_getprop:indi-bin indi_simulator_telescope:indi-bin || exit 1
    # The simulator keeps its state under HOME: a fresh one.
    export HOME=$WORK/home
    mkdir -p "$HOME"
    INDI_PORT=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    indiserver -p "$INDI_PORT" -u "$WORK/indi.socket" indi_simulator_telescope > "$WORK/indiserver.log" 2>&1 &
    DEVICES="$DEVICES $!"
    for i in $(seq 1 100); do
      indi_getprop -h 127.0.0.1 -p "$INDI_PORT" -t 1 "Telescope Simulator.CONNECTION.*" >/dev/null 2>&1 && break
      sleep 0.2
    done
    indi_getprop -h 127.0.0.1 -p "$INDI_PORT" -t 2 "Telescope Simulator.CONNECTION.*" >/dev/null 2>&1 ||
      { echo "FAIL: indiserver with the telescope simulator does not answer"; cat "$WORK/indiserver.log"; exit 1; }
    sed -i 's/Drivers type LX200=True/Drivers type LX200=False/' "$WORK/program/nuvarine.ini"
    export INDI_PORT
    ;;
  *) echo "FAIL: unknown case $CASE"; exit 1 ;;
esac
export WORK CASE HERE PROGRAM_DIR

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
awk() { LC_ALL=C command awk "$@"; }
# field <name> <n>: the n-th number of a status line.
field() { status "$1" | awk -v n="$2" '{ print $n }'; }
on_fail() {
  cat "$NUVARINE_STATUS_FILE" 2>/dev/null
  [ -f "$WORK/program.log" ] && { echo "--- the program's log (last 40 lines):"; tail -n 40 "$WORK/program.log"; }
  [ -f "$WORK/mount/received" ] && { echo "--- the mount got (last 400 bytes):"; tail -c 400 "$WORK/mount/received" | tr '\337\006' '*A'; echo; }
  return 0
}
# Angles compared across 0/360.
near_angle() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = (a - b) % 360; if (d < 0) d += 360; if (d > 180) d = 360 - d; exit !(d <= t) }'; }
# click_in <window title> <x> <y>: a click at a place of a window (pixels from its corner).
click_in() {
  local w
  w=$(xdotool search --onlyvisible --name "$1" | head -1)
  [ -n "$w" ] || return 1
  eval "$(window_geometry "$w")"
  # Without a window manager the keys go to the window under the pointer.
  xdotool mousemove $((X + 40)) $((Y + 10))
  xdotool windowfocus --sync "$w" 2>/dev/null
  sleep 0.3
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}

# focus_main: the pointer over the main window and the keys to it.
focus_main() {
  eval "$(window_geometry "$WIN")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  xdotool windowfocus --sync "$WIN" 2>/dev/null
  sleep 0.3
}

start_program program
xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
# Observation > Mode > Planetarium mode by the menu's keys.
menu_keys alt+o m p
wait_for '[ "$(status mode)" = planetarium ]' 20 || fail "the menu's keys do not switch to the planetarium"
settle
near "$(field observer 1)" 48.8566 1e-4 && near "$(field observer 2)" -2.3522 1e-4 || fail "not at Paris"

# follow_capella: Ctrl+F, Capella, Find, then Follow in its information.
follow_capella() {
  focus_main
  xdotool key ctrl+f
  wait_for '[ "$(status dialog)" = "Find an object..." ]' 20 || fail "Ctrl+F opens no find dialog"
  FIND=$(xdotool search --onlyvisible --name "Find an object" | head -1)
  eval "$(window_geometry "$FIND")"
  xdotool mousemove $((X + 40)) $((Y + 10))
  xdotool windowfocus --sync "$FIND" 2>/dev/null
  sleep 0.5
  xdotool type --delay 60 "Capella"
  xdotool mousemove $((X + 250)) $((Y + 276)) click 1
  wait_for '[ "$(status dialog)" = "About object :" ]' 20 || fail "Find shows no information"
  # The Follow button (template units 7,274 50x14).
  click_in "About object" 48 457 || fail "no window About object :"
  wait_for '[ -z "$(status dialog)" ]' 20 || fail "Follow does not close the information"
  wait_for '[ "$(field follow 1)" = 1 ]' 10 || fail "Capella is not followed"
  ra=$(field follow 2); dec=$(field follow 3)
  near "$ra" 5.28 0.1 && near "$dec" 46.0 0.2 || fail "the followed place $ra h $dec deg is not Capella's"
}

if [ "$CASE" = indi ]; then
  indi() { indi_getprop -h 127.0.0.1 -p "$INDI_PORT" -t 2 -1 "Telescope Simulator.$1" 2>/dev/null; }
  # Telescope > Configuration: the driver kind, then the chooser on our server.
  menu_keys alt+t g
  wait_for '[ "$(status dialog)" = "Select your scope" ]' 20 || fail "Telescope > Configuration opens no dialog"
  # "Use ASCOM drivers" (template units 15,32), then OK (50,56 50x14).
  click_in "Select your scope" 30 62 || fail "no window Select your scope"
  sleep 0.3
  xdotool mousemove --window "$(xdotool search --onlyvisible --name "Select your scope" | head -1)" 112 102 click 1
  wait_for '[ "$(status dialog)" = "Telescope driver" ]' 20 || fail "no driver chooser"
  # The server's address (edit at 80,27 110x13), Look for devices (195,27 65x14), OK (80,50 50x14).
  click_in "Telescope driver" 202 54 || fail "no window Telescope driver"
  xdotool key ctrl+a; xdotool type --delay 40 "127.0.0.1:$INDI_PORT"
  CHOOSER=$(xdotool search --onlyvisible --name "Telescope driver" | head -1)
  xdotool mousemove --window "$CHOOSER" 341 55 click 1
  # The chooser says on its state line what it found, as it finds it.
  wait_for 'status dialoglabel | grep -q "\"Telescope Simulator\""' 30 ||
    fail "the chooser does not list the simulator: $(status dialoglabel | tr '\n' ' ')"
  xdotool mousemove --window "$CHOOSER" 157 93 click 1
  wait_for '[ -z "$(status dialog)" ]' 20 || fail "the chooser does not close"
  grep -q "^messagebox=.*ASCOM\|^messagebox=.*driver" "$NUVARINE_STATUS_FILE" && fail "the chooser reports: $(status messagebox)"

  # Telescope > Open connection telescope: the simulator gets the site (east longitude).
  focus_main
  menu_keys alt+t o
  wait_for '[ "$(status telescope)" = 1 ]' 40 || fail "Telescope > Open connection does not connect the simulator"
  grep -q "^messagebox=.*rror" "$NUVARINE_STATUS_FILE" && fail "the connection reports an error"
  wait_for 'near "$(indi GEOGRAPHIC_COORD.LAT | cut -d= -f2)" 48.8566 1e-3' 20 || fail "the simulator did not get Paris's latitude"
  near "$(indi GEOGRAPHIC_COORD.LONG | cut -d= -f2)" 2.3522 1e-3 || fail "the simulator did not get Paris's east longitude"

  follow_capella
  # The simulator slews to the go-to and the view turns to the place read back.
  wait_for 'near "$(indi EQUATORIAL_EOD_COORD.RA | cut -d= -f2)" "$ra" 0.002 && near "$(indi EQUATORIAL_EOD_COORD.DEC | cut -d= -f2)" "$dec" 0.02' 60 ||
    fail "the simulator does not reach the followed place ($(indi EQUATORIAL_EOD_COORD.RA) $(indi EQUATORIAL_EOD_COORD.DEC))"
  wait_for 'near "$(field target 1)" "$ra" 0.002 && near "$(field target 2)" "$dec" 0.02' 20 ||
    fail "the marked place is not the one read back"
  settle
  near_angle "$(status lookazimuth)" "$(field target 3)" 0.05 && near "$(status lookaltitude)" "$(field target 4)" 0.05 ||
    fail "the view does not look where the simulator points"
  # Under the sanitizers the exit-time leak scan of a program that held an INDI
  # connection can take half a minute on a loaded machine.
  close_program
  echo "PASS"
  exit 0
fi

# Telescope > Open connection telescope: its notice is answered, the mount gets the site.
menu_keys alt+t o
wait_for '[ "$(status telescope)" = 1 ]' 40 || fail "Telescope > Open connection does not connect the mount on COM7"
grep -q "^messagebox=.*Impossible\|^messagebox=.*rror" "$NUVARINE_STATUS_FILE" && fail "the connection reports an error"
received() { LC_ALL=C tr '\337' '*' < "$WORK/mount/received"; }
received | grep -q ':St +48\*51#' || fail "the mount did not get Paris's latitude"
received | grep -q ':Sg 357\*39#' || fail "the mount did not get Paris's longitude"

# The hand panel: "Show scope position" ticked.
wait_for 'xdotool search --onlyvisible --name "LX 200 scope" >/dev/null' 20 || fail "no LX 200 panel"
# The check box's square (template units 14,151: 1.5 and 1.625 pixels a unit).
click_in "LX 200 scope" 30 255 || fail "the LX 200 panel has no window"
sleep 0.5

# A click on the sky leaves the panel above the main window, in the window
# manager's stacking order (bottom to top), so it can still be reached.
# stacked_above <upper> <lower>: both managed, the first one higher.
stacked_above() {
  xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' |
    awk -v up="$(printf '0x%x' "$1")" -v low="$(printf '0x%x' "$2")" '{
      for (i = 1; i <= NF; ++i) { if ($i == up) u = i; if ($i == low) l = i }
    } END { exit !(u && l && u > l) }'
}
PANEL=$(xdotool search --onlyvisible --name "LX 200 scope" | head -1)
stacked_above "$PANEL" "$WIN" || fail "the LX 200 panel opened below the main window: $(xprop -root _NET_CLIENT_LIST_STACKING)"
# The main window raised, as a click on its title or its task-bar entry
# does (the window manager raises it on activation), then a click on the sky.
xdotool windowactivate --sync "$WIN" 2>/dev/null
focus_main
xdotool click 1
sleep 0.5
settle
stacked_above "$PANEL" "$WIN" ||
  fail "a click on the sky put the LX 200 panel below the main window: $(xprop -root _NET_CLIENT_LIST_STACKING), panel $PANEL, main $WIN"

# Full screen on and off, and the main window minimised and restored: the
# panel stays above it through each (the window manager stacks the owned
# windows of a window it maps anew as any other), then after a click on the
# sky. The main window is found again by its title each time.
TITLE=$(status title)
main_window() { xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -1; }
# The full-screen tool bar: a small window of the program that is neither the
# main window nor the panel.
full_screen_bar() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    [ "$w" = "$(main_window)" ] || [ "$w" = "$PANEL" ] && continue
    eval "$(window_geometry "$w")" && [ "$WIDTH" -lt 200 ] && [ "$HEIGHT" -lt 100 ] && { echo "$w"; return 0; }
  done
  return 1
}
panel_above_main() {
  local main
  main=$(main_window)
  [ -n "$main" ] && xdotool search --onlyvisible --name "LX 200 scope" | grep -qx "$PANEL" && stacked_above "$PANEL" "$main"
}
stacking() { echo "$(xprop -root _NET_CLIENT_LIST_STACKING), panel $PANEL, main $(main_window)"; }
xdotool windowactivate --sync "$(main_window)" 2>/dev/null
menu_keys alt+v f
wait_for 'full_screen_bar >/dev/null' 30 || fail "View > Full screen mode shows no floating tool bar"
settle
panel_above_main || fail "full screen mode put the LX 200 panel below the main window: $(stacking)"
BAR=$(full_screen_bar)
eval "$(window_geometry "$BAR")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_for '! full_screen_bar >/dev/null' 30 || fail "the floating tool bar's button does not leave full screen mode"
settle
panel_above_main || fail "leaving full screen mode put the LX 200 panel below the main window: $(stacking)"
WIN=$(main_window)
focus_main
xdotool click 1
settle
panel_above_main || fail "after full screen mode a click on the sky put the LX 200 panel below the main window: $(stacking)"
xdotool windowminimize --sync "$WIN" 2>/dev/null || xdotool windowminimize "$WIN"
wait_for '[ -z "$(main_window)" ]' 30 || fail "the main window does not minimise"
xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowactivate "$WIN"
wait_for 'panel_above_main' 30 || fail "after the main window was minimised and restored the LX 200 panel is not above it: $(stacking)"
focus_main
xdotool click 1
settle
panel_above_main || fail "after a minimise and restore a click on the sky put the LX 200 panel below the main window: $(stacking)"

follow_capella

# The mount gets the go-to: the followed place, rounded to a tenth of a minute and to the minute.
wait_for 'received | grep -q ":MS#"' 20 || fail "the mount got no go-to"
goto=$(received | tr '#' '\n' | awk '/^:Sr / { r = substr($2, 1) } /^:Sd / { d = $2 } END { print r, d }')
gra=$(echo "$goto" | awk '{ split($1, a, ":"); printf "%.6f", a[1] + a[2] / 60 }')
gdec=$(echo "$goto" | awk '{ s = substr($2, 1, 1) == "-" ? -1 : 1; split(substr($2, 2), a, "*"); printf "%.6f", s * (a[1] + a[2] / 60) }')
near "$gra" "$ra" 0.002 || fail "the go-to's right ascension $goto is not the followed $ra h"
near "$gdec" "$dec" 0.01 || fail "the go-to's declination $goto is not the followed $dec deg"

# The view turns to the mount's reply: 3 degrees south of the go-to.
wait_for 'near "$(field telescopereply 2)" "$(awk -v d="$gdec" "BEGIN { print d - 3 }")" 0.01' 20 ||
  fail "the program does not read the mount's place back"
near "$(field telescopereply 1)" "$gra" 0.002 || fail "the mount's right ascension is not read back"
near "$(field target 1)" "$(field telescopereply 1)" 1e-4 && near "$(field target 2)" "$(field telescopereply 2)" 1e-4 ||
  fail "the marked place is not the mount's"
settle
near_angle "$(status lookazimuth)" "$(field target 3)" 0.05 && near "$(status lookaltitude)" "$(field target 4)" 0.05 ||
  fail "the view does not look where the mount points"

# A long run of following: the log is emptied past 10000 bytes on every
# write, not only at start-up; it is watched until it has been emptied twice.
LOG=$WORK/program/telescope.log
[ -f "$LOG" ] || fail "no telescope log"
largest=0; emptied=0; last=$(stat -c %s "$LOG")
end=$((SECONDS + 150))
while [ $SECONDS -lt $end ] && [ $emptied -lt 2 ]; do
  size=$(stat -c %s "$LOG")
  [ "$size" -gt "$largest" ] && largest=$size
  [ "$size" -lt "$last" ] && emptied=$((emptied + 1))
  last=$size
  sleep 0.1
done
[ $emptied -ge 2 ] || fail "the telescope log was not emptied twice in 150 s of following (largest $largest bytes)"
[ "$largest" -le 10256 ] || fail "the telescope log reached $largest bytes"
[ "$largest" -gt 9000 ] || fail "the telescope log holds only $largest bytes before it is emptied"
grep -a -q "LX200 : " "$LOG" || fail "the log holds no reply"

# Options > GPS functions... > Start GPS... on the device of the settings: the place becomes Munich's fix.
focus_main
menu_keys alt+s "Down Right" Return
wait_for '[ "$(status dialog)" = GPS ]' 20 || fail "no GPS dialog"
# Connect (template units 7,128 50x14).
click_in "GPS" 48 219 || fail "the GPS dialog has no window"
wait_for '[ "$(status gps)" = "1 1" ]' 30 || fail "the GPS on its stable name gives no fix"
near "$(field observer 1)" 48.1173 1e-4 || fail "the latitude is not Munich's"
near "$(field observer 2)" -11.5167 1e-4 || fail "the longitude is not Munich's (east is negative)"
near "$(field observer 3)" 545.4 0.05 || fail "the elevation is not Munich's"
grep -q "^messagebox=.*GPS" "$NUVARINE_STATUS_FILE" && fail "the GPS reports: $(status messagebox)"
settle || fail "frames do not go on"

close_program
echo "PASS"
INNER
run_in_x_server 400 1280x800 "$WORK/inner.sh"
