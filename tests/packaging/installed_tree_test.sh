#!/usr/bin/env bash
# Installs the editor's component of a build under a scratch root, as the package holds it, and
# checks that tree with the package check. Usage: installed_tree_test.sh BUILD VERSION MAKE-SAMPLE-ROM
set -euo pipefail
here=$(dirname "$0")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch/root cmake --install "$1" --prefix /usr --component orvandel >/dev/null
"$here/../../packaging/check-package.sh" "$scratch/root" "$2" "$3"
