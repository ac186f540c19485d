#!/bin/sh
# Runs every benchmark program under BUILD/bench and prints its figures.
# Each benchmark bounds its own run time. bench_csv_export prints the peak
# memory of the CSV export for a 2 MB and a 2 GB recording
# (TIVAREL_BENCH_CSV_MB=200 for a quicker, smaller large one); bench_record
# tivarel-record's sections per second against the driver's trace rate.
set -e
build=${1:-build}
found=0
for b in $(find "$build/bench" -maxdepth 2 -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort); do
  found=1
  echo "-- $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b"
done
[ "$found" = 1 ] || echo "no benchmarks built"
