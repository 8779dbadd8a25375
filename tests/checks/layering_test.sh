#!/usr/bin/env bash
# The layering check on a small tree: it passes on includes that go down the libraries' order
# and fails on each include that goes up or across, naming the file.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts/checks"
cp "$(dirname "$check")/layers.txt" "$tree/scripts/checks/"

plant() {  # plant <file> <included header>
  mkdir -p "$tree/$(dirname "$1")"
  printf '#include "%s"\n' "$2" >> "$tree/$1"
}
source "$(dirname "$0")/expect.sh"

plant src/pixmap/core/pix_map.cpp "foundation/lstream.h"
plant src/pixmap/core/pix_map.cpp "platform/gdi/dc.h"
plant src/ui/dialogs/msg_dlg.cpp "platform/ui/dialog.h"
plant src/ui/dialogs/msg_dlg.cpp "ui/draw_dc.h"
plant tests/ui/dialogs/msg_dlg_test.cpp "platform/test/harness.h"
plant tests/pixmap/ops/blit_test.cpp "pixmap/core/pix_map.h"
plant src/app/main_frame.cpp "resources/kv_res.h"
expect pass "includes down the order"

for planted in "src/pixmap/up.cpp ui/draw_dc.h" "src/foundation/across.h platform/gdi/dc.h" \
               "src/ui/dialogs/app.cpp resources/kv_res.h" "src/platform/ui/harness.cpp platform/test/harness.h" \
               "tests/pixmap/gui_test.cpp platform/test/harness.h" "src/newlib/a.cpp pixmap/core/pix_map.h" \
               "src/app/harness.cpp platform/test/harness.h"; do
  set -- $planted
  before=$(mktemp -d)
  cp -r "$tree/." "$before"
  plant "$1" "$2"
  expect fail "$1 including $2" "$1"
  rm -rf "$tree" && mv "$before" "$tree"
done
