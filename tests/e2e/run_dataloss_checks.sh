#!/usr/bin/env bash
# What the real program must never lose, follow or hammer, one situation each:
#   notes             a notes file of twenty long notes (over 16 MB) keeps them
#                     all when a note is added; one too large to read is left
#                     alone and the save is refused with the reason
#   comets            an element download answered with success by an HTML
#                     page or a gzipped body keeps the comet file and says so
#   storm             a survey server that answers badly (HTML, cut bodies,
#                     gzip, redirect loops) is asked a bounded number of times
#                     and is complained of once
#   store-full        the per-user store on a full disk keeps its old content
#   store-link        with neither HOME nor XDG_CONFIG_HOME, a planted link or
#                     foreign folder in TMPDIR is refused with a message, and a
#                     private folder is used when it is sound
#   settings-damaged  a settings file with a damaged observation block and an
#                     optics file of eleven eyepieces are copied beside
#                     themselves before the exit writes them, the user is told,
#                     and the optics file keeps its first ten eyepieces; starts
#                     killed before their exit add no copy of the same files
#   settings-out-of-range  a settings file with one value out of range (a
#                     latitude of 90.5) keeps every other key, is copied
#                     beside itself and told at the start
#   settings-unwritable  settings that cannot be saved at exit are told
#   settings-link     a settings file that is a link to a person's own file
#                     elsewhere stays a link, and the file it names holds the
#                     settings; a link to nothing stays too, and is told
#   leftovers         the start removes what killed saves and downloads left
#                     under the program's mark, and nothing else: a person's
#                     copies beside the files it saves stay, whatever their
#                     names, and so does the temporary of a save still at work
#   numbers-none      values that are no numbers ("inf", "1e999", "nan") in the
#                     optics file and the picture placement file are named in
#                     a box at the start, each file is kept beside itself, and
#                     the other records and pictures are kept
#   optics-damaged    an optics file whose first count is missing or unreadable,
#                     and one of random bytes, are copied beside themselves
#                     at the start, the user is told in a box, and the
#                     records that were there are kept by the exit (and in
#                     settings-unwritable, optics lists that cannot be saved
#                     are told with the cause)
# The full-disk and read-only cases need root (mounts in a private mount
# namespace) and are skipped otherwise. Every wait is bounded.
set -u
SOURCE_DIR=$1
CASE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/program_tree.sh"
require_programs timeout:coreutils grep:grep cmp:diffutils head:coreutils tr:coreutils || exit 1
[ -x "$SOURCE_DIR/nuvarine2" ] || { echo "FAIL: no program in $SOURCE_DIR"; exit 1; }
case $CASE in
  store-full|settings-unwritable)
    if [ "$(id -u)" -ne 0 ]; then echo "SKIP: $CASE mounts a file system and needs root"; exit 77; fi
    require_programs unshare:util-linux mount:mount || exit 1
    if [ -z "${DATALOSS_NAMESPACE:-}" ]; then
      unshare -m --propagation private true 2>/dev/null ||
        { echo "SKIP: no private mount namespace can be made here"; exit 77; }
      exec unshare -m --propagation private env DATALOSS_NAMESPACE=1 bash "$0" "$@"
    fi ;;
  notes|comets|storm)
    require_programs xvfb-run:xvfb xdotool:xdotool xwininfo:x11-utils python3:python3 truncate:coreutils || exit 1 ;;
  leftovers)
    require_programs python3:python3 || exit 1 ;;
esac

