#!/usr/bin/env bash
# The windows the program opens by itself, moved over the sky under a window
# manager as on a user's desktop, with the boxes shown as to a user (not
# answered by the run-status file): the tips box of the start, the weekly
# element question, and the survey's "answers badly" box that a frame drawn
# while the Find dialog is open finds due (the survey on, its server on
# 127.0.0.1 accepting and never answering). Each is moved twice, and the view
# outside it is the sky again, as grabbed once nothing covers it: no picture
# of the box where it stood. Frames go on while each is open. The survey box
# waits for Find to close: no window opens over it, and Find moved meanwhile
# leaves the sky clean too. With the clock held and no animation the sky
# does not move (the survey's frames of the tiles it waits for are left out of
# the comparison: they stand where its requests do). SCALE=1.5 runs at that
# desktop scale; KEEP_SHOTS=<folder> keeps the grabs and the screens. Every
# wait is bounded.
set -u
PROGRAM_DIR=$1
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool xwininfo:x11-utils xprop:x11-utils openbox:openbox \
  xwd:x11-apps convert:imagemagick faketime:faketime || exit 1
require_python numpy:python3-numpy PIL:python3-pil || exit 1
[ -x "$PROGRAM_DIR/nuvarine2" ] || { echo "FAIL: no program in $PROGRAM_DIR"; exit 1; }
new_work_folder || exit 1
make_program_tree "$PROGRAM_DIR" "$WORK/program" || { echo "FAIL: cannot copy the install folder"; exit 1; }

# The survey's stand-in: it takes every connection and the request, and
# answers nothing until the program lets go (each tile then fails after the
# transfer's low-speed limit).
mkdir "$WORK/server"
"$PYTHON" - "$WORK/server" <<'PY' &
import os, socket, sys, threading
folder = sys.argv[1]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
def hold(connection):
    try:
        while connection.recv(4096):
            with open(os.path.join(folder, "requests.log"), "a") as log:
                log.write("request\n")
    except OSError:
        pass
    connection.close()
while True:
    connection, _ = listener.accept()
    threading.Thread(target=hold, args=(connection,), daemon=True).start()
PY
SERVER=$!
trap 'kill $SERVER 2>/dev/null; wait $SERVER 2>/dev/null; rm -rf "$WORK"' EXIT
for i in $(seq 1 100); do [ -s "$WORK/server/port" ] && break; sleep 0.1; done
[ -s "$WORK/server/port" ] || { echo "FAIL: the stand-in server does not start"; exit 1; }
HOST=127.0.0.1:$(cat "$WORK/server/port")
printf 'testHost=%s\nsurveyHost1=%s\nsurveyHost2=%s\nsurveyHost3=%s\n' "$HOST" "$HOST" "$HOST" "$HOST" \
  > "$WORK/program/endpoints.ini"

# Tips at the start, the weekly question due (no date of a last update in
# the fresh per-user store), the survey on, a plain sky, and a zoom step of 2
# so that four presses narrow the field under 0.08 rad.
observation_settings 45.7640000000 -4.8357000000 > "$WORK/program/nuvarine.ini"
cat >> "$WORK/program/nuvarine.ini" <<'INI'

[Application Settings]
Planetarium=True
Landscape=False
Show Milk Way=False
Deep Sky Objects=False
Zoom Value=2.0000000000
Edit tips at startup=True
Edit alerts at startup=False
Show alert about time zone=False

[Update Settings]
Automatic=True
Comets=True
Asteroids=False
Satellites=False

[DSS Settings]
On=True
Server=3
Mode=1
Options=1
INI
KEEP_SHOTS=${KEEP_SHOTS:-}
SCALE=${SCALE:-1}
export WORK HERE PROGRAM_DIR PYTHON KEEP_SHOTS SCALE

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
on_fail() { on_fail_with_windows; }
activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }
# window_titled <title>: the visible window of exactly this title (a regular
# expression) that is not the main window.
window_titled() {
  local w
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    [ "$w" != "$WIN" ] && { echo "$w"; return 0; }
  done
  return 1
}
# moved_twice <window> <name>: moves it to the view's upper left, then to its
# lower right; frames are drawn meanwhile; the view with it at its last place
# is kept as <name>.png and its place as <name>.box.
moved_twice() {
  local w=$1 before
  eval "$(window_geometry "$w")"
  local width=$WIDTH height=$HEIGHT
  move_window "$w" $((VIEW_X + 30)) $((VIEW_Y + 60))
  sleep 1
  before=$(status frames)
  move_window "$w" $((VIEW_X + VIEW_W - width - 30)) $((VIEW_Y + VIEW_H - height - 30))
  wait_for "[ \"\$(status frames)\" -gt $before ] 2>/dev/null" 30 ||
    fail "no frame while the box $2 is open (frames stay at $before)"
  sleep 1.5
  grab "$2" || fail "no grab of the view with the box $2"
  [ -n "$KEEP_SHOTS" ] && import -window root "$KEEP_SHOTS/$2-screen.png" 2>/dev/null
  framed_place "$w" > "$WORK/$2.box" || fail "the box $2 has no place"
}
# clean [--ignore-red] <sky> <name>: the view outside the box of <name> is the sky.
clean() {
  local red=
  [ "$1" = --ignore-red ] && { red=$1; shift; }
  "$PYTHON" "$HERE/dialog_pixels.py" $red "$WORK/$1.png" "$WORK/$2.png" $(cat "$WORK/$2.box") ||
    fail "the view outside the moved box $2 is not the sky (pictures of the box stay)"
  echo "$2: the sky is clean around the box"
}

