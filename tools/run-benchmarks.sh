#!/bin/sh
# Runs every benchmark program under BUILD/bench and prints its figures,
# then the ratios the targets speak of:
#   driver trace rate / bare trace query rate   (bench_driver; >= 0.4 at 501
#                                                points, >= 0.8 at 32001)
#   the simulator's rate serving 32001 points to the bare loop (>= 5000/s)
#   window's live rate / driver's rate          (bench_live; >= 0.9)
# Each benchmark bounds its own run time. bench_csv_export prints the peak
# memory of the CSV export for a 2 MB and a 2 GB recording
# (TIVAREL_BENCH_CSV_MB=200 for a quicker, smaller large one); bench_record
# tivarel-record's sections per second against the driver's trace rate.
#
#   tools/run-benchmarks.sh [BUILD] [--long]
# --long measures the driver five times as long (60 interleaved rounds).
set -e
build=build
driver_options=
for argument in "$@"; do
  case "$argument" in
    --long) driver_options="--rounds 60" ;;
    -*) echo "usage: $0 [BUILD] [--long]" >&2; exit 2 ;;
    *) build=$argument ;;
  esac
done
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
found=0
# The CSV export writes gigabytes: the machine is slow for a while after it
# (write-back, reclaim), which would fall on the rates measured next. It runs last.
benchmarks=$(find "$build/bench" -maxdepth 2 -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort)
benchmarks="$(echo "$benchmarks" | grep -v '/bench_csv_export$' || true) $(echo "$benchmarks" | grep '/bench_csv_export$' || true)"
for b in $benchmarks; do
  found=1
  name=$(basename "$b")
  echo "-- $name"
  options=
  [ "$name" = bench_driver ] && options=$driver_options
  # shellcheck disable=SC2086 # the options are words
  QT_QPA_PLATFORM=offscreen "$b" $options >"$output/$name" || { cat "$output/$name"; exit 1; }
  cat "$output/$name"
done
[ "$found" = 1 ] || { echo "no benchmarks built"; exit 0; }

echo "-- ratios"
if [ -f "$output/bench_driver" ]; then
  echo "driver trace rate / bare trace query rate (driver as Tivarel reads; with the status check in brackets):"
  awk '$1 ~ /^(socket|hislip|vxi11)$/ && $2 ~ /^[0-9]+$/ {
         printf "  %-7s %6s points: %5s (%s)  target %s %s\n", $1, $2, $6, $7, $8, $9 }' "$output/bench_driver"
  grep '^simulator serving' "$output/bench_driver" | sed 's/^/  /'
fi
if [ -f "$output/bench_live" ]; then
  echo "window's live rate / driver's rate (bench_live, HiSLIP; target >= 0.9):"
  awk '$1 ~ /^[0-9]+$/ && NF >= 4 && $2 > 0 {
         ratio = $3 / $2
         printf "  %6s points: %5.2f %s\n", $1, ratio, (ratio >= 0.9 ? "met" : "MISSED") }' "$output/bench_live"
fi
