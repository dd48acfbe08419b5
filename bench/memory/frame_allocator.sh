#!/usr/bin/env bash
# What the allocator costs each frame of the default view (the Earth with its
# atmosphere and clouds, the program started without a settings file) under
# a virtual X server at 1920 x 1080 (llvmpipe, presenting included): the
# software renderer takes and frees megabytes of small blocks at each sphere
# it draws, and a heap whose top is given back to the system after each draw
# is faulted in again at the next.
#
# Each run starts the program, lets it draw for a few seconds, then measures
# over SECONDS seconds (10 by default), from /proc:
#   window_ms   CPU time of the window's thread per presented frame,
#   process_ms  CPU time of the whole process per presented frame,
#   faults      minor page faults of the process per frame (and of the
#               window's thread alone),
# and then, with strace attached to every thread for SECONDS more seconds,
#   brk         brk calls per frame (the program runs slower while traced:
#               the count is per frame all the same).
# RUNS runs (8 by default) on the machine as it is ("quiet"), then RUNS with
# a busy loop on every core beside the program ("busy"); each set ends with
# the median and worst CPU per frame and their ratio.
#   bench/memory/frame_allocator.sh <install folder, e.g. build/Nuvarine2> [runs] [seconds]
set -u
PROGRAM_DIR=$(realpath "$1")
RUNS=${2:-8}
MEASURE=${3:-10}
HERE=$(cd "$(dirname "$0")/../../tests/e2e" && pwd)
. "$HERE/common.sh"
require_programs xvfb-run:xvfb strace:strace faketime:faketime awk:mawk || exit 1
new_work_folder || exit 1
LIBFAKETIME=$(dpkg -L libfaketime 2>/dev/null | grep -m1 'libfaketimeMT\.so\.1$')
export WORK HERE PROGRAM_DIR RUNS MEASURE LIBFAKETIME

cat > "$WORK/inner.sh" <<'INNER'
set -u
. "$HERE/common.sh"
TICK=$(getconf CLK_TCK)
# The CPU times (ticks) and minor faults of a /proc stat file, after the
# command name (which may hold blanks): "utime+stime minflt".
cpu_faults() { sed 's/^.*) //' "$1" 2>/dev/null | awk '{ print $12 + $13, $8 }'; }
# Nanoseconds on a CPU of one thread (the scheduler's account, finer than ticks).
run_ns() { awk '{ print $1 }' "/proc/$PID/task/$1/schedstat" 2>/dev/null; }
# The count of presented frames just as the program writes it anew (it does
# a few times a second), so that the count and the times read with it agree.
fresh_count() {
  local before now end=$((SECONDS + 5))
  before=$(status presented)
  while now=$(status presented); [ "$now" = "$before" ] && [ $SECONDS -lt $end ]; do sleep 0.01; done
  echo "$now"
}
one_run() {  # label
  rm -rf "$WORK/program"
  make_program_tree "$PROGRAM_DIR" "$WORK/program"
  export NUVARINE_STATUS_FILE=$WORK/status
  rm -f "$NUVARINE_STATUS_FILE"
  (cd "$WORK/program" && TZ=UTC LD_PRELOAD=$LIBFAKETIME FAKETIME="@2024-01-15 21:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    exec ./nuvarine2 > "$WORK/log" 2>&1) &
  PID=$!
  wait_for '[ "$(status scene)" = 1 ] && [ "$(status presented)" -gt 30 ] 2>/dev/null' 120 || { echo "no scene"; cat "$WORK/log"; kill -9 "$PID"; return 1; }
  sleep 3  # the textures of the first frames are in, the view is steady
  local f0 w0 p0 m0 t0 f1 w1 p1 m1 t1
  f0=$(fresh_count); w0=$(run_ns "$PID"); read -r p0 m0 < <(cpu_faults "/proc/$PID/stat")
  read -r _ t0 < <(cpu_faults "/proc/$PID/task/$PID/stat")
  sleep "$MEASURE"
  f1=$(fresh_count); w1=$(run_ns "$PID"); read -r p1 m1 < <(cpu_faults "/proc/$PID/stat")
  read -r _ t1 < <(cpu_faults "/proc/$PID/task/$PID/stat")
  # brk calls, every thread traced (-f attaches to all of them).
  local b0 b1 brk
  b0=$(fresh_count)
  timeout -s INT "$MEASURE" strace -f -p "$PID" -e trace=brk -c -o "$WORK/brk" > /dev/null 2>&1
  b1=$(fresh_count)
  brk=$(awk '$NF == "brk" { print $4 }' "$WORK/brk")
  kill -TERM "$PID"
  wait_for '! kill -0 "$PID" 2>/dev/null' 30 || kill -9 "$PID"
  wait "$PID" 2>/dev/null
  awk -v l="$1" -v f="$((f1 - f0))" -v w="$((w1 - w0))" -v p="$((p1 - p0))" -v m="$((m1 - m0))" -v t="$((t1 - t0))" \
    -v tick="$TICK" -v bf="$((b1 - b0))" -v b="${brk:-0}" -v s="$MEASURE" 'BEGIN {
      if (f <= 0) { printf "%-8s no frame presented\n", l; exit }
      printf "%-6s frames %5d fps %5.1f  window_ms %6.2f  process_ms %6.2f  faults %7.1f window_faults %7.1f  brk %6.2f (%d in %d frames)\n",
        l, f, f / s, w / 1e6 / f, p * 1000 / tick / f, m / f, t / f, (bf > 0 ? b / bf : 0), b, bf }' | tee -a "$WORK/results"
}
summary() {  # label
  awk -v l="$1" '$1 == l && $2 == "frames" { for (i = 2; i < NF; ++i) v[$i] = $(i + 1); w[++n] = v["window_ms"]; p[n] = v["process_ms"] }
    function sort(a, k,   i, j, t) { for (i = 2; i <= k; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
    function median(a, k) { return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
    END { if (!n) exit; sort(w, n); sort(p, n)
      printf "%-8s median window_ms %6.2f, worst %6.2f (%.2fx); median process_ms %6.2f, worst %6.2f (%.2fx)\n",
        l, median(w, n), w[n], w[n] / median(w, n), median(p, n), p[n], p[n] / median(p, n) }' "$WORK/results"
}
: > "$WORK/results"
for run in $(seq 1 "$RUNS"); do one_run quiet; done
# A busy loop on every core, for the whole set.
BUSY=()
for c in $(seq 1 "$(nproc)"); do (while :; do :; done) & BUSY+=($!); done
for run in $(seq 1 "$RUNS"); do one_run busy; done
for p in "${BUSY[@]}"; do kill "$p"; done
wait "${BUSY[@]}" 2>/dev/null
summary quiet
summary busy
INNER
run_in_x_server 7200 1920x1080 "$WORK/inner.sh"
