#!/usr/bin/env bash
# Builds the Debian package orvandel_<version>_<arch>.deb in the build folder and checks it:
# its control fields, then its contents extracted into a scratch folder, where both programs
# must run and find their data. Usage: ./scripts/package.sh   (after test.sh, or on its own)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
build=${ORVANDEL_BUILD_DIR:-build}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANDEL_WERROR=$werror ${ORVANDEL_CMAKE_ARGS:-}
cmake --build "$build" --parallel "$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/orvandel_${version}_${arch}.deb
rm -f "$deb"
(cd "$build" && cpack -G DEB)
[ -f "$deb" ] || { echo "package.sh: cpack made no $deb" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
fail() { echo "package.sh: $*" >&2; exit 1; }
[ "$(field Package)" = orvandel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
field Description | grep -q "MIT licence" || fail "the description does not name the licence"
# shlibdeps found Qt and the C++ runtime.
for lib in libqt6widgets6 libqt6core6 libstdc++6 libc6 qt6-qpa-plugins; do
  field Depends | grep -q "\b$lib\b" || fail "Depends lacks $lib: $(field Depends)"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
./packaging/check-package.sh "$scratch/root" "$version" "$build/bin/make-sample-rom"
echo "package.sh: $deb"
