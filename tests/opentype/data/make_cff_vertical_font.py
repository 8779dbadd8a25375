# Builds cff_vertical.otf (argv[1]): a CFF font with 'vhea' and 'vmtx' whose advance heights
# from the third glyph on are equal, so that only three long metrics are stored; the fourth
# glyph has no outline. Run with python3-fonttools; the file is checked in.
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

# name: (outline points, horizontal advance, advance height, top side bearing)
glyphs = {
    ".notdef": ([(50, 0), (50, 700), (450, 700), (450, 0)], 500, 1000, 100),
    "A": ([(10, 0), (300, 650), (590, 0)], 600, 900, 80),
    "B": ([(60, 0), (60, 720), (400, 720), (500, 350), (400, 0)], 560, 1100, 50),
    "space": ([], 250, 1100, 0),
    "C": ([(40, -10), (40, 610), (520, 610)], 560, 1100, 120),
    "D": ([(30, 20), (300, 800), (560, 20)], 600, 1100, -20),
}
order = list(glyphs)
charStrings = {}
for name, (points, advance, _, _) in glyphs.items():
    pen = T2CharStringPen(advance, None)
    if points:
        pen.moveTo(points[0])
        for p in points[1:]:
            pen.lineTo(p)
        pen.closePath()
    charStrings[name] = pen.getCharString()
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({ord(c): c for c in "ABCD"} | {32: "space"})
fb.setupCFF("CffVertical-Regular", {"FullName": "Cff Vertical"}, charStrings, {})
fb.setupHorizontalMetrics({n: (g[1], min((x for x, _ in g[0]), default=0)) for n, g in glyphs.items()})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupVerticalMetrics({n: (g[2], g[3]) for n, g in glyphs.items()})
fb.setupVerticalHeader(ascent=500, descent=-500)
fb.setupNameTable({"familyName": "Cff Vertical", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
fb.save(sys.argv[1])
