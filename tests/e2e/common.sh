# Sourced by the end-to-end scripts: by the script itself and by the part it
# runs under the virtual X server (its inner.sh, which sources this file again
# through $HERE). Helpers that read the program's status use
# $NUVARINE_STATUS_FILE; those that stop the program use $PID.

# make_program_tree <install folder> <new folder>: a private copy of the
# install folder for one run, so that nothing the program or the test writes
# reaches the install folder. Every file either may write is a real copy: the
# files at the top (settings, optics, notes, cities, endpoints, logs), the
# element files and downloads (donnees, update, cache), the small catalogues
# and the text and settings files of every folder. Only the files of the
# large catalogue and picture folders, which nothing writes in place (a
# download replaces its file by a rename, which replaces the link), are
# symbolic links; the executable and the planet library are hard links
# (copies across file systems): nothing writes them. Files a user's own runs
# leave in the install folder (settings, optics, notes, the telescope log,
# their kept copies) are left out: every run starts as from a fresh build.
make_program_tree() {
  local source dest entry name
  # A wrong or empty folder would copy whatever "$source"/* then names (the
  # whole file system for an empty one): only an install folder is copied.
  source=$(realpath -e "${1:-/nonexistent}" 2>/dev/null)
  if [ -z "$source" ] || [ "$source" = / ] || [ ! -x "$source/nuvarine2" ]; then
    echo "make_program_tree: '${1:-}' is not an install folder (no nuvarine2 in it)" >&2
    return 1
  fi
  dest=$2
  mkdir -p "$dest" || return 1
  for entry in "$source"/*; do
    name=${entry##*/}
    case $name in
      telescope.log|nuvarine.ini|oculaires.ini|notes.ini|*.bak|*.bak[0-9]*) ;;
      nuvarine2|*.so) ln "$entry" "$dest/$name" 2>/dev/null || cp "$entry" "$dest/$name" || return 1 ;;
      "Textures "*|textures|Objets|tycho2-*|sky2000) _link_pictures_copy_texts "$entry" "$dest/$name" || return 1 ;;
      *) cp -r "$entry" "$dest/$name" || return 1 ;;
    esac
  done
}

# _link_pictures_copy_texts <folder> <new folder>: the folder's tree, its
# settings and text files copied and every other file linked.
_link_pictures_copy_texts() {
  local from=$1 to=$2
  cp -rs "$from" "$to" || return 1
  (cd "$from" && find . ! -type d \( -iname '*.ini' -o -iname '*.txt' -o -iname '*.log' -o -iname '*.bak' \) -print0) |
    (cd "$from" && xargs -0 -r cp --parents -P --remove-destination -t "$to")
}

# require_programs <program:package>...: fails naming the missing package.
require_programs() {
  local pair missing=0
  for pair in "$@"; do
    if ! command -v "${pair%%:*}" >/dev/null 2>&1; then
      echo "FAIL: ${pair%%:*} is missing: install the Debian package ${pair#*:} (scripts/setup does)"
      missing=1
    fi
  done
  return $missing
}

# require_python <module:package>...: sets PYTHON to Debian's own interpreter
# (whose packages hold astropy, NumPy and PIL) and fails naming the packages
# of the modules it cannot import.
require_python() {
  local pair missing=""
  PYTHON=/usr/bin/python3
  [ -x "$PYTHON" ] || PYTHON=python3
  for pair in "$@"; do
    "$PYTHON" -c "import ${pair%%:*}" 2>/dev/null || missing="$missing ${pair#*:}"
  done
  [ -z "$missing" ] && return 0
  echo "FAIL: the Debian packages$missing are needed (scripts/setup installs them)"
  return 1
}

# observation_settings <latitude> <longitude> [elevation]: the settings
# file's place section, in its own sign (longitudes positive west), at UT,
# with the standard atmosphere of the tests (1013 hPa, 10 degrees).
observation_settings() {
  printf '[Observation Settings]\nLatitude=%s\nLongitude=%s\nUTCP=0.0000000000\n' "$1" "$2"
  printf 'Pressure=1013.0000000000\nTemperature=10.0000000000\nElevation=%s\n' "${3:-0.0000000000}"
}

