#!/usr/bin/env bash
# Frames per second and the longest frame of the real program drawing the
# solar system at 1920 x 1080 under a virtual X server (llvmpipe, presenting
# included), every body, option and label on (names, satellites, asteroids,
# comets, orbits, atmospheres, cloud shadows, relief, reflections): the full
# solar-system view, the Earth and the Moon close, Saturn with its rings and
# moons, Jupiter with its moons (2024-01-17 18:00 UT).
#   bench/bodies/body_frames.sh <install folder, e.g. build/Nuvarine2> [seconds per view]
# The texture-level switch is measured by bench_body_textures.
set -u
PROGRAM_DIR=$(realpath "$1")
SECONDS_PER_VIEW=${2:-10}
HERE=$(cd "$(dirname "$0")/../../tests/e2e" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool faketime:faketime awk:mawk || exit 1
new_work_folder || exit 1
export WORK HERE PROGRAM_DIR SECONDS_PER_VIEW

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
settings() {
  cat <<INI
$(observation_settings 48.8566000000 -2.3522000000)
[Application Settings]
Planetarium=False
Planets Names=True
Show satellites names=True
Compute satellites positions=True
Show asteroids=True
Show Comets=True
Asteroids=True
Comets=True
Show orbits=True
Show Milk Way=True
Sky=True
Sky2000=True
Status line=True
Edit tips at startup=False
Edit alerts at startup=False
Show alert about time zone=False
[3D Settings]
Texture level=2
Bump mapping=1
LensFlare=True
Reflection=True
Atmospheres=True
Cloud shadows=True
MipMapping=True
INI
}
start_program program --settings <(settings) --faketime "@2024-01-17 18:00:00" --within 120
keys() { xdotool windowfocus --sync "$WIN" 2>/dev/null; xdotool key --delay 300 "$@"; }
close_dialog() { wait_for '[ -n "$(status dialog)" ]' 10 && xdotool key Escape; wait_for '[ -z "$(status dialog)" ]' 10; }
measure() {  # label: frames per second over the period, longest frame seen in it
  sleep 3
  local f0 t0 f1 t1 worst=0 w last=""
  f0=$(status frames); t0=$(date +%s.%N)
  local end=$((SECONDS + SECONDS_PER_VIEW))
  while [ $SECONDS -lt $end ]; do
    # Each report holds the longest frame since the one before.
    if [ "$(status clockms)" != "$last" ]; then
      last=$(status clockms); w=$(status longestframems)
      worst=$(awk -v a="$worst" -v b="${w:-0}" 'BEGIN { print (b > a ? b : a) }')
    fi
    sleep 0.05
  done
  f1=$(status frames); t1=$(date +%s.%N)
  awk -v l="$1" -v a="$f0" -v b="$f1" -v s="$t0" -v e="$t1" -v w="$worst" -v bt="$(status bodytextures)" \
    -v bm="$(status bodymeshes)" \
    'BEGIN { printf "%-34s %6.1f frames/s  longest frame %6.1f ms  (%d textures, %d meshes)\n", l, (b - a) / (e - s), w, bt, bm }'
}
# View > Full screen mode: the view covers the 1920 x 1080 screen.
keys alt+v f; sleep 2
echo "view $(status backbuffer)"
measure "Earth and Moon close"
keys alt+o s
measure "full solar system"
keys alt+o p t s; close_dialog; keys z
measure "Saturn with rings and moons"
keys alt+o p j j; close_dialog; keys z
measure "Jupiter with moons"
kill -TERM "$PID"
wait_for '! kill -0 "$PID" 2>/dev/null' 30
wait "$PID" 2>/dev/null
INNER
run_in_x_server 3600 1920x1080 "$WORK/inner.sh"
