#!/bin/sh
# Starts tivarel-simulator on free ports and reads a trace with
# tivarel-probe over each transport; then checks that a failure gives the
# driver's text and a non-zero exit.
simulator=$1
probe=$2
dir=$(mktemp -d)
"$simulator" --socket-port 0 --hislip-port 0 --portmapper-port 0 --sweep-scale 0 --port-file "$dir/ports" --exit-with-parent >"$dir/log" 2>&1 &
# The simulator names its own process ID in the port file.
cleanup() { [ -f "$dir/ports" ] && kill "$(awk '$1 == "pid" { print $2 }' "$dir/ports")" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
i=0
while [ ! -f "$dir/ports" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
[ -f "$dir/ports" ] || { echo "simulator did not start"; cat "$dir/log"; exit 1; }
port() { awk -v name="$1" '$1 == name { print $2 }' "$dir/ports"; }
status=0
for resource in "TCPIP::127.0.0.1::$(port socket)::SOCKET" "TCPIP::127.0.0.1::hislip0,$(port hislip)::INSTR" \
                "TCPIP::127.0.0.1::inst0::INSTR"; do
  echo "== $resource"
  if ! TIVAREL_VXI11_PORTMAPPER_PORT=$(port portmapper) "$probe" "$resource" >"$dir/out" 2>&1; then
    echo "probe failed:"; cat "$dir/out"; status=1; continue
  fi
  cat "$dir/out"
  grep -q '^Model: ZRV$' "$dir/out" && grep -q '^Points: 625$' "$dir/out" && grep -q '^First values: -' "$dir/out" \
    || { echo "unexpected probe output"; status=1; }
  # The rate of trace reads, of bare trace queries and of *IDN? round trips on the same link.
  if ! TIVAREL_VXI11_PORTMAPPER_PORT=$(port portmapper) "$probe" --bench 0.2 "$resource" >"$dir/out" 2>&1; then
    echo "probe --bench failed:"; cat "$dir/out"; status=1; continue
  fi
  cat "$dir/out"
  grep -q '^Points: 625$' "$dir/out" && grep -Eq '^Driver trace reads .*: [1-9][0-9]* traces/s$' "$dir/out" \
    && grep -Eq '^Bare trace queries .*: [1-9][0-9]* traces/s$' "$dir/out" \
    && grep -Eq '^\*IDN\? round trips: [1-9][0-9]* /s$' "$dir/out" \
    || { echo "unexpected probe --bench output"; status=1; }
done
echo "== a time that is no time"
if "$probe" --bench x "TCPIP::127.0.0.1::1::SOCKET" >"$dir/out" 2>&1; then
  echo "probe --bench accepted x"; status=1
fi
cat "$dir/out"
echo "== a resource nobody serves"
if "$probe" "TCPIP::127.0.0.1::1::SOCKET" >"$dir/out" 2>&1; then
  echo "probe succeeded without an instrument"; status=1
fi
cat "$dir/out"
grep -q "Insufficient location information" "$dir/out" || status=1
grep -q "127.0.0.1 port 1 refused the connection" "$dir/out" || { echo "no reason given"; status=1; }
exit $status
