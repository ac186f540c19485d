#!/bin/sh
# The window program ended by a termination signal: it quits as Quit does,
# without asking, saves its settings and exits with 0. The program is copied
# into an installed layout (PREFIX/bin beside PREFIX/share/doc/tivarel) so
# that its settings go to a configuration folder of this test, not to the
# build folder.
#   signal_quit_test.sh TIVAREL
set -eu
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tivarel-signal-XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/log" ] && cat "$work/log" >&2; exit 1; }

mkdir -p "$work/usr/bin" "$work/usr/share/doc/tivarel" "$work/xdg"
cp "$program" "$work/usr/bin/tivarel"

# "INT+TERM": Ctrl-C reaching a wrapper script and the program together, the
# script passing it on as SIGTERM: one request, not a second, forcing one.
for signal in TERM INT HUP INT+TERM; do
  rm -rf "$work/xdg/tivarel"
  XDG_CONFIG_HOME="$work/xdg" QT_QPA_PLATFORM=offscreen "$work/usr/bin/tivarel" >"$work/log" 2>&1 &
  pid=$!
  # The configuration folder is made once the signals are taken.
  i=0
  while [ ! -d "$work/xdg/tivarel" ]; do
    i=$((i + 1))
    [ $i -le 300 ] || fail "SIG$signal: the program did not start"
    sleep 0.1
  done
  sleep 1
  for one in $(echo "$signal" | tr + ' '); do kill -s "$one" "$pid"; done
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "SIG$signal: exit status $status"
  [ -s "$work/xdg/tivarel/defaults.set" ] || fail "SIG$signal: defaults.set was not saved"
  grep -q "ActiveTabPanel" "$work/xdg/tivarel/defaults.set" || fail "SIG$signal: defaults.set is not a settings file"
  echo "SIG$signal: quit with status 0, settings saved"
done
