#!/bin/sh
# Builds the threaded tests with ThreadSanitizer in BUILD/tsan and runs them:
# the run controller and core, the window, live measurement and recording,
# the player, the driver, the toolkit's workers and progress dialogs, and
# tivarel-record with the simulated analyzer. Any report fails the run.
set -e
build=${1:-build}
tsan="$build/tsan"
targets="test_core test_live test_player test_history test_analysis test_settings test_shell_headless driver_tests driver_session_tests test_toolkit_headless test_record_tool"
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVAREL_SANITIZE=thread >/dev/null
# shellcheck disable=SC2086
cmake --build "$tsan" -j2 --target $targets
failed=0
for t in $targets; do
  binary=$(find "$tsan/tests" -type f -name "$t" -perm -u+x | head -n 1)
  log="$tsan/$t.log"
  if TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1" QT_QPA_PLATFORM=offscreen \
       "$binary" >"$log" 2>&1 && ! grep -q "WARNING: ThreadSanitizer" "$log"; then
    echo "$t: clean ($(grep -c '^\[       OK' "$log") tests)"
  else
    echo "$t: FAILED (log: $log)"
    grep -A30 "WARNING: ThreadSanitizer\|\[  FAILED" "$log" | head -80
    failed=1
  fi
done
exit $failed
