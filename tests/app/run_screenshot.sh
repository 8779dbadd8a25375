#!/usr/bin/env bash
# Starts the real program under a virtual X server with a PNG, a JPEG and a TIFF page, grabs
# the screen into the artifacts folder (lumitrac_x11.png) and checks that the program still
# runs. Exit code 77 (skipped) without Xvfb or ImageMagick.
set -euo pipefail
program="$1"
artifacts="$2"
for tool in xvfb-run Xvfb /usr/bin/convert /usr/bin/import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipping the screenshot"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
page() {  # page <file> <text> <background> <output options...>
  local file=$1 text=$2 background=$3
  shift 3
  /usr/bin/convert -size 360x220 "$background" -fill black -font "$font" -pointsize 40 \
    -draw "text 24,80 '$text'" -pointsize 18 -draw "text 24,130 'Sphinx of black quartz'" -alpha off "$@" \
    "$work/$file"
}
page sheet.png "PNG page" xc:white
page photo.jpg "JPEG page" gradient:lightyellow-lightblue
page scan.tif "TIFF G4" xc:white -monochrome -compress Group4

cat >"$work/inside.sh" <<INSIDE
#!/usr/bin/env bash
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
# The program's spill files go with the work folder: it is stopped by a signal, which leaves them.
export XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0:strict_string_checks=0"
mkdir -p "\$XDG_RUNTIME_DIR" "\$TMPDIR" && chmod 700 "\$XDG_RUNTIME_DIR"
"$program" "$work/sheet.png" "$work/photo.jpg" "$work/scan.tif" &
pid=\$!
sleep "\${LUMI_SCREENSHOT_WAIT:-6}"
mkdir -p "$artifacts"
import -window root "$artifacts/lumitrac_x11.png"
if ! kill -0 \$pid 2>/dev/null; then
  echo "the program ended before the screen was grabbed"
  exit 1
fi
kill \$pid
wait \$pid 2>/dev/null || true
INSIDE
chmod +x "$work/inside.sh"
first=$((100 + ($$ % 4000) * 2))
xvfb-run -a -n "$first" -s "-screen 0 1280x1024x24 -dpi 96 -nolisten tcp" "$work/inside.sh"
test -s "$artifacts/lumitrac_x11.png"
echo "screen grabbed: $artifacts/lumitrac_x11.png"