WORK=$(mktemp -d) || exit 1
PIDS=()
SERVER=
cleanup() {
  for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  for m in "$WORK/program" "$WORK/config"; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($CASE): $*"
  for f in "$WORK"/*.err "$WORK"/*.status "$WORK/program.log"; do [ -f "$f" ] && { echo "--- $f"; tail -40 "$f"; }; done
  for pid in "${PIDS[@]}"; do kill -0 "$pid" 2>/dev/null && PROGRAM_LOGS=/nonexistent program_report "$pid"; done
  exit 1
}

PROGRAM=$WORK/program
make_program_tree "$SOURCE_DIR" "$PROGRAM" || fail "cannot copy the install folder"
mkdir -p "$WORK/tmp" && mkdir -m 700 "$WORK/run"
export TMPDIR=$WORK/tmp
export XDG_RUNTIME_DIR=$WORK/run
export XDG_CONFIG_HOME=$WORK/config
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
# Paris, in the planetarium.
SETTINGS=$'[Observation Settings]\r\nLatitude=48.8566000000\r\nLongitude=-2.3522000000\r\nUTCP=1.0000000000\r\nPressure=1013.2500000000\r\nTemperature=10.0000000000\r\nElevation=35.0000000000\r\n\r\n\r\n[Application Settings]\r\nPlanetarium=True\r\nEdit tips at startup=False\r\nEdit alerts at startup=False\r\nShow alert about time zone=False\r\n'
printf '%s' "$SETTINGS" > "$PROGRAM/nuvarine.ini"

# start <name>: a copy in the background, its status in $WORK/<name>.status.
start() {
  (cd "$PROGRAM" && NUVARINE_STATUS_FILE=$WORK/$1.status exec "$PROGRAM/nuvarine2" \
     > "$WORK/$1.out" 2> "$WORK/$1.err") &
  PIDS+=($!)
  LAST_PID=$!
}
status() { grep "^$2=" "$WORK/$1.status" 2>/dev/null | cut -d= -f2-; }
wait_frames() {  # name: the copy draws 10 frames; the wait follows its progress
  NUVARINE_STATUS_FILE=$WORK/$1.status wait_for \
    "[ \"\$(status $1 frames)\" -ge 10 ] 2>/dev/null || ! kill -0 $LAST_PID 2>/dev/null" 90 ||
    fail "$1 draws no frames"
  kill -0 "$LAST_PID" 2>/dev/null || fail "$1 ended early"
}
close() {  # pid: a termination request ends the program cleanly (within 180 s: a sanitizer build scans its memory at exit)
  kill -TERM "$1"
  local end=$((SECONDS + 180))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.2; done
  kill -0 "$1" 2>/dev/null && fail "the program did not close"
  wait "$1"
  local rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc after a clean close"
}
run_once() {  # name: starts, draws, closes
  start "$1"
  local pid=$LAST_PID
  wait_frames "$1"
  close "$pid"
}

# ---- Cases under a virtual X server: a person's clicks and keys. ----------
x_case() {
  PROGRAM_DIR=$SOURCE_DIR
  export WORK HERE PROGRAM PROGRAM_DIR
  unset QT_QPA_PLATFORM
  cat > "$WORK/common.sh" <<'COMMON'
set -u
# The shared helpers: status, wait_for (following the program's progress),
# shown, settle, program_report and start_program; fail and close_program
# are this script's.
. "$HERE/common.sh"
fail() {
  echo "FAIL: $*"
  echo "--- status"; cat "$NUVARINE_STATUS_FILE" 2>/dev/null
  echo "--- program log"; tail -40 "$WORK/program.log" 2>/dev/null
  echo "--- server requests"; tail -20 "$WORK/server/requests.log" 2>/dev/null
  PROGRAM_LOGS=/nonexistent program_report
  kill -9 "$PID" 2>/dev/null
  exit 1
}
activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }
boxes() { grep -c "^messagebox=.*$1" "$NUVARINE_STATUS_FILE" 2>/dev/null; }
# start_planetarium: the program in its tree, in the planetarium of its settings file.
start_planetarium() {
  start_program program
  [ "$(status mode)" = planetarium ] || fail "the settings file was not read (not in the planetarium)"
}
close_program() {
  kill -TERM "$PID"
  for i in $(seq 1 600); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$PID" 2>/dev/null && fail "the program did not close"
  wait "$PID" || fail "exit status $? after a clean close"
}
COMMON
  printf '. "$WORK/common.sh"\n. "$WORK/inner.sh"\n' > "$WORK/x.sh"
  run_in_x_server "$1" 1280x800 "$WORK/x.sh"
}

start_server() {
  PYTHON=/usr/bin/python3
  [ -x "$PYTHON" ] || PYTHON=python3
  "$PYTHON" "$HERE/fixture_http_server.py" "$WORK/port" "$WORK/server" &
  SERVER=$!
  for i in $(seq 1 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
  [ -s "$WORK/port" ] || fail "the stand-in server does not start"
  HOST=127.0.0.1:$(cat "$WORK/port")
  printf 'testHost=%s\nminorPlanetHost=%s\nsatelliteHost=%s\npassHost=%s\nsurveyHost1=%s\nsurveyHost2=%s\nsurveyHost3=%s\n' \
    "$HOST" "$HOST" "$HOST" "$HOST" "$HOST" "$HOST" "$HOST" > "$PROGRAM/endpoints.ini"
}

case $CASE in
  notes)
    # Twenty notes of nearly the longest kind: a file of 20 MB.
    /usr/bin/python3 - "$PROGRAM/notes.ini" <<'PY' || fail "cannot write the notes"
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"[Stars]\r\n")
    for i in range(20):
        f.write(b"Note HD %d=" % (1000 + i) + (b"%02d" % i) * 499990 + b"\r\n")
PY
    cp "$PROGRAM/notes.ini" "$WORK/notes-before.ini"
    cat > "$WORK/inner.sh" <<'INNER'
# note_on_capella <text>: finds Capella, opens Notes from its pop-up menu,
# types the text and presses OK.
note_on_capella() {
  activate "$WIN"
  xdotool key ctrl+f
  wait_for '[ "$(status dialog)" = "Find an object..." ]' 20 || fail "Ctrl+F opens no find dialog"
  local find
  find=$(xdotool search --onlyvisible --name "Find an object" | head -1)
  eval "$(window_geometry "$find")"
  xdotool mousemove $((X + 40)) $((Y + 10))
  xdotool windowfocus --sync "$find" 2>/dev/null
  sleep 0.5
  xdotool type --delay 60 "Capella"
  xdotool mousemove $((X + 250)) $((Y + 276)) click 1
  wait_for '[ "$(status dialog)" = "About object :" ]' 20 || fail "Find shows no information"
  local info
  info=$(xdotool search --onlyvisible --name "About object" | head -1)
  [ -n "$info" ] && xdotool windowfocus --sync "$info" 2>/dev/null
  sleep 0.3
  xdotool key Escape
  wait_for '[ -z "$(status dialog)" ]' 20 || fail "Escape does not close the information"
  settle
  local view
  view=$(status viewwindow)
  [ -n "$view" ] || view=$WIN
  eval "$(window_geometry "$((view))")"
  xdotool mousemove --window "$((view))" $((WIDTH / 2)) $((HEIGHT / 2))
  sleep 0.3
  xdotool click --repeat 2 --delay 80 3
  wait_for '[ "$(status popup)" = "Star HD : 34029" ]' 20 || fail "no pop-up titled Star HD : 34029"
  # Notes is the menu's last line.
  xdotool key Up; sleep 0.2; xdotool key Return
  wait_for '[ "$(status dialog)" = "Add a note..." ]' 20 || fail "Notes opens no note dialog"
  local dlg
  dlg=$(xdotool search --onlyvisible --name "Add a note" | head -1)
  eval "$(window_geometry "$dlg")"
  xdotool mousemove $((X + 100)) $((Y + 60)) click 1
  sleep 0.3
  xdotool type --delay 40 "$1"
  # OK (template units 50,118 50x14).
  xdotool mousemove $((X + 112)) $((Y + 203)) click 1
  wait_for '[ -z "$(status dialog)" ]' 20 || fail "OK does not close the note dialog"
  settle
}
start_planetarium
# 1. The large file is read whole: the new note joins the twenty.
note_on_capella "Yellow giant"
grep -q "^messagebox=" "$NUVARINE_STATUS_FILE" && fail "a box was shown for a note saved in a large file"
/usr/bin/python3 - "$WORK/program/notes.ini" "$WORK/notes-before.ini" <<'PY' || fail "the twenty notes were not all kept"
import sys
new = open(sys.argv[1], "rb").read().replace(b"\r\n", b"\n").split(b"\n")
old = open(sys.argv[2], "rb").read().replace(b"\r\n", b"\n").split(b"\n")
kept = [line for line in old if line.startswith(b"Note HD 1")]
assert len(kept) == 20, len(kept)
for line in kept:
    assert line in new, line[:20]
assert any(l.startswith(b"Note ") and l.endswith(b"=Yellow giant") for l in new), [l[:40] for l in new if l not in kept]
PY
# 2. A file too large to read is left alone, and the save says why.
rm -f "$WORK/program/notes.ini"
printf '[Stars]\r\nNote HD 1000=kept\r\n' > "$WORK/program/notes.ini"
truncate -s 200M "$WORK/program/notes.ini"
head -c 4096 "$WORK/program/notes.ini" | md5sum > "$WORK/head-before"
note_on_capella "Lost"
wait_for '[ "$(boxes "notes file cannot be read")" = 1 ]' 20 || fail "no box says the notes file cannot be read"
[ "$(stat -c %s "$WORK/program/notes.ini")" = $((200 * 1024 * 1024)) ] || fail "the notes file changed size"
head -c 4096 "$WORK/program/notes.ini" | md5sum | cmp -s - "$WORK/head-before" || fail "the notes file was rewritten"
[ -z "$(ls "$WORK/program" | grep '^notes\.ini\.')" ] || fail "a temporary file is left: $(ls "$WORK/program")"
close_program
echo "notes kept"
INNER
    x_case 400 || exit 1
    ;;
  comets)
    mkdir "$WORK/server"
    start_server
    # A short comet file, so that any change of count shows.
    rm -f "$PROGRAM/donnees/cometes.dat" "$PROGRAM/donnees/cometes2.dat"
    sed -n 100,109p "$SOURCE_DIR/donnees/cometes.dat" > "$PROGRAM/donnees/cometes.dat"
    head -3 "$HERE/../net/data/Soft06Cmt.txt" > "$PROGRAM/donnees/cometes2.dat"
    cp "$PROGRAM/donnees/cometes2.dat" "$WORK/comets-before"
    printf '%s\r\n[Update Settings]\r\nAutomatic=False\r\nComets=True\r\nAsteroids=False\r\nSatellites=False\r\n' \
      "$SETTINGS" > "$PROGRAM/nuvarine.ini"
    # Two answers with status 200 that hold no comet: a page on one long line, then
    # the real elements gzipped without a word about it.
    /usr/bin/python3 - "$WORK" "$HERE/../net/data/Soft06Cmt.txt" <<'PY' || fail "cannot write the answers"
import gzip, sys
work = sys.argv[1]
with open(work + "/answer-html", "wb") as f:
    f.write(b"<!DOCTYPE html><html><head><title>Moved</title></head><body><p>" + b"x" * 150 + b"</p></body></html>\n")
with open(work + "/answer-gzip", "wb") as f:
    f.write(gzip.compress(open(sys.argv[2], "rb").read()[:400]))
PY
    export HOST
    cat > "$WORK/inner.sh" <<'INNER'
update_now() {
  activate "$WIN"
  menu_keys alt+i o
  wait_for 'shown "Automatic update"' 20 || fail "Update orbital elements opens no dialog"
  local dlg
  dlg=$(xdotool search --onlyvisible --name "^Automatic update\$" | head -1)
  activate "$dlg"
  xdotool key --window "$dlg" Tab Tab Tab Tab space
}
start_planetarium
comets=$(status comets)
n=0
for answer in html gzip; do
  n=$((n + 1))
  cp "$WORK/answer-$answer" "$WORK/server/comets.txt"
  update_now
  wait_for "[ \"\$(boxes 'holds no valid comets')\" = $n ]" 90 || fail "no box says the $answer answer holds no comets"
  wait_for '! shown "Downloading in progress..."' 30 || fail "the download window stays"
  cmp -s "$WORK/program/donnees/cometes2.dat" "$WORK/comets-before" || fail "the $answer answer replaced the comet file"
  [ "$(status comets)" = "$comets" ] || fail "the comets changed after the $answer answer"
  [ "$(boxes 'successful')" = 0 ] || fail "the $answer answer is told as a success"
  [ "$(grep -c 'Soft06Cmt' "$WORK/server/requests.log")" = $n ] || fail "the elements were not asked for"
done
[ -z "$(ls -A "$WORK/program/donnees" | grep -v '^\(cometes\|cometes2\)\.dat$' | grep -i 'comet')" ] ||
  fail "a temporary file is left: $(ls -A "$WORK/program/donnees")"
close_program
echo "comet file kept"
INNER
    x_case 300 || exit 1
    ;;
  storm)
    mkdir "$WORK/server"
    /usr/bin/python3 "$HERE/survey_pixels.py" picture "$WORK/server/tile.jpg" || fail "no survey picture"
    echo "html cut gzip redirect" > "$WORK/server/tile-answers"
    start_server
    # The survey on from the start, the image service, a plain sky, and a
    # zoom step of 2 so that four presses narrow the field under 0.08 rad.
    printf '%s%s\r\n[DSS Settings]\r\nOn=True\r\nServer=3\r\nMode=1\r\nOptions=1\r\n' "$SETTINGS" \
      $'Landscape=False\r\nShow Milk Way=False\r\nDeep Sky Objects=False\r\nSky=False\r\nZoom Value=2.0000000000\r\n' \
      > "$PROGRAM/nuvarine.ini"
    cat > "$WORK/inner.sh" <<'INNER'
start_planetarium
activate "$WIN"
xdotool key --window "$WIN" KP_Add KP_Add KP_Add KP_Add
wait_for 'awk -v f="$(status field)" "BEGIN { exit !(f > 0 && f < 0.08) }"' 30 ||
  fail "four zoom steps of 2 do not narrow the field under 0.08 rad"
wait_for '[ -s "$WORK/server/tiles.log" ]' 60 || fail "no survey tile is requested at the narrow field"
# Thirty seconds of the bad server: without pauses the slots ask tens of
# times a second; with them, a handful of times in all.
sleep 30
asked=$(wc -l < "$WORK/server/tiles.log")
settle
echo "tile requests in 30 s: $asked"
[ "$asked" -le 20 ] || fail "$asked tile requests in 30 s against a server that answers badly"
wait_for '[ "$(boxes "answers badly")" -ge 1 ]' 20 || fail "nothing says that the server answers badly"
[ "$(boxes "answers badly")" = 1 ] || fail "the bad server is complained of more than once"
ls "$WORK/program/cache/DSS" | grep -q '\.jpg$' && fail "a bad answer reached the cache"
close_program
echo "requests bounded"
INNER
    x_case 300 || exit 1
    ;;
  store-full)
    mkdir "$WORK/config"
    mount -t tmpfs -o size=64k,mode=700 nuvarine-test "$WORK/config" || { echo "SKIP: no tmpfs can be mounted"; exit 77; }
    mkdir "$WORK/config/Nuvarine2"
    printf '[Software\\Nuvarine2 Application\\nuvarine2\\Recent File List]\nFile1=/home/observer/charts/orion.ini\nFile2=/home/observer/charts/lyra.ini\n\n[Software\\Nuvarine2 Application\\nuvarine2\\Settings]\nPreviewPages=1\nWindowPlacement=0 0 1280 800\n' \
      > "$WORK/config/Nuvarine2/registry.ini"
    cp "$WORK/config/Nuvarine2/registry.ini" "$WORK/store-before"
    dd if=/dev/zero of="$WORK/config/filler" bs=1k 2>/dev/null
    [ "$(df --output=avail "$WORK/config" | tail -1 | tr -d ' ')" = 0 ] || fail "the small disk is not full"
    run_once first
    cmp -s "$WORK/config/Nuvarine2/registry.ini" "$WORK/store-before" ||
      fail "the store changed on a full disk: $(wc -c < "$WORK/config/Nuvarine2/registry.ini") bytes"
    [ "$(ls -A "$WORK/config/Nuvarine2")" = registry.ini ] || fail "files left beside the store: $(ls -A "$WORK/config/Nuvarine2")"
    # With room again, the start's date is written.
    rm -f "$WORK/config/filler"
    run_once second
    grep -q '^\[Software\\Nuvarine2\]' "$WORK/config/Nuvarine2/registry.ini" || fail "the store is not written with room"
    grep -q '^File2=/home/observer/charts/lyra.ini' "$WORK/config/Nuvarine2/registry.ini" || fail "the store lost its keys"
    ;;
  store-link)
    unset HOME XDG_CONFIG_HOME
    PER_USER=$TMPDIR/nuvarine-$(id -u)
    mkdir "$WORK/victim"
    echo "another account's file" > "$WORK/victim/registry.ini.tmp"
    cp "$WORK/victim/registry.ini.tmp" "$WORK/victim-before"
    plants=(link open)
    [ "$(id -u)" -eq 0 ] && plants+=(foreign)
    for plant in "${plants[@]}"; do
      rm -rf "$PER_USER"
      case $plant in
        link) ln -s "$WORK/victim" "$PER_USER"; reason="not a folder" ;;
        open) mkdir -m 777 "$PER_USER" && chmod 777 "$PER_USER"; reason="others can write in it" ;;
        foreign) mkdir -m 700 "$PER_USER" && chown 65534:65534 "$PER_USER"; reason="belongs to another account" ;;
      esac
      run_once "$plant"
      grep -q "settings store is not kept.*$PER_USER.*$reason" "$WORK/$plant.err" ||
        fail "the refused store is not told for a $plant folder"
      grep -q "^messagebox=.*per-user settings will not be kept" "$WORK/$plant.status" ||
        fail "no box tells that the store is not kept ($plant)"
      cmp -s "$WORK/victim/registry.ini.tmp" "$WORK/victim-before" || fail "the planted link's target was written ($plant)"
      [ "$(ls -A "$WORK/victim")" = registry.ini.tmp ] || fail "files written through the link: $(ls -A "$WORK/victim")"
      [ "$plant" = link ] || [ -z "$(ls -A "$PER_USER")" ] || fail "files written in the $plant folder: $(ls -A "$PER_USER")"
    done
    # A sound private folder holds the store, readable by its owner only.
    rm -rf "$PER_USER"
    run_once private
    grep -q "settings store" "$WORK/private.err" && fail "the private folder is refused"
    [ "$(stat -c %a "$PER_USER")" = 700 ] || fail "the private folder is open to others"
    [ "$(stat -c %a "$PER_USER/registry.ini")" = 600 ] || fail "the store is readable by others"
    grep -q '^\[Software\\Nuvarine2\]' "$PER_USER/registry.ini" || fail "the store is not written"
    ;;
  settings-damaged)
    # The observation block lacks its pressure: the designed reading stops
    # there, and the user's other keys must survive the exit somewhere.
    printf '[Observation Settings]\r\nLatitude=48.8566000000\r\nLongitude=-2.3522000000\r\nUTCP=1.0000000000\r\nTemperature=10.0000000000\r\nElevation=35.0000000000\r\n\r\n\r\n[Application Settings]\r\nZoom Value=3.5000000000\r\nEdit tips at startup=False\r\n\r\n\r\n[Fonts and colors]\r\nGrids color=1234567\r\n\r\n\r\n[Comets]\r\nNumber of comets=1\r\nComets nb 0=1P/Halley\r\n' \
      > "$PROGRAM/nuvarine.ini"
    { printf 'Num=11\r\nNumCCD=0\r\nNumDivers=0\r\n'
      for i in $(seq 1 11); do printf '\r\n[Oculaire %d]\r\nFT=%d\r\nFO=1200\r\nCA=52\r\nDescription=Eyepiece %d\r\n' $i $((i + 3)) $i; done
    } > "$PROGRAM/oculaires.ini"
    cp "$PROGRAM/nuvarine.ini" "$WORK/settings-before"
    cp "$PROGRAM/oculaires.ini" "$WORK/optics-before"
    # Sessions killed before their exit: each start finds the same files
    # and keeps them beside, once.
    for killed in 1 2; do
      start "killed$killed"
      pid=$LAST_PID
      wait_frames "killed$killed"
      kill -9 "$pid"
      wait "$pid" 2>/dev/null
    done
    run_once first
    cmp -s "$PROGRAM/nuvarine.ini.bak" "$WORK/settings-before" || fail "no copy of the settings file read in part"
    cmp -s "$PROGRAM/oculaires.ini.bak" "$WORK/optics-before" || fail "no copy of the optics file read in part"
    grep -q "settings file .*nuvarine.ini could not be read whole.*Pressure.*kept in .*nuvarine.ini.bak" "$WORK/first.err" ||
      fail "the settings file's copy is not told"
    grep -q "optics file .*oculaires.ini could not be read whole.*kept in .*oculaires.ini.bak" "$WORK/first.err" ||
      fail "the optics file's copy is not told"
    tr -d '\r' < "$PROGRAM/oculaires.ini" > "$WORK/optics-after"
    grep -qx 'Num=10' "$WORK/optics-after" || fail "the optics file lost its eyepieces: $(head -3 "$WORK/optics-after")"
    for i in 1 10; do
      awk -v s="[Oculaire $i]" -v ft="FT=$((i + 3)).0000000000" '$0 == s { on = 1; next } /^\[/ { on = 0 }
        on && $0 == ft { found = 1 } END { exit !found }' "$WORK/optics-after" || fail "eyepiece $i was not kept"
    done
    # The files now read whole: the next exit keeps no further copy and says nothing.
    run_once second
    [ ! -e "$PROGRAM/nuvarine.ini.bak2" ] && [ ! -e "$PROGRAM/oculaires.ini.bak2" ] || fail "a second copy was kept"
    grep -q "could not be read whole" "$WORK/second.err" && fail "the whole files are still said to be read in part"
    ;;
  settings-out-of-range)
    # A person's settings, as the older time and place dialog wrote them with
    # 90 deg 30 min N: that one value is lost, every other key is read (the
    # place's other values, the mode, the names) and kept at the exit, the
    # file as it was is kept beside it, and a box says so at the start.
    printf '[Observation Settings]\r\nLatitude=90.5000000000\r\nLongitude=-2.3522000000\r\nUTCP=1.0000000000\r\nPressure=1013.2500000000\r\nTemperature=10.0000000000\r\nElevation=35.0000000000\r\n\r\n\r\n[Application Settings]\r\nMagnitude0=107.0000000000\r\nStars Names=True\r\nConstellations Names=True\r\nPlanetarium=True\r\nZoom Value=1.0099999905\r\nEdit tips at startup=False\r\nEdit alerts at startup=False\r\nShow alert about time zone=False\r\nMoon scale factor=0.0099999998\r\n' \
      > "$PROGRAM/nuvarine.ini"
    cp "$PROGRAM/nuvarine.ini" "$WORK/settings-before"
    start first
    pid=$LAST_PID
    wait_frames first
    [ "$(status first mode)" = planetarium ] || fail "the mode was not read: $(status first mode)"
    set -- $(status first observer)
    [ "${1:-}" = 44.833333 ] && [ "${2:-}" = -2.352200 ] && [ "${3:-}" = 35.00 ] ||
      fail "the place is $(status first observer), not Paris's longitude and elevation at the default latitude"
    grep -q '^messagebox=.*nuvarine.ini could not be read whole.*"Latitude".*kept in .*nuvarine.ini.bak' "$WORK/first.status" ||
      fail "no box names the value lost and the copy kept: $(grep '^messagebox=' "$WORK/first.status")"
    cmp -s "$PROGRAM/nuvarine.ini.bak" "$WORK/settings-before" || fail "the file as it was is not kept beside"
    close "$pid"
    ini=$(tr -d '\r' < "$PROGRAM/nuvarine.ini")
    for line in Latitude=44.8333333333 Longitude=-2.3522000000 UTCP=1.0000000000 Elevation=35.0000000000 \
                Planetarium=True "Stars Names=True" "Constellations Names=True" Magnitude0=107.0000000000 \
                "Zoom Value=1.0099999905" "Moon scale factor=0.0099999998"; do
      grep -qx "$line" <<< "$ini" || fail "the settings file lost $line: $(grep "^${line%%=*}=" <<< "$ini")"
    done
    # Read whole now: no box, no further copy.
    run_once second
    grep -q '^messagebox=.*settings file' "$WORK/second.status" &&
      fail "the settings file is still said to be read in part: $(grep '^messagebox=' "$WORK/second.status")"
    [ ! -e "$PROGRAM/nuvarine.ini.bak2" ] || fail "a second copy was kept"
    [ "$(tr -d '\r' < "$PROGRAM/nuvarine.ini")" = "$ini" ] || fail "the second exit changed the settings"
    ;;
  settings-unwritable)
    cp "$PROGRAM/nuvarine.ini" "$WORK/settings-before"
    mount --bind "$PROGRAM" "$PROGRAM" && mount -o remount,bind,ro "$PROGRAM" ||
      { echo "SKIP: no read-only mount can be made"; exit 77; }
    run_once first
    # The reason is the system's own text, in the user's language (the suite runs in French).
    grep -q "settings could not be saved in $PROGRAM/nuvarine.ini: ." "$WORK/first.err" ||
      fail "the unsaved settings are not told"
    # The optics lists' message names the cause as well.
    grep -q "optics lists could not be saved in $PROGRAM/oculaires.ini: ." "$WORK/first.err" ||
      fail "the unsaved optics lists are not told"
    grep "optics lists could not be saved" "$WORK/first.err" | grep -q "it cannot be written" &&
      fail "the unsaved optics lists are told without their cause"
    cmp -s "$PROGRAM/nuvarine.ini" "$WORK/settings-before" || fail "the settings file changed"
    umount "$PROGRAM"
    ;;
  settings-link)
    # A person keeps the settings file with their own files, linked from the
    # install folder: the exit writes the file the link names, beside it.
    DOT=$WORK/dotfiles
    mkdir "$DOT" && mv "$PROGRAM/nuvarine.ini" "$DOT/nuvarine.ini" && ln -s "$DOT/nuvarine.ini" "$PROGRAM/nuvarine.ini" ||
      fail "cannot make the link"
    run_once first
    [ -L "$PROGRAM/nuvarine.ini" ] && [ "$(readlink "$PROGRAM/nuvarine.ini")" = "$DOT/nuvarine.ini" ] ||
      fail "the link was replaced: $(ls -l "$PROGRAM/nuvarine.ini")"
    ini=$(tr -d '\r' < "$DOT/nuvarine.ini")
    # The place and mode read through the link, and keys only the exit writes.
    for line in Latitude=48.8566000000 Planetarium=True "Edit tips at startup=False" "Zoom Value=.*" "Proxy name=.*"; do
      grep -qx "$line" <<< "$ini" || fail "the linked file lacks $line"
    done
    grep -q "settings could not be saved" "$WORK/first.err" && fail "the save through the link is said to fail"
    ls -A "$DOT" | grep -q 'part-' && fail "temporaries left beside the linked file: $(ls -A "$DOT")"
    # A link to nothing: kept as it is, nothing made at its end, and told.
    rm "$DOT/nuvarine.ini"
    run_once second
    [ -L "$PROGRAM/nuvarine.ini" ] && [ "$(readlink "$PROGRAM/nuvarine.ini")" = "$DOT/nuvarine.ini" ] ||
      fail "the link to nothing was replaced: $(ls -l "$PROGRAM/nuvarine.ini")"
    [ -z "$(ls -A "$DOT")" ] || fail "files made beside the link's end: $(ls -A "$DOT")"
    grep -q "settings could not be saved in $PROGRAM/nuvarine.ini: it is a symbolic link to $DOT/nuvarine.ini, which does not exist; the link is left as it is" \
      "$WORK/second.err" || fail "the link left alone is not told: $(grep nuvarine.ini "$WORK/second.err")"
    ;;
  leftovers)
    CONFIG=$XDG_CONFIG_HOME/Nuvarine2
    mkdir -p "$CONFIG"
    persons=(nuvarine.ini.Backup nuvarine.ini.old123 nuvarine.ini.2026v1 nuvarine.ini.Xy12Ab nuvarine.ini.backup
             oculaires.ini.Ab12Cd oculaires.ini.Backup notes.ini.Backup villes.dat.old123 donnees/cometes2.dat.Backup)
    left=(nuvarine.ini.part-Qw12Er oculaires.ini.part-Xy34Zw notes.ini.part-abcdef textures/CP/CP.ini.part-A1b2C3
          villes.dat.part-000000 donnees/cometes2.dat.part-Ab12Cd textures/nuagestr.jpg.part-Zz9yY8)
    for f in "${persons[@]}" "${left[@]}"; do echo "$f" > "$PROGRAM/$f"; done
    echo registry.ini.Backup > "$CONFIG/registry.ini.Backup"
    echo registry.ini.part-Q1w2E3 > "$CONFIG/registry.ini.part-Q1w2E3"
    # Another copy's save of the optics file, still at work: its writer holds
    # the lock on its temporary (one process, ended by the clean-up above).
    held=$PROGRAM/oculaires.ini.part-Held01
    python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a")
fcntl.flock(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(600)' "$held" "$WORK/held" &
    PIDS+=($!)
    for i in $(seq 1 100); do [ -e "$WORK/held" ] && break; sleep 0.1; done
    [ -e "$WORK/held" ] || fail "the stand-in writer takes no lock"
    run_once first
    for f in "${persons[@]}"; do
      [ "$(cat "$PROGRAM/$f" 2>/dev/null)" = "$f" ] || fail "$f, a person's file, was removed or changed"
    done
    [ "$(cat "$CONFIG/registry.ini.Backup" 2>/dev/null)" = registry.ini.Backup ] ||
      fail "registry.ini.Backup, a person's file, was removed or changed"
    [ -e "$held" ] || fail "the temporary of a save still at work was removed"
    # Nothing else under the mark: neither the leftovers nor the exit's own saves.
    shopt -s globstar nullglob
    marked=()
    for f in "$PROGRAM"/**/*.part-* "$CONFIG"/*.part-*; do [ "$f" = "$held" ] || marked+=("$f"); done
    [ ${#marked[@]} = 0 ] || fail "temporaries left: ${marked[*]}"
    ;;
  optics-damaged)
    # A hand edit gone wrong on the first line of an optics file holding three
    # eyepieces, a camera and a finder, then a file of random bytes: each is
    # copied beside itself before the exit writes it, the user is told, and
    # the records that were there are kept.
    records=$'NumCCD=1\r\nNumDivers=1\r\n\r\n\r\n[Oculaire 1]\r\nFT=25.0000000000\r\nFO=1000.0000000000\r\nCA=52.0000000000\r\nDescription=Plossl 25\r\n\r\n\r\n[Oculaire 2]\r\nFT=10.0000000000\r\nFO=1000.0000000000\r\nCA=68.0000000000\r\nDescription=Wide 10\r\n\r\n\r\n[Oculaire 3]\r\nFT=6.0000000000\r\nFO=1000.0000000000\r\nCA=82.0000000000\r\nDescription=Ultra 6\r\n\r\n\r\n[CCD 1]\r\nLO=0.8000000000\r\nLA=0.6000000000\r\nType=2.0000000000\r\nDescription=Camera\r\n\r\n\r\n[Divers 1]\r\nD=5.0000000000\r\nDescription=Finder\r\n'
    n=0
    for first in "" $'Num=x3\r\n'; do
      n=$((n + 1))
      rm -f "$PROGRAM"/oculaires.ini*
      printf '%s%s' "$first" "$records" > "$PROGRAM/oculaires.ini"
      cp "$PROGRAM/oculaires.ini" "$WORK/optics-before"
      run_once "count$n"
      cmp -s "$PROGRAM/oculaires.ini.bak" "$WORK/optics-before" || fail "no copy of the optics file with a bad count ($n)"
      grep -q "optics file .*oculaires.ini could not be read whole.*\"Num\".*kept in .*oculaires.ini.bak" "$WORK/count$n.err" ||
        fail "the optics file's copy is not told ($n)"
      grep -q "^messagebox=.*optics file .*could not be read whole.*kept in .*oculaires.ini.bak" "$WORK/count$n.status" ||
        fail "no box tells the user at the start ($n)"
      tr -d '\r' < "$PROGRAM/oculaires.ini" > "$WORK/optics-after"
      grep -qx 'Num=3' "$WORK/optics-after" || fail "the optics file lost its eyepieces ($n): $(head -3 "$WORK/optics-after")"
      for want in "[Oculaire 3]" "FT=6.0000000000" "Description=Ultra 6" "[CCD 1]" "Description=Camera" "[Divers 1]" "D=5.0000000000"; do
        grep -qxF "$want" "$WORK/optics-after" || fail "the optics file lost \"$want\" ($n)"
      done
    done
    # The file now reads whole: the next exit keeps no further copy and says nothing.
    run_once whole
    [ ! -e "$PROGRAM/oculaires.ini.bak2" ] || fail "a second copy was kept"
    grep -q "could not be read whole" "$WORK/whole.err" && fail "the whole file is still said to be read in part"
    # A hundred random bytes.
    rm -f "$PROGRAM"/oculaires.ini*
    head -c 100 /dev/urandom > "$PROGRAM/oculaires.ini"
    cp "$PROGRAM/oculaires.ini" "$WORK/optics-before"
    run_once noise
    cmp -s "$PROGRAM/oculaires.ini.bak" "$WORK/optics-before" || fail "no copy of the random optics file"
    grep -q "optics file .*oculaires.ini could not be read whole.*kept in .*oculaires.ini.bak" "$WORK/noise.err" ||
      fail "the random optics file's copy is not told"
    ;;
  numbers-none)
    # An eyepiece whose focal length is "inf" beside a whole one, a finder of
    # "1e999" degrees; a picture whose scale is "1e999" and one whose object
    # number is "nan".
    printf 'Num=2\r\nNumCCD=0\r\nNumDivers=1\r\n\r\n\r\n[Oculaire 1]\r\nFT=inf\r\nFO=1000.0000000000\r\nCA=52.0000000000\r\nDescription=Plossl 25\r\n\r\n\r\n[Oculaire 2]\r\nFT=10.0000000000\r\nFO=1000.0000000000\r\nCA=68.0000000000\r\nDescription=Wide 10\r\n\r\n\r\n[Divers 1]\r\nD=1e999\r\nDescription=Finder\r\n' \
      > "$PROGRAM/oculaires.ini"
    pictures=$PROGRAM/textures/CP/CP.ini
    [ -f "$pictures" ] || fail "the install folder has no picture placement file"
    before=$(grep -c '^\[Object number' "$pictures")
    awk '/^\[Object number 0\]/ { s = 0 } /^\[Object number 1\]/ { s = 1 } /^\[Object number 2\]/ { s = 2 }
         s == 0 && /^Scale=/ { print "Scale=1e999\r"; next } s == 1 && /^Number=/ { print "Number=nan\r"; next }
         { print }' "$pictures" > "$WORK/pictures-bad" && cp "$WORK/pictures-bad" "$pictures"
    second_file=$(awk '/^\[Object number 2\]/ { s = 1; next } s && /^File=/ { sub(/\r$/, ""); print substr($0, 6); exit }' "$pictures")
    cp "$PROGRAM/oculaires.ini" "$WORK/optics-before"
    run_once first
    grep -q '^messagebox=.*optics file .*oculaires.ini could not be read whole.*"FT" of "Oculaire 1".*"D" of "Divers 1".*kept in .*oculaires.ini.bak' "$WORK/first.status" ||
      fail "no box names the optics values not taken: $(grep '^messagebox=' "$WORK/first.status")"
    grep -q '^messagebox=.*picture placement file .*CP.ini could not be read whole.*"Number" of "Object number 1".*left out.*"Scale" of "Object number 0".*kept in .*CP.ini.bak' "$WORK/first.status" ||
      fail "no box names the picture values not taken: $(grep '^messagebox=' "$WORK/first.status")"
    cmp -s "$PROGRAM/oculaires.ini.bak" "$WORK/optics-before" || fail "no copy of the optics file"
    cmp -s "$pictures.bak" "$WORK/pictures-bad" || fail "no copy of the picture placement file"
    # The exit wrote the lists with the values not taken as 0, every other value kept.
    tr -d '\r' < "$PROGRAM/oculaires.ini" > "$WORK/optics-after"
    for want in Num=2 NumDivers=1 "[Oculaire 1]" FT=0.0000000000 "Description=Plossl 25" "[Oculaire 2]" FT=10.0000000000 \
                CA=68.0000000000 "[Divers 1]" D=0.0000000000 Description=Finder; do
      grep -qxF "$want" "$WORK/optics-after" || fail "the optics file lost \"$want\""
    done
    # The picture list in use took the file's place: the picture left out is
    # gone, the scale is 1, the others are as they were.
    tr -d '\r' < "$pictures" > "$WORK/pictures-after"
    [ "$(grep -c '^\[Object number' "$WORK/pictures-after")" = $((before - 1)) ] || fail "the picture list lost more than one picture"
    awk '/^\[Object number 0\]/ { s = 1; next } /^\[/ { s = 0 } s && $0 == "Scale=1.0000000000" { f = 1 } END { exit !f }' \
      "$WORK/pictures-after" || fail "the scale not taken is not 1"
    awk -v f="File=$second_file" '/^\[Object number 1\]/ { s = 1; next } /^\[/ { s = 0 } s && $0 == f { ok = 1 } END { exit !ok }' \
      "$WORK/pictures-after" || fail "the picture after the one left out did not move up"
    grep -qiE '=(inf|nan|1e999)$' "$WORK/pictures-after" "$WORK/optics-after" && fail "a value that is none was written back"
    # Whole now: the next start says nothing and keeps no further copy.
    run_once second
    grep -q "could not be read whole" "$WORK/second.err" && fail "the files are still said to be read in part"
    [ ! -e "$PROGRAM/oculaires.ini.bak2" ] && [ ! -e "$pictures.bak2" ] || fail "a second copy was kept"
    ;;
  *) fail "unknown case" ;;
esac
echo "PASS: $CASE"
