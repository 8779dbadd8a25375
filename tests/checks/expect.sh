# Sourced by the checks' tests: runs "$check" on "$tree" and fails the test unless the check
# passes, or fails naming the given text.
expect() {  # expect <pass|fail> <what> [text the report names]
  local rc=0 out
  out=$(bash "$check" "$tree" 2>&1) || rc=$?
  if [ "$1" = pass ] && [ $rc -ne 0 ]; then echo "FAIL: $2 was refused: $out"; exit 1; fi
  if [ "$1" = fail ] && [ $rc -ne 1 ]; then echo "FAIL: $2 passed (exit $rc)"; exit 1; fi
  if [ "$1" = fail ] && ! grep -q "$3" <<<"$out"; then echo "FAIL: $2 did not name $3: $out"; exit 1; fi
  echo "ok: $2"
}
