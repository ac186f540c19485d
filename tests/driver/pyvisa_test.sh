#!/bin/sh
# An independent VISA client (PyVISA with the pyvisa-py backend) against
# tivarel-simulator on each transport. Skipped (77) when PyVISA is missing.
simulator=$1
check=$2
python=/usr/bin/python3
[ -x "$python" ] && "$python" -c "import pyvisa, pyvisa_py" 2>/dev/null || { echo "PyVISA not installed"; exit 77; }
dir=$(mktemp -d)
"$simulator" --socket-port 0 --hislip-port 0 --portmapper-port 0 --sweep-scale 0 --port-file "$dir/ports" --exit-with-parent >"$dir/log" 2>&1 &
# The simulator names its own process ID in the port file.
cleanup() { [ -f "$dir/ports" ] && kill "$(awk '$1 == "pid" { print $2 }' "$dir/ports")" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
i=0
while [ ! -f "$dir/ports" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
[ -f "$dir/ports" ] || { echo "simulator did not start"; exit 1; }
"$python" "$check" "$dir/ports"
