#!/usr/bin/env bash
# Fails when a file outside src/platform/ui/qt/ includes a Qt header. Only the toolkit side of
# the window layer may: model libraries and their tests must never pull the GUI toolkit in, and
# every file that includes Qt widgets costs several times the compile time of one that does not.
set -euo pipefail
cd "$(dirname "$0")/../.."
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z0-9_]*|Qt[A-Za-z0-9]*/[^>"]*|q[a-z0-9_]+\.h)[>"]'
offenders=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inl' \
              "$pattern" src tests bench 2>/dev/null | grep -v '^src/platform/ui/qt/' || true)
if [ -n "$offenders" ]; then
  echo "Qt headers are included outside src/platform/ui/qt/:" >&2
  echo "$offenders" >&2
  exit 1
fi
