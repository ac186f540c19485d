#!/bin/sh
# Starts Tivarel from a build folder.
set -e
build=${1:-build}
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ] && [ "$QT_QPA_PLATFORM" != offscreen ]; then
  echo "No display found. Run Tivarel under a virtual X server, for example:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' tools/tivarel.sh run" >&2
  exit 1
fi
exec "$build/app/tivarel"
