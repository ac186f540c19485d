#!/bin/sh
# The Debian package of a build: built with CPack, unpacked into a temporary
# root, every program started there with --version and --help; its files where
# a desktop and the window look for them; its dependencies resolvable by apt.
#   test_package.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tivarel-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
fi
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) kB)"
root="$work/root"
dpkg-deb -x "$deb" "$root"

# Every program in bin/ answers --version and --help with status 0, and the
# six of this build are there.
for name in tivarel tivarel-record tivarel-sft tivarel-sftgen tivarel-probe tivarel-simulator; do
  [ -x "$root/usr/bin/$name" ] || fail "usr/bin/$name is missing"
done
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "$name --version failed"
  [ "$out" = "$name $version" ] || fail "$name --version printed '$out'"
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | grep -q "usage: $name" || fail "$name --help"
  [ -f "$root/usr/share/man/man1/$name.1" ] || fail "no man page for $name"
  echo "$name: $out"
done

# The window finds its help page in ../share/doc/tivarel from its folder.
[ -f "$root/usr/bin/../share/doc/tivarel/tivarel-help.html" ] || fail "help page not under share/doc/tivarel"
desktop="$root/usr/share/applications/org.tivarel.Tivarel.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
grep -q '^Exec=tivarel' "$desktop" || fail "the desktop entry does not start tivarel"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/org.tivarel.Tivarel.svg" ] || fail "no icon"
metainfo="$root/usr/share/metainfo/org.tivarel.Tivarel.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "metainfo"; }

# The dependencies: the shared libraries the programs link (dpkg-shlibdeps)
# and the Qt platform plugins; apt finds them in the archive.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libstdc++6 libc6 qt6-qpa-plugins; do
  echo "$depends" | grep -q "$package" || fail "Depends lacks $package"
done
# Once on this system, and once on a system with no package installed at all
# (an empty dpkg status): apt must find the whole closure in the archive lists.
: >"$work/empty-status"
for status in /var/lib/dpkg/status "$work/empty-status"; do
  apt-get install --simulate -o Debug::NoLocking=1 -o Dir::State::status="$status" "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt cannot install the package (status $status)"; }
  grep -q "^Inst tivarel " "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt does not install tivarel"; }
  echo "apt with $status: $(grep -c '^Inst ' "$work/apt.log") package(s) to install"
done
