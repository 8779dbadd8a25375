#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  bash "$check"
done
# The tree is kept to about a gigabyte (it was 3.7 GB and ran a CI machine out of disk):
# shared libraries, and line tables only (what sanitizer reports print), compressed.
debug="-O1 -g1 -gz"
link_debug="-Wl,--compress-debug-sections=zlib"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="$debug" -DCMAKE_C_FLAGS_DEBUG="$debug" -DLUMI_TEST_DEBUG_INFO="-g1;-gz" \
      -DCMAKE_EXE_LINKER_FLAGS="$link_debug" -DCMAKE_SHARED_LINKER_FLAGS="$link_debug" \
      -DLUMI_SHARED_LIBS=ON -DLUMI_TESTS=ON -DLUMI_SANITIZE=ON >/dev/null
cmake --build build/test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build/test
ctest -j "$(nproc)" --output-on-failure --timeout 600
