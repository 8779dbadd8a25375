#!/usr/bin/env bash
# Fails when two headers declare one name in ways that cannot both hold, such as two functions
# that differ only in their return type. Each file is compiled without the other, so no build
# sees the clash; with shared libraries the loader binds every call to one of the two, and a
# caller compiled for the other reads a wrong result wherever the function is not inlined.
# One translation unit that includes every header (the toolkit's own aside) shows each pair.
#   one-definition.sh [project root]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$here/../..}
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find src -name '*.h' ! -path 'src/platform/ui/qt/*' | LC_ALL=C sort | sed 's|^src/||; s|.*|#include "&"|' > "$work/all.cpp"
if ! "${CXX:-c++}" -std=c++20 -fsyntax-only -I src -I src/platform/test/support "$work/all.cpp" > "$work/out" 2>&1; then
  echo "one-definition: the headers under src/ do not compile together:" >&2
  grep -E 'error|note' "$work/out" >&2 || cat "$work/out" >&2
  exit 1
fi
