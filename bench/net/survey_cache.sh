#!/usr/bin/env bash
# Frame rate of the real program zoomed in with the dynamic survey function
# on and the tiles around the view missing, against a cache folder holding 0
# and 100,000 tiles of other parts of the sky (empty files, as a long use
# leaves many), under a virtual X server at 1280 x 800: the Paris sky zoomed
# under 0.08 rad. Then the time the program takes to end after a
# termination request. The tiles are missing in two ways:
#  - stall:   a stand-in survey server on 127.0.0.1 that holds every query
#             without an answer (tile_server.py beside this script, with no
#             tiles to give);
#  - offline: the connection test's address refuses connections, as for a
#             user without a network.
# Each line gives the case, the cache's files, the frames per second over
# SECONDS seconds, the longest frame gap (the status file's longestframems),
# the tiles asked for, and the exit time.
#   bench/net/survey_cache.sh <install folder, e.g. build/Nuvarine2> [seconds] [program] [cache sizes] [cases]
# With a third argument (other than "-"), that executable runs in place of
# the install folder's (an older build, for a figure before a change); the
# fourth is the list of cache sizes ("0 100000" unless given), the fifth the
# list of cases ("stall offline" unless given).
set -u
PROGRAM_DIR=$(realpath "$1")
SECONDS_PER_CASE=${2:-30}
OTHER_PROGRAM=
[ -n "${3:-}" ] && [ "$3" != - ] && OTHER_PROGRAM=$(realpath "$3")
CACHE_SIZES=${4:-0 100000}
CASES=${5:-stall offline}
BENCH=$(cd "$(dirname "$0")" && pwd)
HERE=$(cd "$BENCH/../../tests/e2e" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool python3:python3 awk:mawk || exit 1
new_work_folder || exit 1
export WORK HERE BENCH PROGRAM_DIR SECONDS_PER_CASE OTHER_PROGRAM CACHE_SIZES CASES

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
fail() { echo "$*"; [ -n "${PID:-}" ] && kill -9 "$PID" 2>/dev/null; [ -n "${SERVER:-}" ] && kill "$SERVER" 2>/dev/null; exit 1; }
now() { date +%s.%N; }
run_case() {  # <stall|offline> <cached files>
  local case=$1 files=$2 page=$WORK/stall
  rm -rf "$WORK/program" "$page"
  mkdir -p "$page"
  make_program_tree "$PROGRAM_DIR" "$WORK/program" || fail "cannot copy the install folder"
  if [ -n "$OTHER_PROGRAM" ]; then rm -f "$WORK/program/nuvarine2" && cp "$OTHER_PROGRAM" "$WORK/program/nuvarine2"; fi
  # Tiles of the first two survey servers (the program asks the third), one
  # a degree over the whole sky: never one the view looks for.
  mkdir -p "$WORK/program/cache/DSS"
  /usr/bin/python3 - "$WORK/program/cache/DSS" "$files" <<'PY' || fail "cannot fill the cache"
import os, sys
folder, wanted = sys.argv[1], int(sys.argv[2])
made = 0
for server in (1, 2):
    for ra in range(360):
        for dec in range(-89, 90):
            if made == wanted:
                sys.exit(0)
            sign = "-" if dec < 0 else "+"
            open(os.path.join(folder, "%03d00%c%02d00-%d-1-1.jpg" % (ra, sign, abs(dec), server)), "w").close()
            made += 1
sys.exit(made != wanted)
PY
  /usr/bin/python3 "$BENCH/tile_server.py" "$page/port" "$page" &
  SERVER=$!
  for i in $(seq 1 100); do [ -s "$page/port" ] && break; sleep 0.1; done
  [ -s "$page/port" ] || fail "the stand-in server does not start"
  local host=127.0.0.1:$(cat "$page/port") test
  test=$host
  if [ "$case" = offline ]; then
    # A port just closed: the connection test is refused at once.
    test=127.0.0.1:$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  fi
  printf 'testHost=%s\nsurveyHost1=%s\nsurveyHost2=%s\nsurveyHost3=%s\n' "$test" "$host" "$host" "$host" \
    > "$WORK/program/endpoints.ini"
  observation_settings 48.8566000000 -2.3522000000 35.0000000000 > "$WORK/program/nuvarine.ini"
  cat >> "$WORK/program/nuvarine.ini" <<'INI'

[Application Settings]
Planetarium=True
Landscape=False
Show Milk Way=False
Deep Sky Objects=False
Sky=False
Zoom Value=2.0000000000
Edit tips at startup=False
Edit alerts at startup=False
Show alert about time zone=False

[Update Settings]
Automatic=False

[DSS Settings]
On=True
Server=3
Mode=1
Options=1
INI
  start_program program --within 180
  local win=$WIN
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  xdotool key --window "$win" KP_Add KP_Add KP_Add KP_Add
  wait_for 'awk -v f="$(status field)" "BEGIN { exit !(f > 0 && f < 0.08) }"' 120 || fail "$case, $files files: the field does not narrow"
  [ "$case" = offline ] || wait_for '[ -s "$page/tiles.log" ]' 120 || fail "$case, $files files: no tile is asked for"
  # The frames drawn zoomed in, and the longest gap between two of them.
  local start frames0 gap=0 g
  start=$(now)
  frames0=$(status frames)
  local end=$((SECONDS + SECONDS_PER_CASE))
  while [ $SECONDS -lt $end ] && kill -0 "$PID" 2>/dev/null; do
    g=$(status longestframems)
    gap=$(awk -v a="$gap" -v b="${g:-0}" 'BEGIN { print (b > a ? b : a) }')
    sleep 0.2
  done
  kill -0 "$PID" 2>/dev/null || fail "$case, $files files: the program ended (see $WORK/program.log)"
  local frames1 stop fps asked
  frames1=$(status frames)
  stop=$(now)
  fps=$(awk -v a="$frames0" -v b="$frames1" -v t0="$start" -v t1="$stop" 'BEGIN { printf "%.1f", (b - a) / (t1 - t0) }')
  asked=$(cat "$page/tiles.log" 2>/dev/null | wc -l)
  # The exit: from the termination request to the end of the process.
  local asked_to_end ended
  asked_to_end=$(now)
  kill -TERM "$PID"
  for i in $(seq 1 600); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  ended=$(now)
  kill -0 "$PID" 2>/dev/null && kill -9 "$PID" 2>/dev/null
  wait "$PID" 2>/dev/null
  kill "$SERVER" 2>/dev/null
  wait "$SERVER" 2>/dev/null
  SERVER=
  printf '%-7s %6d cached files: %6.1f frames/s zoomed (longest frame gap %6.0f ms), %3d tiles asked; exit %5.1f s\n' \
    "$case" "$files" "$fps" "$gap" "$asked" "$(awk -v a="$asked_to_end" -v b="$ended" 'BEGIN { print b - a }')"
}
echo "zoomed frame rate with the survey tiles missing, $SECONDS_PER_CASE s a case${OTHER_PROGRAM:+, with $OTHER_PROGRAM}:"
for case in $CASES; do
  for files in $CACHE_SIZES; do run_case "$case" "$files"; done
done
INNER
run_in_x_server $((SECONDS_PER_CASE * 8 + 2400)) 1280x800 "$WORK/inner.sh"
