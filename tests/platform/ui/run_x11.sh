#!/usr/bin/env bash
# Runs a test binary on the X11 platform under Xvfb; exit code 77 (skipped) without Xvfb.
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: skipping the X11 run"
  exit 77
fi
export LUMI_QPA=xcb
exec xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$@"