# new_work_folder: a fresh temporary folder in $WORK, removed at exit (a
# script with more to clean sets its own trap afterwards), with a private
# runtime folder and configuration home; the display is left to the virtual
# X server.
new_work_folder() {
  WORK=$(mktemp -d) || return 1
  trap 'rm -rf "$WORK"' EXIT
  mkdir -m 700 "$WORK/run"
  export XDG_RUNTIME_DIR=$WORK/run
  export XDG_CONFIG_HOME=$WORK/config
  unset QT_QPA_PLATFORM
}

# status <key>: the value of a line of the program's status file.
status() { grep "^$1=" "$NUVARINE_STATUS_FILE" 2>/dev/null | cut -d= -f2-; }

# progress_mark: what changes while the program moves on (frames drawn and
# presented, what the splash says it loads, the first frame's trail, the
# dialogs open); empty without status.
progress_mark() {
  grep -E '^(frames|presented|scene|trail|loading|dialog|popup|messagebox)=' "${NUVARINE_STATUS_FILE:-/nonexistent}" 2>/dev/null | cksum
}

# wait_for <condition> <seconds>: evaluates the condition every $WAIT_STEP
# seconds (0.2 unless set) until it holds. It fails when the program has shown
# no progress (progress_mark) for twice the given time, or in any case after
# WAIT_STRETCH (10 unless set) times that time: a loaded machine that draws
# slowly gets longer (a shared CI machine runs at a load of six times its
# cores, where a frame can take seconds), a program that stopped does not.
# The given time is what a quiet machine needs with a wide margin.
wait_for() {
  local start=$SECONDS quiet_since=$SECONDS mark now
  mark=$(progress_mark)
  while :; do
    eval "$1" && return 0
    now=$(progress_mark)
    if [ "$now" != "$mark" ]; then mark=$now; quiet_since=$SECONDS; fi
    [ $((SECONDS - quiet_since)) -ge $(($2 * 2)) ] && break
    [ $((SECONDS - start)) -ge $(($2 * ${WAIT_STRETCH:-10})) ] && break
    sleep "${WAIT_STEP:-0.2}"
  done
  echo "wait of $((SECONDS - start)) s failed ($((SECONDS - quiet_since)) s without progress): $1"
  return 1
}

