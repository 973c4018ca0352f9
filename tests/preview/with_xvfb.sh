#!/bin/sh
# with_xvfb.sh SCREEN COMMAND...: runs COMMAND with DISPLAY set to a virtual
# X server of its own (SCREEN is WIDTHxHEIGHTxDEPTH) and exits with the
# command's status. Xvfb picks a free display itself (-displayfd), so many
# tests can run at once; unlike xvfb-run there is no authority file or
# temporary folder whose clean-up could fail and change the exit status.
screen=$1
shift
numberfile=$(mktemp) || exit 70
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$numberfile" 2>/dev/null &
server=$!
# A run cut short (timeout's TERM) takes its server with it.
trap 'kill "$server" 2>/dev/null' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
tries=0
while [ ! -s "$numberfile" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "with_xvfb.sh: Xvfb did not start" >&2
    rm -f "$numberfile"
    exit 70
  fi
  sleep 0.1
done
DISPLAY=":$(cat "$numberfile")"
export DISPLAY
rm -f "$numberfile"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
trap - EXIT
exit "$status"
