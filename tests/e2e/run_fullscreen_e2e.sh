#!/usr/bin/env bash
# Pseudo full screen in the real program, its window managed by openbox as on
# a user's desktop: View > Full screen mode lays the window over the whole
# screen without its caption, with the one-button floating tool bar; that
# button puts the window back exactly where it was and as large as it was
# (status bar inside the screen), first maximised as the program starts, then
# as a smaller window placed by the user. Every wait is bounded.
set -u
PROGRAM_DIR=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool xwininfo:x11-utils xprop:x11-utils openbox:openbox || exit 1
[ -x "$PROGRAM_DIR/nuvarine2" ] || { echo "FAIL: no program in $PROGRAM_DIR"; exit 1; }
new_work_folder || exit 1
export WORK HERE PROGRAM_DIR

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
SCREEN_W=1280 SCREEN_H=1024
on_fail() {
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "window $w '$(xdotool getwindowname "$w" 2>/dev/null)': $(window_geometry "$w" | tr '\n' ' ')"
  done
  cat "$NUVARINE_STATUS_FILE" 2>/dev/null
}
settings() {
  printf '[Observation Settings]\nLatitude=48.8566\nLongitude=-2.3522\nUTCP=0\nPressure=1013\nTemperature=10\nElevation=0\n\n'
  printf '[Application Settings]\nPlanetarium=True\nEdit tips at startup=False\nEdit alerts at startup=False\nShow alert about time zone=False\n'
}
start_program fullscreen --settings <(settings)
TITLE=$(status title)

# The main window (found again each time: the caption's going and coming may
# give it a new X window) and its client area's place and size.
main_window() { xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -1; }
place() {
  local w g
  w=$(main_window)
  [ -n "$w" ] && g=$(window_geometry "$w") && echo $g
}
maximised() { xprop -id "$(main_window)" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
# The floating tool bar: the program's other visible window, at (30, 50).
tool_bar() {
  local w g
  for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    [ "$w" = "$(main_window)" ] && continue
    g=$(window_geometry "$w") && eval "$g" && [ "$WIDTH" -lt 200 ] && [ "$HEIGHT" -lt 100 ] && { echo "$w"; return 0; }
  done
  return 1
}
covers_screen() {
  local g
  g=$(place) && eval "$g" || return 1
  [ "$X" -le 0 ] && [ "$Y" -le 0 ] && [ $((X + WIDTH)) -ge $SCREEN_W ] && [ $((Y + HEIGHT)) -ge $SCREEN_H ]
}
# Waits until the window's place has not changed for a second.
steady() {
  local last= now same=0 end=$((SECONDS + 30))
  while [ $SECONDS -lt $end ]; do
    now=$(place)
    if [ -n "$now" ] && [ "$now" = "$last" ]; then same=$((same + 1)); [ $same -ge 5 ] && return 0; else same=0; fi
    last=$now
    sleep 0.2
  done
  return 1
}

# round_trip <what>: full screen and back; the window must come back as it was.
round_trip() {
  steady || fail "$1: the window does not stay in place"
  local before was_maximised=0 after
  before=$(place)
  maximised && was_maximised=1
  xdotool windowactivate --sync "$(main_window)" 2>/dev/null || xdotool windowfocus --sync "$(main_window)"
  menu_keys alt+v f
  wait_for covers_screen 30 || fail "$1: full screen mode does not cover the screen ($(place))"
  # The bar is taken from the look that found it: a search of the windows
  # can miss one while the toolkit makes or drops windows of its own.
  local bar=
  wait_for 'bar=$(tool_bar)' 30 || fail "$1: no floating tool bar"
  eval "$(window_geometry "$bar")"
  [ "$X" -ge 20 ] && [ "$X" -le 60 ] && [ "$Y" -ge 40 ] && [ "$Y" -le 90 ] || fail "$1: the tool bar is at $X,$Y"
  steady || fail "$1: the full-screen window does not stay in place"
  echo "$1: before $before, full screen $(place)"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  wait_for '! tool_bar >/dev/null' 30 || fail "$1: the tool bar's button does not leave full screen mode"
  steady || fail "$1: the window does not come to rest after full screen mode"
  after=$(place)
  echo "$1: after $after"
  [ "$after" = "$before" ] || fail "$1: the window came back as $after, not as $before"
  local is_maximised=0
  maximised && is_maximised=1
  [ $is_maximised = $was_maximised ] || fail "$1: maximised $was_maximised before, $is_maximised after"
  eval "$after"
  [ $((Y + HEIGHT)) -le $SCREEN_H ] || fail "$1: the window's bottom (status bar) is below the screen's edge"
}

maximised || fail "the program does not start maximised"
round_trip maximised

# A window the user made smaller and moved: un-maximised by a double click on
# its caption, then placed.
eval "$(place)"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y - 8)) click --repeat 2 --delay 80 1
wait_for '! maximised' 30 || fail "a double click on the caption does not restore the window"
xdotool windowsize --sync "$(main_window)" 900 650 2>/dev/null || xdotool windowsize "$(main_window)" 900 650
xdotool windowmove --sync "$(main_window)" 140 120 2>/dev/null || xdotool windowmove "$(main_window)" 140 120
steady || fail "the placed window does not stay in place"
eval "$(place)"
[ "$WIDTH" = 900 ] && [ "$HEIGHT" = 650 ] || fail "the window was not made 900 x 650 ($(place))"
round_trip placed

close_program || fail "exit status $? after a clean close"
echo "PASS"
INNER
run_in_x_server 300 1280x1024 "$WORK/inner.sh"
