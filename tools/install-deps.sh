#!/bin/sh
# Installs the Debian packages Tivarel needs to build, test and run.
# dpkg-dev finds the package's library dependencies (CPack), appstream
# validates its metainfo in the package test.
# Does nothing (and needs no network) when everything is already present.
set -e

packages="
  build-essential cmake pkg-config git
  qt6-base-dev libgl-dev
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev

  python3-pyvisa-py
  xvfb xauth xdg-utils fonts-dejavu-core

  dpkg-dev appstream
"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  echo "Installing:$missing"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
