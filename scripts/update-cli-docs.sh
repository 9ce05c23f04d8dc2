#!/bin/sh
# Writes the parts of cvthost's documentation that come from its option table: the OPTIONS
# section of docs/cvthost.1 (between its BEGIN and END markers) and the bash completion script.
# Usage: scripts/update-cli-docs.sh [BUILD_DIR]   (default build/default)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/default}/bin/cvthost_docs
[ -x "$tool" ] || { echo "update-cli-docs: build cvthost_docs first ($tool)" >&2; exit 1; }
manual=$root/docs/cvthost.1
options=$(mktemp)
trap 'rm -f "$options" "$manual.new"' EXIT
"$tool" manual >"$options"
awk -v options="$options" '
  /^\.\\" BEGIN OPTIONS/ { print; while ((getline line < options) > 0) print line; skip = 1; next }
  /^\.\\" END OPTIONS/ { skip = 0 }
  !skip { print }
' "$manual" >"$manual.new"
mv "$manual.new" "$manual"
"$tool" completion >"$root/cli/cvthost.bash-completion"
