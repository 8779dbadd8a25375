#!/usr/bin/env bash
# Installs what is missing, builds the program (Release, with the benchmarks) and starts it
# with the given files.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMI_BENCH=ON >/dev/null
cmake --build build/release
program=build/release/src/app/lumitrac
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
echo "Built the libraries and benchmarks; the program cannot start yet: its start-up is not built."
