#!/usr/bin/env bash
# The one-definition check on a small tree: overloads, one name in two namespaces and the
# toolkit's headers pass; a function declared with two return types, or a class defined twice,
# fails naming the header.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

plant() {  # plant <header> <text>
  mkdir -p "$tree/$(dirname "$1")"
  printf '#pragma once\n%s\n' "$2" > "$tree/$1"
}
source "$(dirname "$0")/expect.sh"

plant src/foundation/numbers.h 'inline double Round(double x) { return x; }'
plant src/pixmap/round.h 'inline double Round(float x) { return x; }
namespace px { inline int Round(double) { return 0; } }'
plant src/platform/ui/qt/widget.h '#include <QWidget>'
plant src/platform/test/support/test_support.h 'struct TempDir {};'
plant src/platform/test/link/fake.h '#include "test_support.h"'
expect pass "overloads, namespaces and the toolkit"

plant src/bitmapfont/dims.h 'inline int Round(double x) { return 0; }'
expect fail "a second return type" "src/bitmapfont/dims.h"
rm "$tree/src/bitmapfont/dims.h"

plant src/imagedoc/sheet.h 'struct SSheet { int x = 72; };'
plant src/editor/sheet_values.h 'struct SSheet { int y = 0; };'
expect fail "a class defined twice" "sheet"
