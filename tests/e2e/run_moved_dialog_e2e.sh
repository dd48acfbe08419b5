#!/usr/bin/env bash
# A modal dialog moved over the sky, under a window manager as on a user's
# desktop: Observation > Time and location opens its dialog from the menu,
# the dialog is moved twice, and the view outside the dialog is the sky again,
# as grabbed before it opened: no picture of the dialog where it stood, nor
# of the closed menu. The frames go on meanwhile (each paint message of the
# view is one). With the clock held and no animation the sky does not move.
# Every wait is bounded. KEEP_SHOTS=<folder> keeps the grabs.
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
observation_settings 45.7640000000 -4.8357000000 > "$WORK/program/nuvarine.ini"
cat >> "$WORK/program/nuvarine.ini" <<'INI'

[Application Settings]
Planetarium=True
Edit tips at startup=False
Edit alerts at startup=False
Show alert about time zone=False
INI
KEEP_SHOTS=${KEEP_SHOTS:-}
export WORK HERE PROGRAM_DIR PYTHON KEEP_SHOTS

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
on_fail() { on_fail_with_windows; }

start_program program --faketime "2024-01-15 21:00:00" --frames 20
VIEW=$(status viewwindow)
[ -n "$VIEW" ] || fail "the view has no window of its own"
xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
settle 3 30
eval "$(window_geometry "$VIEW")"
VIEW_X=$X VIEW_Y=$Y VIEW_W=$WIDTH VIEW_H=$HEIGHT
grab sky || fail "no grab of the view"

# Observation > Time and location, from the menu: the menu closes over the
# sky and the dialog opens.
menu_keys alt+o t
wait_for '[ "$(status dialog)" = "Time and location..." ]' 30 || fail "Observation > Time and location opens no dialog"
wait_for 'DLG=$(xdotool search --onlyvisible --name "^Time and location...\$" | head -1); [ -n "$DLG" ]' 20 ||
  fail "the time and place dialog has no window"
sleep 1
eval "$(window_geometry "$DLG")"
echo "view ${VIEW_W}x${VIEW_H} at $VIEW_X,$VIEW_Y; the dialog ${WIDTH}x${HEIGHT} at $X,$Y"
frames=$(status frames)

# Two moves: to the left upper part of the view, then to its right lower part.
move_window "$DLG" $((VIEW_X + 30)) $((VIEW_Y + 60))
sleep 1
moved=$(status frames)
move_window "$DLG" $((VIEW_X + VIEW_W - WIDTH - 30)) $((VIEW_Y + VIEW_H - HEIGHT - 30))
# The sky uncovered by the second move is drawn by a frame (the status file's
# count) while the dialog still runs.
wait_for "[ \"\$(status frames)\" -gt $moved ] 2>/dev/null" 30 ||
  fail "no frame while the dialog is open (frames stay at $moved)"
sleep 1.5
[ "$(status dialog)" = "Time and location..." ] || fail "the dialog closed"
grab moved || fail "no grab of the view with the dialog"
box=$(framed_place "$DLG") || fail "the dialog has no place"
echo "the dialog stands over $box; frames $frames before the moves, $(status frames) after"
"$PYTHON" "$HERE/dialog_pixels.py" "$WORK/sky.png" "$WORK/moved.png" $box ||
  fail "the view outside the moved dialog is not the sky (pictures of the dialog or of the menu stay)"

xdotool windowactivate --sync "$DLG" 2>/dev/null || xdotool windowfocus --sync "$DLG"
xdotool key Escape
wait_for '[ -z "$(status dialog)" ]' 20 || fail "Escape does not close the dialog"
close_program || fail "exit status $? after a clean close"
echo "PASS"
INNER
run_in_x_server 300 1024x768 "$WORK/inner.sh"