start_program program --faketime "2024-01-15 21:00:00" --env NUVARINE_SHOW_BOXES=1 \
  --env "QT_SCALE_FACTOR=$SCALE" --no-wait
wait_for '[ "$(status scene)" = 1 ]' 90 || fail "no scene"
wait_for 'WIN=$(xdotool search --onlyvisible --name "^$(status title)\$" | head -1); [ -n "$WIN" ]' 30 ||
  fail "no main window"
VIEW=$(status viewwindow)
[ -n "$VIEW" ] || fail "the view has no window of its own"

# 1. The tips box of the start.
wait_for 'TIPS=$(window_titled "Nuvarine 2.0")' 60 || fail "no tips box at the start"
wait_for '[ "$(status dialog)" = "Nuvarine 2.0" ]' 20 || fail "the tips box is not a modal dialog"
eval "$(window_geometry "$VIEW")"
VIEW_X=$X VIEW_Y=$Y VIEW_W=$WIDTH VIEW_H=$HEIGHT
sleep 1
moved_twice "$TIPS" tips
activate "$TIPS"
xdotool key Escape
wait_for '! window_titled "Nuvarine 2.0" > /dev/null' 20 || fail "Escape does not close the tips box"

# 2. The weekly element question, once more than 40 frames are drawn.
wait_for 'QUESTION=$(window_titled "Update function")' 60 || fail "no weekly element question"
sleep 1
moved_twice "$QUESTION" question
activate "$QUESTION"
xdotool key Escape  # No
wait_for '! window_titled "Update function" > /dev/null' 20 || fail "Escape does not answer the question"
settle 3 30
grab sky || fail "no grab of the view"
clean sky tips
clean sky question

# 3. The survey box found due while Find is open: the field narrowed, the
# tiles asked for, then Find; moved to and fro (each move draws frames) until
# a frame has found the server answering badly.
activate "$WIN"
xdotool key --window "$WIN" KP_Add KP_Add KP_Add KP_Add
wait_for 'awk -v f="$(status field)" "BEGIN { exit !(f > 0 && f < 0.08) }"' 30 ||
  fail "four zoom steps of 2 do not narrow the field under 0.08 rad"
wait_for '[ -s "$WORK/server/requests.log" ]' 60 || fail "no survey tile is requested at the narrow field"
settle 3 30
grab narrow || fail "no grab of the narrow field"
xdotool key --window "$WIN" ctrl+f
wait_for '[ "$(status dialog)" = "Find an object..." ]' 20 || fail "Ctrl+F opens no find dialog"
wait_for 'FIND=$(window_titled "Find an object...")' 20 || fail "the find dialog has no window"
eval "$(window_geometry "$FIND")"
FIND_W=$WIDTH FIND_H=$HEIGHT
end=$((SECONDS + 150))
corner=0
until grep -q "answers badly" "$WORK/program.log"; do
  [ $SECONDS -lt $end ] || fail "no frame drawn while Find is open finds the server answering badly"
  corner=$((1 - corner))
  move_window "$FIND" $((VIEW_X + 30 + corner * (VIEW_W - FIND_W - 60))) $((VIEW_Y + 60))
  sleep 1.5
done
echo "a frame drawn while Find is open found the server answering badly"
sleep 1
window_titled "Nuvarine 2.0" > /dev/null && fail "the survey box opens over the Find dialog"
moved_twice "$FIND" find
window_titled "Nuvarine 2.0" > /dev/null && fail "the survey box opens over the Find dialog"
clean --ignore-red narrow find
activate "$FIND"
xdotool key Escape
wait_for '! window_titled "Find an object..." > /dev/null' 20 || fail "Escape does not close Find"
wait_for 'SURVEY=$(window_titled "Nuvarine 2.0")' 30 || fail "no survey box once Find is closed"
sleep 1
moved_twice "$SURVEY" survey
clean --ignore-red narrow survey
activate "$SURVEY"
xdotool key Return
wait_for '! window_titled "Nuvarine 2.0" > /dev/null' 20 || fail "Return does not close the survey box"
sleep 2
window_titled "Nuvarine 2.0" > /dev/null && fail "the survey box comes again"
close_program || fail "exit status $? after a clean close"
echo "PASS"
INNER
run_in_x_server 420 1024x768 "$WORK/inner.sh"
