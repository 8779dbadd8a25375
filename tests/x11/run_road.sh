#!/usr/bin/env bash
# Runs road.py (the program as built, driven from a scanned sheet to a font) under a virtual X
# server of its own. Exit code 77 (skipped) when a tool it needs is not installed.
#   run_road.sh PROGRAM FAKE_EDITOR ARTIFACTS [road.py options]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in xvfb-run Xvfb xdotool import /usr/bin/python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipping the road test"
    exit 77
  fi
done
if ! /usr/bin/python3 -c "import PIL, fontTools" 2>/dev/null; then
  echo "Pillow or fontTools is not installed: skipping the road test"
  exit 77
fi
# The keyboard library of X11 copies strings with a length that is not their end; strict string
# checks take that for an overflow.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
first=$((100 + ($$ % 4000) * 2))
exec xvfb-run -a -n "$first" -s "-screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset" \
  /usr/bin/python3 "$here/road.py" "$@"
