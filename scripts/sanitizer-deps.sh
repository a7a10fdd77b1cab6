#!/usr/bin/env bash
# Installs clang's sanitizer and libFuzzer runtimes when they are missing: Debian's clang only
# recommends them, and deps.sh installs without recommendations.
set -euo pipefail
pkg=libclang-rt-14-dev
dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' && exit 0
echo "Installing missing package: $pkg"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "$pkg"
