#!/usr/bin/env bash
# Frames per second of the real program on the default scene (a new user's
# first start: no settings file) under a virtual X server, the view 1920 x
# 1080 (llvmpipe, frames shown on the view's own window), with nothing captured,
# then while recording a movie of the whole view in full frames and in
# Motion JPEG. Prints each figure, the ratio to the quiet figure and the
# size of the movie.
#   bench/imaging/movie_fps.sh <install folder, e.g. build/Nuvarine2> [seconds per figure]
set -u
PROGRAM_DIR=$(realpath "$1")
SECONDS_PER_FIGURE=${2:-10}
HERE=$(cd "$(dirname "$0")/../../tests/e2e" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool awk:mawk || exit 1
new_work_folder || exit 1
mkdir -m 700 "$WORK/home"
export HOME=$WORK/home WORK HERE PROGRAM_DIR SECONDS_PER_FIGURE

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
start_program program --frames 20 --within 120
# fps <label>: frames counted over the period.
fps() {
  sleep 2
  local f0 t0 f1 t1
  f0=$(status frames); t0=$(date +%s.%N)
  sleep "$SECONDS_PER_FIGURE"
  f1=$(status frames); t1=$(date +%s.%N)
  awk -v a="$f0" -v b="$f1" -v s="$t0" -v e="$t1" 'BEGIN { printf "%.2f", (b - a) / (e - s) }'
}
# record <Down presses in the compressor dialog: 0 full frames, 1 Motion JPEG>
record() {
  xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
  xdotool key alt+f; sleep 0.4; xdotool key m
  wait_for 'shown "Video Compression"' 20 || { echo "no compressor dialog"; exit 1; }
  local d
  d=$(xdotool search --onlyvisible --name "^Video Compression\$" | head -1)
  xdotool windowactivate --sync "$d" 2>/dev/null || xdotool windowfocus --sync "$d"
  sleep 0.3
  [ "$1" = 1 ] && { xdotool key Down; sleep 0.2; }
  xdotool key Return
  wait_for '[ -s "$MOVIE" ]' 20 || { echo "the movie did not start"; exit 1; }
}
stop_recording() {
  xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
  xdotool key F8
  settle 2 30
}
# The main window is sized so that the view is 1920 x 1080 (no window
# manager here, run_in_x_server --bare: the window takes the size it is given).
xdotool windowsize "$WIN" 1920 1080
settle 5 30
for attempt in 1 2 3; do
  read -r w h < <(status backbuffer)
  [ "$w" = 1920 ] && [ "$h" = 1080 ] && break
  read -r ww wh < <(xdotool getwindowgeometry "$WIN" | awk '/Geometry/ { sub("x", " ", $2); print $2 }')
  xdotool windowsize "$WIN" $((ww + 1920 - w)) $((wh + 1080 - h))
  settle 5 30
done
view=$(status backbuffer)
# The first seconds still load textures and catalogues.
sleep 10
echo "default scene, $(status mode), view ${view/ / x } pixels, $SECONDS_PER_FIGURE s a figure"
quiet=$(fps)
# Each movie is removed after its figure, so the next one has the same name.
MOVIE=$WORK/program/video1.avi
results=""
for kind in 0 1; do
  record $kind
  rate=$(fps)
  stop_recording
  results="$results$kind $rate $(stat -c %s "$MOVIE")
"
  rm -f "$MOVIE"
done
quiet2=$(fps)
quietMean=$(awk -v a="$quiet" -v b="$quiet2" 'BEGIN { printf "%.2f", (a + b) / 2 }')
echo "nothing captured:          $quiet and $quiet2 frames/s (before and after the movies): $quietMean"
printf "%s" "$results" | while read -r kind rate bytes; do
  label=$([ "$kind" = 0 ] && echo "full frames" || echo "Motion JPEG")
  awk -v l="$label" -v r="$rate" -v q="$quietMean" -v m="$bytes" \
    'BEGIN { printf "recording, %-12s %6.2f frames/s  (ratio %.2f to the quiet figure; movie %.0f MB)\n", l ":", r, r / q, m / 1048576 }'
done
kill -TERM "$PID"
wait_for '! kill -0 "$PID" 2>/dev/null' 30
INNER
run_in_x_server --bare 3600 2200x1400 "$WORK/inner.sh"
