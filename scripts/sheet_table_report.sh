#!/usr/bin/env bash
# Runs the table of drawn sheets ("Table with borders" on every sheet of
# tests/common/sheet_table.h) one process per sheet and prints a markdown table: each sheet's
# result and figures (cells, boxes and letters, baseline errors by row, the worst cell, cells
# over two boxes' letters, the threshold, what Search Baselines did, the kinds of faults), the
# profile rule's verdict and the CPU seconds, then a summary.
#
#   scripts/sheet_table_report.sh [-b BUILD_DIR] [-j JOBS] [-f REGEX] > table.md
#
# BUILD_DIR is the sanitizer test build (build/test), JOBS the processes at once (4), REGEX
# picks sheets by name (all). Pictures of the failing sheets, their cells outlined, go to
# BUILD_DIR/test-artifacts/sheet_table_NAME.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/test jobs=4 filter=.
while getopts "b:j:f:" o; do
  case $o in
    b) build=$OPTARG ;;
    j) jobs=$OPTARG ;;
    f) filter=$OPTARG ;;
    *) sed -n 2,12p "$0" >&2; exit 2 ;;
  esac
done
exe=$(realpath "$build/tests/imagedoc/test_imagedoc")
[ -x "$exe" ] || { echo "no $exe: build the target test_imagedoc first" >&2; exit 1; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The test's own folder, as CTest runs it (the pictures go under it).
workdir=$(realpath "$build")

# The sheets in the table's order.
"$exe" --gtest_list_tests --gtest_filter='Sheets/SheetTable.*' |
  sed -n 's/^  [A-Za-z0-9_]*\/\([A-Za-z0-9_]*\).*/\1/p' | grep -E -- "$filter" >"$out/names" || true
[ -s "$out/names" ] || { echo "no sheet matches $filter" >&2; exit 1; }

run_one() {
  local name=$1 exe=$2 out=$3 workdir=$4
  local TIMEFORMAT='%U %S'
  { time (cd "$workdir" && "$exe" --gtest_filter="Sheets/SheetTable.*/$name" >"$out/$name.log" 2>&1); } 2>"$out/$name.time" || true
}
export -f run_one
xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$exe" "$out" "$workdir" <"$out/names"

echo "| sheet | result | figures | profile rule | CPU s |"
echo "|---|---|---|---|---|"
total=0 failed=0 count=0
: >"$out/kinds"
while read -r name; do
  log=$out/$name.log
  cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$out/$name.time" 2>/dev/null || echo "?")
  total=$(awk -v a="$total" -v b="$cpu" 'BEGIN { printf "%.1f", a + b }')
  count=$((count + 1))
  if grep -q '^still failing: ' "$log"; then
    # Listed in the test as still failing: CTest skips it, the table counts it.
    result=FAIL
    failed=$((failed + 1))
  elif grep -q '^\[  SKIPPED \]' "$log"; then
    result=skipped
  elif grep -q '^\[  PASSED  \] 1 test' "$log"; then
    result=pass
  else
    result=FAIL
    failed=$((failed + 1))
  fi
  figures=$(grep -m1 ' cells for ' "$log" | grep -v '^the profile rule' || true)
  if [ -z "$figures" ]; then
    # No figures: the sheet stopped before the separation (or crashed); its first message.
    figures="($(grep -m1 -E 'Failure|ERROR|Sanitizer' -A1 "$log" | tail -1 | cut -c1-200 | tr '|' '/'))"
  fi
  profile=$(grep -m1 '^the profile rule: ' "$log" | sed 's/^the profile rule: \([a-z]*\).*/\1/' || true)
  echo "| $name | $result | $figures | ${profile:-} | $cpu |"
  if [ "$result" = FAIL ]; then
    echo "$figures" | sed -n 's/.*; faults: //p' | tr ',' '\n' | sed 's/^ *//; s/ [0-9]*$//' | grep . >>"$out/kinds" || true
  fi
  echo "$name $result" >>"$out/results"
done <"$out/names"

echo
echo "$count sheets, $failed failing; $total CPU seconds in all (one process per sheet, $jobs at once)."
if [ -s "$out/kinds" ]; then
  echo
  echo "| kind of fault | failing sheets with it |"
  echo "|---|---|"
  sort "$out/kinds" | uniq -c | sort -rn | awk '{ n = $1; $1 = ""; sub(/^ /, ""); printf "| %s | %d |\n", $0, n }'
fi
# The cross product's sheets (layout, finish, way of filling in) failing, by each factor.
finishes='Flat|Scanned|Photo|Darker|Lighter' fills='Clean|Overflow|Pair|Wide|CrossedOut|Stray|Unwritten'
sed -nE "s/^(.*)($finishes)($fills) (pass|FAIL)$/\1 \2 \3 \4/p" "$out/results" >"$out/crossed"
if [ -s "$out/crossed" ]; then
  for factor in 1 2 3; do
    echo
    echo "| $(echo "layout finish filled-in" | cut -d' ' -f$factor) | failing of |"
    echo "|---|---|"
    awk -v f=$factor '{ all[$f]++; if ($4 == "FAIL") bad[$f]++; if (!($f in seen)) { seen[$f] = 1; order[++n] = $f } }
      END { for (i = 1; i <= n; i++) printf "| %s | %d of %d |\n", order[i], bad[order[i]], all[order[i]] }' "$out/crossed"
  done
fi
