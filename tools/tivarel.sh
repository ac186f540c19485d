#!/bin/sh
# The two set-up commands of the README:
#   tools/tivarel.sh run    install what is missing, build, start Tivarel
#   tools/tivarel.sh test   install what is missing, build, run every test
# and the optional third one:
#   tools/tivarel.sh package  build the Debian package build/tivarel_VERSION_ARCH.deb
set -e
cd "$(dirname "$0")/.."
top=$(pwd)

build() {
  tools/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j2
}

case "$1" in
  run)
    build
    exec tools/start-tivarel.sh "$top/build"
    ;;
  test)
    build
    echo "== unit and end-to-end tests"
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2
    echo "== ThreadSanitizer (threaded tests in build/tsan)"
    tools/run-tsan-tests.sh "$top/build"
    echo "== fuzz targets (clang, libFuzzer, bounded time)"
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -DTIVAREL_FUZZ_ONLY=ON >/dev/null
    cmake --build build/fuzz -j2
    ctest --test-dir build/fuzz --output-on-failure
    echo "== benchmarks"
    tools/run-benchmarks.sh "$top/build"
    ;;
  package)
    build
    (cd build && cpack -G DEB)
    echo "Install it with: sudo apt install $(ls "$top"/build/tivarel_*.deb | tail -n 1)"
    ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