# program_report [pid]: what a failure shows of the running program ($PID
# unless given): its state, a stack of every thread (gdb, when installed) and
# the end of what it printed ($PROGRAM_LOGS, or the logs in $WORK).
program_report() {
  local pid=${1:-${PID:-}} f t
  [ -n "$pid" ] || return 0
  if [ -d "/proc/$pid" ]; then
    echo "--- the program ($pid): $(grep '^State:' "/proc/$pid/status" 2>/dev/null)"
    for t in /proc/"$pid"/task/*; do
      echo "  thread $(cat "$t/comm" 2>/dev/null) $(awk '{print $3}' "$t/stat" 2>/dev/null) $(cat "$t/wchan" 2>/dev/null)"
    done
    if command -v gdb >/dev/null 2>&1; then
      echo "--- stacks of every thread"
      timeout 120 gdb -p "$pid" -batch -nx -ex 'set pagination off' -ex 'thread apply all bt 30' 2>&1 |
        grep -v '^\[New LWP\|^warning: \|^Download failed\|^$' | head -600
    else
      echo "(no stacks: gdb is missing, install the Debian package gdb)"
    fi
  else
    echo "--- the program ($pid) is no longer running"
  fi
  for f in ${PROGRAM_LOGS:-"${WORK:-/nonexistent}"/*.log "${WORK:-/nonexistent}"/*.err "${WORK:-/nonexistent}"/*.out}; do
    [ -f "$f" ] && [ -s "$f" ] && { echo "--- $f (end)"; tail -60 "$f"; }
  done
  return 0
}

# on_fail: what a failure shows besides its message; a script that has more
# to show (windows, logs, what a device received) defines its own.
on_fail() { [ -n "${NUVARINE_STATUS_FILE:-}" ] && cat "$NUVARINE_STATUS_FILE" 2>/dev/null; return 0; }

# fail <message>: says why, shows on_fail's details and the program's state,
# stacks and output (program_report), kills the program, ends the script.
fail() {
  echo "FAIL: $*"
  on_fail
  program_report
  [ -n "${PID:-}" ] && kill -9 "$PID" 2>/dev/null
  exit 1
}

# settle [frames] [seconds]: after a short pause, waits until the program has
# drawn more frames (2 unless given) since, within the given time (20 s
# unless given), so that the status file and the screen show the last action.
settle() {
  sleep 0.6
  local f
  f=$(status frames)
  wait_for "[ \"\$(status frames)\" -gt $((f + ${1:-2})) ] 2>/dev/null" "${2:-20}"
}

# window_ids: the ids of the program's ($PID) visible windows, one a line,
# sorted: its main window, its dialogs and each menu open.
window_ids() { xdotool search --onlyvisible --pid "$PID" 2>/dev/null | sort; }

# new_window_since <ids>: a visible window of the program that is not among
# the given ids (window_ids taken before). A window that closes meanwhile (the
# small initializing window, a box) neither hides nor fakes the new one, as a
# count of the windows would.
new_window_since() { [ -n "$(comm -13 <(printf '%s\n' "$1") <(window_ids))" ]; }

# menu_keys <key>...: walks the main window's menus by their keys as a person
# does: the first key (alt+o) goes to the main window, each other key once the
# menu that the key before it opens is on the screen (a loaded machine shows
# a menu late, and a key sent before it would go to the view). A menu is known
# by a window that was not there before its key. A menu that has not opened a
# while after its key is asked for again, the main window focused again, as a
# person presses again. The last key is the command's: what it opens is the
# caller's to wait for. An argument of several keys ("Down Right") is sent
# whole, then waited on as one.
menu_keys() {
  local before first=1 try end
  timeout 60 xdotool windowactivate --sync "$WIN" 2>/dev/null || timeout 60 xdotool windowfocus --sync "$WIN" 2>/dev/null
  while [ $# -gt 0 ]; do
    before=$(window_ids)
    # shellcheck disable=SC2086
    xdotool key --delay 60 $1
    [ $# -gt 1 ] || break
    if [ $first = 1 ]; then
      for try in 2 3; do
        end=$((SECONDS + 20))
        while ! new_window_since "$before" && [ $SECONDS -lt $end ]; do sleep 0.2; done
        new_window_since "$before" && break
        timeout 60 xdotool windowfocus --sync "$WIN" 2>/dev/null
        # shellcheck disable=SC2086
        xdotool key --delay 60 $1
      done
    fi
    first=0
    wait_for 'new_window_since "$before"' 30 || fail "no menu opened by the keys before $2"
    shift
  done
}

# shown <title>: a visible window bears exactly this title (a regular expression).
shown() { [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)" ]; }

# window_geometry <window>: the window's place on the screen and size as the
# shell assignments X, Y, WIDTH and HEIGHT (for eval), the place being its
# top left corner inside any frame a window manager put around it (xdotool's
# getwindowgeometry counts the frame's offset twice).
window_geometry() {
  # Without an id xwininfo would wait for a click on some window, for ever.
  [ -n "${1:-}" ] || return 1
  xwininfo -id "$1" 2>/dev/null | awk -F: '
    /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
    END { if (w == "") exit 1; printf "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d\n", x, y, w, h }'
}

# near <a> <b> <tolerance>: |a - b| <= tolerance.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }

# The checks of windows moved over the view, for scripts that set VIEW (the
# view's own window), VIEW_X and VIEW_Y (its place), WORK and KEEP_SHOTS.

# on_fail_with_windows: every visible window's title and place, the status
# file, and a screenshot in $KEEP_SHOTS when it is set.
on_fail_with_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "window $w '$(xdotool getwindowname "$w" 2>/dev/null)': $(window_geometry "$w" | tr '\n' ' ')"
  done
  cat "$NUVARINE_STATUS_FILE" 2>/dev/null
  [ -n "${KEEP_SHOTS:-}" ] || return 0
  import -window root "$KEEP_SHOTS/failure-screen.png" 2>/dev/null
}

# grab <name>: the view's own window as $WORK/<name>.png.
grab() {
  xwd -id "$VIEW" -silent > "$WORK/$1.xwd" && convert "$WORK/$1.xwd" "$WORK/$1.png" || return 1
  [ -n "${KEEP_SHOTS:-}" ] && cp "$WORK/$1.png" "$KEEP_SHOTS/"
  return 0
}

# framed_place <window>: the window with its frame, in view pixels, as "left
# top right bottom" (the frame's title bar and borders taken generously).
framed_place() {
  local g
  g=$(window_geometry "$1") || return 1
  eval "$g"
  echo $((X - VIEW_X - 12)) $((Y - VIEW_Y - 40)) $((X - VIEW_X + WIDTH + 12)) $((Y - VIEW_Y + HEIGHT + 12))
}

# move_window <window> <x> <y>: moves the window there and waits until it
# stands there.
move_window() {
  MOVED=$1 TO_X=$2 TO_Y=$3
  xdotool windowmove "$MOVED" "$TO_X" "$TO_Y"
  wait_for 'eval "$(window_geometry "$MOVED")" && near "$X" "$TO_X" 40 && near "$Y" "$TO_Y" 60' 20 ||
    fail "the window $MOVED does not move to $TO_X,$TO_Y ($(window_geometry "$MOVED" | tr '\n' ' '))"
}

# close_program [seconds]: ends the program as a window manager's close would
# and fails when it is still running after the given time (120 s unless
# given: the exit writes files, and a sanitizer build then scans its whole
# memory, slowly on a loaded machine), showing its threads' states and stacks
# (working or stuck); returns its exit status.
close_program() {
  local end=$((SECONDS + ${1:-120}))
  kill -TERM "$PID"
  while kill -0 "$PID" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.2; done
  kill -0 "$PID" 2>/dev/null && fail "the program did not close"
  wait "$PID"
}

# start_program <name> [option...]: starts the program for a test and waits
# for its view. The program runs in the private tree $WORK/<name>, made from
# the install folder $PROGRAM_DIR (make_program_tree) unless it is already
# there (a second run in the same tree sees what the first one wrote), and
# the shell is left in that folder; its status goes to $WORK/<name>.status
# (exported as NUVARINE_STATUS_FILE, an earlier one removed first) and its
# output to $WORK/<name>.log. PID is the program itself; once the scene is
# made and more than 10 frames are drawn (wait_for, 90 s), WIN is its main
# window, found by its whole title (a start-up box must not take the keys),
# when xdotool is installed. Fails (fail) with the name when it does not get
# there. Options:
#   --settings <file>   the file's content as the tree's nuvarine.ini (a
#                       process substitution will do)
#   --tree <folder>     runs in that folder instead of $WORK/<name>
#   --faketime <instant> under faketime's clock, TZ=UTC: "@2024-01-15 21:00:00"
#                       starts the clock there, "2024-01-15 21:00:00" holds it
#   --env <NAME=value>  more environment for the program (QT_SCALE_FACTOR=2)
#   --frames <n>        waits for more than n frames (10)
#   --within <seconds>  the wait's time (90)
#   --no-wait           returns once the program is started (no WIN)
#   --no-status         no status file: the program runs as nobody watches
#                       it (implies --no-wait)
start_program() {
  local name=$1 tree settings= frames=10 within=90 wait=1 watched=1 libfaketime
  local -a environment=()
  tree=$WORK/$1
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --settings) settings=$2; shift 2 ;;
      --tree) tree=$2; shift 2 ;;
      --faketime)
        libfaketime=$(dpkg -L libfaketime 2>/dev/null | grep -m1 'libfaketimeMT\.so\.1$')
        [ -n "$libfaketime" ] || fail "libfaketimeMT is missing: install the Debian package faketime"
        # The library preloaded directly, so that $PID is the program itself;
        # a sanitizer build must accept it ahead of its runtime.
        environment+=(TZ=UTC "LD_PRELOAD=$libfaketime" "FAKETIME=$2" FAKETIME_DONT_FAKE_MONOTONIC=1
                      "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
        shift 2 ;;
      --env) environment+=("$2"); shift 2 ;;
      --frames) frames=$2; shift 2 ;;
      --within) within=$2; shift 2 ;;
      --no-wait) wait=0; shift ;;
      --no-status) watched=0 wait=0; shift ;;
      *) fail "start_program: unknown option $1" ;;
    esac
  done
  # A relative install folder is made absolute before the shell leaves for a tree.
  case ${PROGRAM_DIR:-} in
    /*|'') ;;
    *) PROGRAM_DIR=$(realpath -e "$PROGRAM_DIR" 2>/dev/null) || fail "$name: no install folder in $PWD" ;;
  esac
  if [ ! -d "$tree" ]; then
    make_program_tree "${PROGRAM_DIR:-}" "$tree" || fail "$name: cannot copy the install folder"
  fi
  if [ -n "$settings" ]; then
    cat "$settings" > "$tree/nuvarine.ini" || fail "$name: cannot write the settings file"
  fi
  if [ $watched = 1 ]; then
    export NUVARINE_STATUS_FILE=$WORK/$name.status
    rm -f "$NUVARINE_STATUS_FILE"
  else
    unset NUVARINE_STATUS_FILE
  fi
  cd "$tree" || fail "$name: no folder $tree"
  WIN=
  env ${environment[@]+"${environment[@]}"} ./nuvarine2 > "$WORK/$name.log" 2>&1 &
  PID=$!
  [ $wait = 1 ] || return 0
  wait_for "[ \"\$(status scene)\" = 1 ] && [ \"\$(status frames)\" -gt $frames ] 2>/dev/null" "$within" ||
    fail "$name: no scene"
  if command -v xdotool >/dev/null 2>&1; then
    WIN=$(xdotool search --onlyvisible --name "^$(status title)\$" 2>/dev/null | head -1)
    [ -n "$WIN" ] || fail "$name: no main window"
  fi
  return 0
}

# run_in_x_server [--bare] <seconds> <width>x<height> <script> [argument...]:
# runs the script with bash under a virtual X server of that screen (24 bits
# a pixel), ended after E2E_STRETCH (4 unless set) times the given seconds,
# which are what a quiet machine needs with a margin: the script's own waits
# follow the program's progress and catch a program that stopped, this limit
# only a script that hangs; returns the script's status. The
# windows are managed by openbox as on a user's desktop: it is started in the
# server and has taken the screen before the script starts, and is stopped
# after it. Without openbox installed the script runs on the bare server,
# saying so (a test that needs the window manager requires openbox); --bare
# keeps the bare server for a test whose checks depend on it: a window
# manager keeps a maximised window's size against xdotool's resizes, gives
# every new window the keys and maps a window later than the program asks.
run_in_x_server() {
  local manager=openbox
  [ "$1" = --bare ] && { manager=; shift; }
  local seconds=$(($1 * ${E2E_STRETCH:-4})) size=$2
  shift 2
  NUVARINE_WINDOW_MANAGER=$manager timeout "$seconds" bash "$(dirname "${BASH_SOURCE[0]}")/with_virtual_screen.sh" \
    "$size" bash -c '. "$0"; _in_x_session "$@"' "${BASH_SOURCE[0]}" "$@"
}

# _in_x_session <script> [argument...]: the script within run_in_x_server's
# server, under its window manager.
_in_x_session() {
  local manager=${NUVARINE_WINDOW_MANAGER:-} manager_pid= rc
  unset NUVARINE_WINDOW_MANAGER
  if [ -n "$manager" ] && ! command -v "$manager" >/dev/null 2>&1; then
    echo "note: $manager is missing (the Debian package $manager): the windows are not managed"
    manager=
  fi
  if [ -n "$manager" ]; then
    require_programs xprop:x11-utils || return 1
    "$manager" > "${WORK:-${TMPDIR:-/tmp}}/$manager.out" 2>&1 &
    manager_pid=$!
    local end=$((SECONDS + 30))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
      if ! kill -0 "$manager_pid" 2>/dev/null || [ $SECONDS -ge $end ]; then
        echo "FAIL: $manager did not take the screen"
        cat "${WORK:-${TMPDIR:-/tmp}}/$manager.out" 2>/dev/null
        kill "$manager_pid" 2>/dev/null
        return 1
      fi
      sleep 0.1
    done
  fi
  bash "$@"
  rc=$?
  if [ -n "$manager_pid" ]; then
    kill -TERM "$manager_pid" 2>/dev/null
    wait "$manager_pid" 2>/dev/null
  fi
  return $rc
}
