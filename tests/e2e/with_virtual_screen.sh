#!/usr/bin/env bash
# with_virtual_screen.sh <width>x<height> <command> [argument...]
# Runs the command with DISPLAY set to a virtual X server of its own (Xvfb,
# package xvfb) and stops the server after it; exits with the command's
# status. The server picks a free display number itself (-displayfd), so
# runs started side by side never pick the same one, as xvfb-run -a can
# (it looks for a free number, then starts the server: two runs can choose
# alike between the two steps, and one of them then has no screen).
set -u
size=$1
shift
command -v Xvfb >/dev/null 2>&1 || { echo "FAIL: Xvfb is missing (the Debian package xvfb)"; exit 1; }
number_file=$(mktemp "${TMPDIR:-/tmp}/virtual-screen.XXXXXX") || exit 1
server=
stop() {
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null
  server=
  rm -f "$number_file" "$number_file.log"
}
trap 'stop; exit 143' TERM INT HUP
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number_file" >"$number_file.log" 2>&1 &
server=$!
# The number is written, with its line end, once the server takes clients.
end=$((SECONDS + 30))
number=
until read -r number < "$number_file" 2>/dev/null && [ -n "$number" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ $SECONDS -ge $end ]; then
    echo "FAIL: the virtual X server did not start"
    cat "$number_file.log" 2>/dev/null
    stop
    exit 1
  fi
  sleep 0.05
done
export DISPLAY=":$number"
"$@"
rc=$?
stop
exit $rc
