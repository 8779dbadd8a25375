#!/usr/bin/env bash
# Fails when a file includes a header of a library that is not below its own in the
# libraries' order (layers.txt beside this script). A lower library that reaches upward ties
# the model to the window layer or the application and breaks the build order.
#   layering.sh [project root]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$here/../..}
cd "$root"
[ -f scripts/checks/layers.txt ] || { echo "layering: no scripts/checks/layers.txt under $root" >&2; exit 2; }
{ grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' src tests 2>/dev/null || true; } |
awk -v table=scripts/checks/layers.txt '
  BEGIN {
    while ((getline line < table) > 0) {
      sub(/#.*/, "", line)
      n = split(line, w, /[ \t]+/)
      k = 0
      for (i = 1; i <= n; ++i) if (w[i] != "") f[++k] = w[i]
      if (k < 2) continue
      row[f[2]] = f[1] + 0
      testonly[f[2]] = (k >= 3 && f[3] == "test")
      top[f[2]] = (k >= 3 && f[3] == "top")
    }
  }
  function owner(path,   best, d) {
    best = ""
    for (d in row)
      if (index(path, d "/") == 1 && length(d) > length(best)) best = d
    return best
  }
  {
    split($0, parts, ":")
    file = parts[1]
    inc = $0
    sub(/^[^"]*"/, "", inc)
    sub(/".*$/, "", inc)
    if (file ~ /^src\//) { kind = "src"; rel = substr(file, 5) }
    else { kind = "test"; rel = substr(file, 7) }
    if (kind == "test" && rel ~ /^(fuzz|common|checks|x11)\//) next
    own = owner(rel)
    if (own == "") {
      if (!(file in unknown)) { unknown[file] = 1; print file ": its folder is not in scripts/checks/layers.txt"; bad = 1 }
      next
    }
    tgt = owner(inc)
    if (tgt == "" || tgt == own) next
    ok = 0
    if (testonly[tgt]) ok = (kind == "test" || testonly[own]) && row[tgt] <= row[own]
    else if (testonly[own] || top[own]) ok = row[tgt] <= row[own]
    else ok = row[tgt] < row[own]
    if (!ok) {
      print file ": includes \"" inc "\" (" tgt ", row " row[tgt] ") from " own " (row " row[own] (kind == "test" ? ", its tests" : "") ")"
      bad = 1
    }
  }
  END { exit bad }
' >&2 || { echo "Headers included against the libraries' order (scripts/checks/layers.txt)." >&2; exit 1; }
