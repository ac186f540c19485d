#!/bin/sh
# Runs every benchmark program under BUILD/bench and prints its figures.
# Each benchmark bounds its own run time.
set -e
build=${1:-build}
found=0
for b in $(find "$build/bench" -maxdepth 2 -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort); do
  found=1
  echo "-- $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b"
done
[ "$found" = 1 ] || echo "no benchmarks built"
