#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it with the given files.
# Only the program and its libraries are built; the benchmarks are built in the same tree
# when it is configured with -DLUMI_BENCH=ON.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh --program
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
program=build/release/src/app/lumitrac
if cmake --build build/release --target help | grep -q '^lumitrac:'; then
  cmake --build build/release --target lumitrac
  exec "$program" "$@"
fi
cmake --build build/release
echo "Built the libraries; the program cannot start yet: its start-up is not built."
