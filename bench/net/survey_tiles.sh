#!/usr/bin/env bash
# Memory and answer time of the real program while a page of survey tiles
# arrives, under a virtual X server at 1280 x 800, against a stand-in survey
# server on 127.0.0.1 (tile_server.py beside this script): the Paris sky
# zoomed under 0.08 rad with the dynamic survey function on (image service,
# JPEG answers), for SECONDS seconds after the first tile is asked for.
#  - real:  photographs as the image service sends them, 2000 x 2000 JPEGs
#           of a dark sky with stars;
#  - bombs: the four hostile pictures of tests/net/data/hostile in turn, a
#           177-byte JPEG, an OS/2 bitmap, a 1-bit PCX and an RLE8 bitmap
#           whose headers claim 16384 x 16384 to 8000 x 8000 pixels.
# Each line gives the case, the tiles asked for, cached and shown, the peak
# resident memory (VmHWM of /proc/<pid>/status) and the longest gap between
# two frames (the status file's longestframems, read every 0.1 s; it is the
# time the window did not answer).
#   bench/net/survey_tiles.sh <install folder, e.g. build/Nuvarine2> [seconds] [program]
# With a third argument, that executable runs in place of the install
# folder's (an older build, for a figure before a change).
set -u
PROGRAM_DIR=$(realpath "$1")
SECONDS_PER_CASE=${2:-60}
OTHER_PROGRAM=${3:+$(realpath "$3")}
BENCH=$(cd "$(dirname "$0")" && pwd)
HERE=$(cd "$BENCH/../../tests/e2e" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool python3:python3 awk:mawk || exit 1
require_python numpy:python3-numpy PIL:python3-pil || exit 1
new_work_folder || exit 1
export WORK HERE BENCH PYTHON PROGRAM_DIR SECONDS_PER_CASE OTHER_PROGRAM

# The two pages of answers.
mkdir -p "$WORK/real/tiles" "$WORK/bombs/tiles"
"$PYTHON" - "$WORK/real/tiles" <<'PY' || { echo "cannot make the real tiles"; exit 1; }
import sys
import numpy
from PIL import Image
for k in range(3):
    rng = numpy.random.default_rng(k)
    sky = rng.normal(50, 6, (2000, 2000))
    for x, y, r in zip(rng.integers(0, 2000, 400), rng.integers(0, 2000, 400), rng.uniform(1, 5, 400)):
        sky[max(0, y - 6):y + 6, max(0, x - 6):x + 6] += 200 * numpy.exp(
            -((numpy.arange(max(0, y - 6), min(2000, y + 6))[:, None] - y) ** 2 +
              (numpy.arange(max(0, x - 6), min(2000, x + 6))[None, :] - x) ** 2) / (r * r))
    Image.fromarray(numpy.clip(sky, 0, 255).astype(numpy.uint8), "L").save(f"{sys.argv[1]}/real-{k}.jpg", "JPEG",
                                                                            quality=85)
PY
cp "$BENCH/../../tests/net/data/hostile/"{picture-claims-16384-square.jpg,tile-os2-bitmap-claims-16384-square.bmp,tile-pcx-1bit-claims-42-megapixels.pcx,tile-bmp-rle8-claims-64-megapixels.bmp} \
  "$WORK/bombs/tiles/" || exit 1

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
fail() { echo "$*"; [ -n "${PID:-}" ] && kill -9 "$PID" 2>/dev/null; [ -n "${SERVER:-}" ] && kill "$SERVER" 2>/dev/null; exit 1; }
kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status" 2>/dev/null; }
run_case() {  # <case folder>
  local page=$1 case=${1##*/}
  rm -rf "$WORK/program" "$page/tiles.log" "$page/port"
  make_program_tree "$PROGRAM_DIR" "$WORK/program" || fail "cannot copy the install folder"
  if [ -n "$OTHER_PROGRAM" ]; then rm -f "$WORK/program/nuvarine2" && cp "$OTHER_PROGRAM" "$WORK/program/nuvarine2"; fi
  /usr/bin/python3 "$BENCH/tile_server.py" "$page/port" "$page" &
  SERVER=$!
  for i in $(seq 1 100); do [ -s "$page/port" ] && break; sleep 0.1; done
  [ -s "$page/port" ] || fail "the stand-in server does not start"
  local host=127.0.0.1:$(cat "$page/port")
  printf 'testHost=%s\nsurveyHost1=%s\nsurveyHost2=%s\nsurveyHost3=%s\n' "$host" "$host" "$host" "$host" \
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
  start_program program --within 120
  local win=$WIN
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  local before
  before=$(kb "$PID" VmHWM)
  xdotool key --window "$win" KP_Add KP_Add KP_Add KP_Add
  wait_for 'awk -v f="$(status field)" "BEGIN { exit !(f > 0 && f < 0.08) }"' 60 || fail "$case: the field does not narrow"
  wait_for '[ -s "$page/tiles.log" ]' 60 || fail "$case: no tile is asked for"
  # The window's answer time: the longest frame gap of each status write.
  local end=$((SECONDS + SECONDS_PER_CASE)) gap=0 g
  while [ $SECONDS -lt $end ] && kill -0 "$PID" 2>/dev/null; do
    g=$(status longestframems)
    gap=$(awk -v a="$gap" -v b="${g:-0}" 'BEGIN { print (b > a ? b : a) }')
    sleep 0.1
  done
  kill -0 "$PID" 2>/dev/null || fail "$case: the program ended (see $WORK/program.log)"
  # A frame held at the end of the period counts too: the gap is read once
  # the window has drawn again (or, at most a minute later, is that long).
  local frames since=$SECONDS
  frames=$(status frames)
  while [ "$(status frames)" = "$frames" ] && [ $((SECONDS - since)) -lt 60 ]; do sleep 0.1; done
  local waited=$((SECONDS - since))
  for i in $(seq 1 10); do
    g=$(status longestframems)
    gap=$(awk -v a="$gap" -v b="${g:-0}" 'BEGIN { print (b > a ? b : a) }')
    sleep 0.1
  done
  [ "$waited" -ge 60 ] && gap=$(awk -v a="$gap" 'BEGIN { print (a > 60000 ? a : 60000) }')
  local peak asked cached shown
  peak=$(kb "$PID" VmHWM)
  asked=$(wc -l < "$page/tiles.log")
  cached=$(ls "$WORK/program/cache/DSS" 2>/dev/null | grep -c '\.jpg$')
  shown=$(status surveytiles)
  kill -TERM "$PID"
  for i in $(seq 1 150); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
  kill -9 "$PID" 2>/dev/null
  wait "$PID" 2>/dev/null
  kill "$SERVER" 2>/dev/null
  wait "$SERVER" 2>/dev/null
  SERVER=
  printf '%-6s tiles asked %3d, cached %3d, shown %3d; peak memory %4d MB (%4d MB before the tiles); longest frame gap %6.0f ms\n' \
    "$case" "$asked" "$cached" "${shown:-0}" $((peak / 1024)) $((before / 1024)) "$gap"
}
echo "survey tiles for $SECONDS_PER_CASE s${OTHER_PROGRAM:+ with $OTHER_PROGRAM}:"
run_case "$WORK/real"
run_case "$WORK/bombs"
INNER
run_in_x_server $((SECONDS_PER_CASE * 2 + 600)) 1280x800 "$WORK/inner.sh"
