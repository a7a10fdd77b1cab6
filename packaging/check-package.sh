#!/usr/bin/env bash
# Checks a tree that holds the editor's package as it would lie under / (an extracted .deb or a
# staged install): every file where it belongs and nothing else, and both programs run from
# there and find their data where the tree puts it.
# Usage: packaging/check-package.sh ROOT VERSION MAKE-SAMPLE-ROM
set -euo pipefail
root=$(cd "$1" && pwd)
version=$2
make_sample_rom=$3
id=io.github.orvandel.Orvandel
usr=$root/usr
fail() {
  echo "check-package: $*" >&2
  exit 1
}

expected=(
  bin/orvandel bin/orvandel-cli
  lib/orvandel/orvandel lib/orvandel/orvandel-cli lib/orvandel/Effects.dat lib/orvandel/Targets.dat
  lib/orvandel/orvandel.svg lib/orvandel/ini/BPEE.ini
  share/applications/$id.desktop share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml
  share/man/man1/orvandel.1.gz share/man/man1/orvandel-cli.1.gz
  share/bash-completion/completions/orvandel-cli share/doc/orvandel/copyright
)
for f in "${expected[@]}"; do
  [ -e "$usr/$f" ] || fail "$f is missing"
done
# Nothing outside the editor's own places: no headers or CMake files of a library.
unexpected=$(cd "$root" && find . ! -type d | sed 's|^\./||' | grep -Ev \
  "^usr/(bin/orvandel(-cli)?|lib/orvandel/(orvandel(-cli)?|Effects\.dat|Targets\.dat|orvandel\.svg|ini/[A-Z0-9]{4}\.ini)|share/(applications/$id\.desktop|icons/hicolor/scalable/apps/$id\.svg|metainfo/$id\.metainfo\.xml|man/man1/orvandel(-cli)?\.1\.gz|bash-completion/completions/orvandel-cli|doc/orvandel/copyright))$" || true)
[ -z "$unexpected" ] || fail "files that do not belong to the editor: $unexpected"
[ "$(readlink "$usr/bin/orvandel")" = ../lib/orvandel/orvandel ] || fail "bin/orvandel is not a link to the program"
[ "$(readlink "$usr/bin/orvandel-cli")" = ../lib/orvandel/orvandel-cli ] || fail "bin/orvandel-cli is not a link to the program"

# Both programs as the user starts them, through the links in bin/.
out=$("$usr/bin/orvandel-cli" --version)
[ "$out" = "orvandel-cli $version" ] || fail "orvandel-cli --version says '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/orvandel" --version)
[ "$out" = "Orvandel $version" ] || fail "orvandel --version says '$out'"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$make_sample_rom" "$scratch/sample.gba" >/dev/null
# No profile of the user's own may stand in for the packaged one.
export XDG_DATA_HOME=$scratch/data
info=$("$usr/bin/orvandel-cli" info "$scratch/sample.gba") || fail "orvandel-cli info failed"
grep -qx "profile: $usr/lib/orvandel/ini/BPEE.ini" <<<"$info" || fail "info used another profile: $info"
grep -qx "name table: looks right" <<<"$info" || fail "info: $info"
# show names the effect from the packaged Effects.dat.
show=$("$usr/bin/orvandel-cli" show "$scratch/sample.gba" 1) || fail "orvandel-cli show failed"
grep -q "^effect: [0-9]* [A-Za-z]" <<<"$show" || fail "show: $show"

# The desktop files as installed.
desktop-file-validate "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" >/dev/null
for page in orvandel orvandel-cli; do
  gzip -dc "$usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .*\"Orvandel $version\"" || fail "$page.1 has no version $version"
done
bash -n "$usr/share/bash-completion/completions/orvandel-cli"
echo "check-package: $root holds the editor $version, and its programs run from there"
