#!/usr/bin/env bash
# The events calendar in the real program under a virtual X server: in the
# planetarium, Calculation > Ephemeris... opens "Ephemeris calculation :",
# Compute shows "Work in progress..." and then the result "Ephemeris"; once
# that is closed the frames go on. Every wait is bounded.
set -u
PROGRAM_DIR=$1
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool || exit 1
[ -x "$PROGRAM_DIR/nuvarine2" ] || { echo "FAIL: no program in $PROGRAM_DIR"; exit 1; }
new_work_folder || exit 1
export WORK HERE PROGRAM_DIR

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
WAIT_STEP=0.1
# What was on the screen and what the program said, for a failure seen only on a loaded machine.
on_fail() {
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do echo "window: $(xdotool getwindowname "$w" 2>/dev/null)"; done
  tail -20 "$WORK/program.log" 2>/dev/null
  cat "$NUVARINE_STATUS_FILE" 2>/dev/null
}

start_program program
# Activation waits are bounded: a window that never becomes active must not
# hang the run.
timeout 60 xdotool windowactivate --sync "$WIN" 2>/dev/null || timeout 60 xdotool windowfocus --sync "$WIN"
if [ "$(status mode)" != planetarium ]; then
  menu_keys alt+o m p
  wait_for '[ "$(status mode)" = planetarium ]' 20 || fail "no planetarium mode"
fi

menu_keys alt+c e
wait_for 'shown "Ephemeris calculation :"' 20 || fail "Ephemeris... opens no dialog"
DLG=$(xdotool search --onlyvisible --name "^Ephemeris calculation :\$" | head -1)
timeout 60 xdotool windowactivate --sync "$DLG" 2>/dev/null || timeout 60 xdotool windowfocus --sync "$DLG"
# Return as a keyboard gives it, to the dialog that has the focus: a key sent
# to the window itself (XSendEvent) was on a loaded machine also taken by the
# result dialog opened a month's calculation later, which closed at once.
xdotool key Return
# The work-in-progress window may be up for only half a second, less than a
# look at the screen takes on a loaded machine: the program's record of the
# windows it showed says whether it was there.
wait_for 'grep -qxF "windowshown=Work in progress..." "$NUVARINE_STATUS_FILE"' 20 || fail "no work-in-progress window"
# A sanitizer build on a loaded machine computes the month several times slower.
wait_for 'shown "Ephemeris"' 180 || fail "no result dialog"
wait_for '! shown "Work in progress..."' 5 || fail "the work-in-progress window stays"
RES=$(xdotool search --onlyvisible --name "^Ephemeris\$" | head -1)
timeout 60 xdotool windowactivate --sync "$RES" 2>/dev/null || timeout 60 xdotool windowfocus --sync "$RES"
xdotool key --window "$RES" Escape
wait_for '! shown "Ephemeris"' 20 || fail "the result dialog does not close"
f=$(status frames)
wait_for "[ \"\$(status frames)\" -gt $((f + 10)) ] 2>/dev/null" 30 || fail "the frames do not go on"

close_program
echo "PASS"
INNER
# The bare server: the work-in-progress window is seen only while the month
# is computed, a fraction of a second on a quiet machine, and a window
# manager maps it later than the program asks.
run_in_x_server --bare 560 1280x800 "$WORK/inner.sh"
