#!/bin/sh
# Starts Tivarel from a build folder, with the simulated analyzer beside it.
#
# The simulated analyzer listens on loopback (HiSLIP, port 4880 when free,
# otherwise any free port) for as long as Tivarel runs. On a first start,
# when there is no "defaults.set" yet, one is written whose connection points
# at it, so that Start shows live sweeps at once. A "defaults.set" that
# exists already is not touched: the connection stays the user's.
set -e
build=${1:-build}
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ] && [ "$QT_QPA_PLATFORM" != offscreen ]; then
  echo "No display found. Run Tivarel under a virtual X server, for example:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' tools/tivarel.sh run" >&2
  exit 1
fi

simulator="$build/tools/simulator/tivarel-simulator"
defaults="$build/tools/defaults/tivarel-defaults"
program="$build/app/tivarel"
work=$(mktemp -d "${TMPDIR:-/tmp}/tivarel-run.XXXXXX")
sim_pid=

stop_simulator() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
  rm -rf "$work"
}
prog_pid=
trap stop_simulator EXIT
trap 'exit 130' INT TERM HUP

# Starts the simulator on the given HiSLIP port; waits for its port file.
start_simulator() {
  rm -f "$work/ports"
  "$simulator" --address 127.0.0.1 --hislip-port "$1" --socket-port -1 --vxi11-port -1 --exit-with-parent \
    --port-file "$work/ports" >"$work/simulator.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 50); do
    [ -s "$work/ports" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  return 1
}

address=
if [ -x "$simulator" ]; then
  if start_simulator 4880 || start_simulator 0; then
    port=$(sed -n 's/^hislip //p' "$work/ports")
    if [ "$port" = 4880 ]; then address="127.0.0.1::hislip0"; else address="127.0.0.1::hislip0,$port"; fi
    echo "Simulated analyzer: TCPIP::$address::INSTR"
  else
    echo "The simulated analyzer did not start:" >&2
    cat "$work/simulator.log" >&2
  fi
fi
if [ -n "$address" ] && [ -x "$defaults" ]; then
  QT_QPA_PLATFORM=offscreen "$defaults" "$(dirname "$program")" "$address" || true
fi

# The program runs as a child that this script waits for, so that a signal
# to the script reaches the program too and the simulator stops after it.
"$program" &
prog_pid=$!
trap 'kill -TERM "$prog_pid" 2>/dev/null || true' INT TERM HUP
status=0
wait "$prog_pid" || status=$?
while kill -0 "$prog_pid" 2>/dev/null; do
  status=0
  wait "$prog_pid" || status=$?
done
exit $status
