#!/usr/bin/env bash
# Runs a test binary on the X11 platform under Xvfb; exit code 77 (skipped) without Xvfb.
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: skipping the X11 run"
  exit 77
fi
export LUMI_QPA=xcb
# The keyboard library of X11 copies strings with a length that is not their end; strict string
# checks take that for an overflow.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
# Runs started together must not pick the same display: each starts its search elsewhere. The
# server must not reset when its last client goes, or the next test cannot connect meanwhile.
first=$((100 + ($$ % 4000) * 2))
exec xvfb-run -e "${LUMI_XVFB_LOG:-/dev/null}" -a -n "$first" -s "-screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset" "$@"
