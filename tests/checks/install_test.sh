#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what the desktop reads there: the launcher
# passes desktop-file-validate, the description of the document types validates against the
# shared-mime-info format (shared-mime-info.rng beside this script) and update-mime-database
# takes it and finds the types by name and by content, and every icon and the data folder are
# in place.
#   install_test.sh <build folder>
set -euo pipefail
build=$1
for tool in desktop-file-validate xmllint update-mime-database; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipping"; exit 77; }
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

share=$prefix/share
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$share/applications/lumitrac.desktop" ] || fail "no launcher"
desktop-file-validate "$share/applications/lumitrac.desktop" || fail "desktop-file-validate refused the launcher"
xmllint --noout --relaxng "$(dirname "$0")/shared-mime-info.rng" "$share/mime/packages/lumitrac.xml" ||
  fail "the MIME description does not follow the shared-mime-info format"
out=$(update-mime-database -V "$share/mime" 2>&1) || fail "update-mime-database failed: $out"
if grep -qiE "error|warning|unknown|invalid" <<<"$out"; then fail "update-mime-database: $out"; fi
grep -q "application/x-lumitrac-document" "$share/mime/types" || fail "the document type is not registered"
grep -q "\*\.lt" "$share/mime/globs2" 2>/dev/null || grep -q "\*\.lt" "$share/mime/globs" || fail "no glob for .lt"
[ -s "$share/mime/magic" ] || fail "no magic"
for size in 16 32 48 64 128 256; do
  [ -f "$share/icons/hicolor/${size}x${size}/apps/lumitrac.png" ] || fail "no ${size}px program icon"
  [ -f "$share/icons/hicolor/${size}x${size}/mimetypes/application-x-lumitrac-document.png" ] || fail "no ${size}px document icon"
done
[ -d "$share/lumitrac/mapping" ] || fail "no data folder"
if [ -f "$build/src/app/lumitrac" ]; then
  [ -x "$prefix/bin/lumitrac" ] || fail "the program is not installed"
fi
echo "installed and checked under $prefix"
