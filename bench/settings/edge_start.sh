#!/usr/bin/env bash
# The start of the real program with every settings key at an end of its
# range, against the defaults: milliseconds to the first presented frame and
# peak resident memory (from the status file), under a virtual X server at
# 1920 x 1080 (llvmpipe, presenting included). The settings files are written
# from the program's key table by bench_settings_edges: the defaults, every
# number at its low end (label fonts -1000 ...), every number at its high end
# (label fonts 1000 ...); each in the solar system (the default mode) and in
# the planetarium. Each case starts RUNS times (3 by default); the last
# column is the median.
#   bench/settings/edge_start.sh <install folder, e.g. build/Nuvarine2> <bench_settings_edges> [runs]
set -u
PROGRAM_DIR=$(realpath "$1")
EDGES=$(realpath "$2")
RUNS=${3:-3}
HERE=$(cd "$(dirname "$0")/../../tests/e2e" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb xdotool:xdotool faketime:faketime awk:mawk sort:coreutils || exit 1
[ -x "$EDGES" ] || { echo "no settings writer: $EDGES"; exit 1; }
new_work_folder || exit 1
for end in defaults low high; do
  for mode in solar planetarium; do
    "$EDGES" "$WORK/$end-$mode.ini" "$end" $([ $mode = planetarium ] && echo planetarium) > /dev/null || exit 1
  done
done
export WORK HERE PROGRAM_DIR RUNS

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for end in defaults low high; do
  for mode in solar planetarium; do
    : > "$WORK/ms" && : > "$WORK/mb"
    for run in $(seq 1 "$RUNS"); do
      rm -rf "$WORK/program"
      start_program program --settings "$WORK/$end-$mode.ini" --faketime "@2024-01-15 21:00:00" --within 300 --frames 3
      wait_for '[ "$(status firstpresentms)" -gt 0 ] 2>/dev/null' 60
      # The peak of the first seconds, the fonts and textures made.
      sleep 3
      ms=$(status firstpresentms); kb=$(status peakkb)
      echo "$ms" >> "$WORK/ms"; echo $((kb / 1024)) >> "$WORK/mb"
      printf '%-9s %-12s run %d: first frame after %6d ms, peak memory %5d MB\n' "$end" "$mode" "$run" "$ms" $((kb / 1024))
      kill -TERM "$PID"
      wait_for '! kill -0 "$PID" 2>/dev/null' 60
      wait "$PID" 2>/dev/null
    done
    printf '%-9s %-12s median: first frame after %6d ms, peak memory %5d MB\n' "$end" "$mode" \
      "$(median < "$WORK/ms")" "$(median < "$WORK/mb")"
  done
done
INNER
run_in_x_server 7200 1920x1080 "$WORK/inner.sh"
